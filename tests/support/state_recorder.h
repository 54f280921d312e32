#pragma once

#include "app/core/replay_stream.h"
#include "app/shared/response_state.h"

#include <QList>
#include <QObject>


// Everything a stream of request states delivers to one listener, in order.
class StateRecorder : public QObject {
 public:
  explicit StateRecorder(velquor::ReplayStream<velquor::ResponseState>& stream) {
    stream.listen(this, [this](const velquor::ResponseState& s) { states.append(s); });
  }

  QList<velquor::Status> statuses() const {
    QList<velquor::Status> out;
    for (const auto& s : states) out.append(s.status);
    return out;
  }
  // The failure's message of the i-th state, or "<none>" when it has none.
  QString failureMessage(qsizetype i) const;

  QList<velquor::ResponseState> states;
};
