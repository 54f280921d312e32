#pragma once

#include "app/core/logging.h"
#include "failure.h"
#include "server_error.h"

#include <QDebug>

#include <qcoro/qcorotask.h>

#include <exception>
#include <expected>

namespace velquor {

// The repository station: waits for a data source call and turns whatever it
// throws into the connection failure, with one console line naming the cause.
template <class T>
QCoro::Task<std::expected<T, Failure>> guarded(QCoro::Task<T> call, const char* where) {
  try {
    co_return co_await std::move(call);
  } catch (const std::exception& e) {
    qCWarning(lcHttp).noquote() << where << "failed:" << e.what();
  } catch (...) {
    qCWarning(lcHttp).noquote() << where << "failed with an unknown error";
  }
  co_return std::unexpected(Failure(ServerError::connectionProblem()));
}

}  // namespace velquor
