#pragma once

#include "failure.h"

namespace velquor {

// The one kind of failure of the system: an exchange that did not give an answer.
class ServerError : public Failure {
 public:
  using Failure::Failure;

  // Whatever went wrong on the way (no connection, time-out, a status other
  // than 200, an unreadable answer), the user is told the same.
  static ServerError connectionProblem() {
    return ServerError(QStringLiteral(
        "Problema de conexão, verifique sua conexão de internet ou se o servidor está ligado corretamente."));
  }
};

}  // namespace velquor
