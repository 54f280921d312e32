/*
 * Defines the eight logging categories that the header declares, each under a velquor name, and
 * makes console lines show only the message text.
 */
#include "logging.h"

namespace velquor {

Q_LOGGING_CATEGORY(lcApp, "velquor.app")
Q_LOGGING_CATEGORY(lcHome, "velquor.home")
Q_LOGGING_CATEGORY(lcConfig, "velquor.config")
Q_LOGGING_CATEGORY(lcPainel, "velquor.painel")
Q_LOGGING_CATEGORY(lcHttp, "velquor.http")
Q_LOGGING_CATEGORY(lcSettings, "velquor.settings")
Q_LOGGING_CATEGORY(lcSound, "velquor.sound")
Q_LOGGING_CATEGORY(lcServer, "velquor.server")

void useMessagePattern() { qSetMessagePattern(QStringLiteral("%{message}")); }

}  // namespace velquor
