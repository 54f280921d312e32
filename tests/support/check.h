#pragma once

#include <QDebug>
#include <QTest>

// Checks for helpers. QVERIFY inside a helper returns from the helper only and
// the test goes on past the failure; these return false instead, so a helper
// says whether it got through and the test checks that where it called it,
// e.g. QVERIFY(keypad::click(h, "x")), and stops on that line.
#define HELPER_VERIFY2(cond, what)                                                             \
  do {                                                                                         \
    if (!(cond)) {                                                                             \
      qWarning().noquote() << __FILE__ << ":" << __LINE__ << ":" << #cond << "is false:" << (what); \
      return false;                                                                            \
    }                                                                                          \
  } while (false)

#define HELPER_VERIFY(cond) HELPER_VERIFY2(cond, "")

#define HELPER_COMPARE(actual, expected)                                                       \
  do {                                                                                         \
    if (!((actual) == (expected))) {                                                           \
      qWarning().nospace() << __FILE__ << ":" << __LINE__ << ": " << #actual << " is " << (actual) \
                           << ", expected " << (expected);                                     \
      return false;                                                                            \
    }                                                                                          \
  } while (false)

// The QTRY_ forms: wait up to 5 s, turning the event loop, as QTRY_VERIFY does.
#define HELPER_TRY_VERIFY(cond)                                                                \
  do {                                                                                         \
    if (!QTest::qWaitFor([&] { return bool(cond); }, 5000)) {                                  \
      qWarning().noquote() << __FILE__ << ":" << __LINE__ << ":" << #cond << "still false after 5 s"; \
      return false;                                                                            \
    }                                                                                          \
  } while (false)

#define HELPER_TRY_COMPARE(actual, expected)                                                   \
  do {                                                                                         \
    if (!QTest::qWaitFor([&] { return (actual) == (expected); }, 5000)) {                      \
      qWarning().nospace() << __FILE__ << ":" << __LINE__ << ": " << #actual << " is " << (actual) \
                           << " after 5 s, expected " << (expected);                          \
      return false;                                                                            \
    }                                                                                          \
  } while (false)
