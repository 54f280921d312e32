/*
 * Returns the i-th state's failure message, or a placeholder text for an index out of range or a
 * state that is not a failure.
 */
#include "state_recorder.h"

QString StateRecorder::failureMessage(qsizetype i) const {
  if (i < 0 || i >= states.size()) return QStringLiteral("<no state %1>").arg(i);
  const auto* failure = states[i].dataAs<velquor::Failure>();
  if (!failure) return QStringLiteral("<not a failure>");
  return failure->message().value_or(QStringLiteral("<none>"));
}
