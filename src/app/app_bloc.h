#pragma once

#include "app/core/replay_stream.h"
#include "app/shared/models/theme_json.h"

#include <QObject>

namespace velquor {

// Holds the theme colours the screens publish; nothing of it is stored.
class AppBloc : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  ReplayStream<ThemeJson>& themeJsonStream() { return themeJsonStream_; }
  void changeTheme(const ThemeJson& theme) { themeJsonStream_.add(theme); }

 private:
  ReplayStream<ThemeJson> themeJsonStream_;
};

}  // namespace velquor
