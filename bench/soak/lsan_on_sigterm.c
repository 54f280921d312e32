/* Preloaded into the panel of a sanitizer soak run: the panel has no SIGTERM
 * handler, so LeakSanitizer would never get to check it. On SIGTERM a thread of
 * this shim (not the signal handler, which may have interrupted malloc) runs
 * the leak check on the live process and ends it. run_soak.py builds it. */
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

int __lsan_do_recoverable_leak_check(void) __attribute__((weak));

static sem_t term;

static void on_sigterm(int sig) {
  (void)sig;
  sem_post(&term);
}

static void* checker(void* arg) {
  (void)arg;
  while (sem_wait(&term) != 0) {
  }
  int leaks = __lsan_do_recoverable_leak_check ? __lsan_do_recoverable_leak_check() : 0;
  fprintf(stderr, "lsan_on_sigterm: leak check done, %s\n", leaks ? "leaks found" : "no leaks");
  _exit(leaks ? 23 : 0);
  return NULL;
}

__attribute__((constructor)) static void install(void) {
  pthread_t thread;
  sem_init(&term, 0, 0);
  if (pthread_create(&thread, NULL, checker, NULL) != 0) return;
  pthread_detach(thread);
  struct sigaction sa = {0};
  sa.sa_handler = on_sigterm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, NULL);
}
