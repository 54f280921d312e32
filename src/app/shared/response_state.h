#pragma once

#include "app/shared/errors/failure.h"

#include <QString>

#include <any>
#include <optional>
#include <utility>

namespace velquor {

// The state of one request. Only compared for equality.
enum class Status { NON, LOADING, SUCCESS, ERROR };

// One published state of a request: with SUCCESS the answer record, with ERROR
// the Failure, with LOADING and NON nothing.
struct ResponseState {
  Status status = Status::NON;
  std::optional<QString> message;
  std::any data;

  static ResponseState non() { return {Status::NON, std::nullopt, {}}; }
  static ResponseState loading() { return {Status::LOADING, std::nullopt, {}}; }
  template <class T>
  static ResponseState success(T answer) {
    return {Status::SUCCESS, std::nullopt, std::any(std::move(answer))};
  }
  // Kept as the base type, so consumers find it as a Failure whatever its kind.
  static ResponseState error(Failure failure) {
    return {Status::ERROR, std::nullopt, std::any(std::move(failure))};
  }

  // The data as T, or nullptr when it holds something else or nothing.
  template <class T>
  const T* dataAs() const {
    return std::any_cast<T>(&data);
  }
};

}  // namespace velquor
