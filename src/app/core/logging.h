#pragma once

#include <QLoggingCategory>

namespace velquor {

// One category per area, so that an operator can silence or enable each with
// QT_LOGGING_RULES (for example "velquor.painel.info=false") without a rebuild.
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // velquor.app: start-up, window, routes, wake lock
Q_DECLARE_LOGGING_CATEGORY(lcHome)      // velquor.home: the start screen
Q_DECLARE_LOGGING_CATEGORY(lcConfig)    // velquor.config: the settings screen
Q_DECLARE_LOGGING_CATEGORY(lcPainel)    // velquor.painel: the tickets on show and announcements
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // velquor.http: failed exchanges and their details
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // velquor.settings: the settings file and store
Q_DECLARE_LOGGING_CATEGORY(lcSound)     // velquor.sound: the chime
Q_DECLARE_LOGGING_CATEGORY(lcServer)    // velquor.server: our ticket server

// Console lines read as they always have, without Qt's category prefix:
// operators and scripts match them. QT_MESSAGE_PATTERN still wins when set.
void useMessagePattern();

}  // namespace velquor
