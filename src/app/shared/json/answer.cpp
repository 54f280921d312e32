#include "answer.h"

#include "app/shared/errors/http_error.h"
#include "json_read_error.h"

namespace velquor {

Json answerObject(const HttpResponse& response) {
  if (response.status == 0) throw HttpError(QStringLiteral("no answer: %1").arg(response.errorText));
  if (response.status != 200) throw HttpError(QStringLiteral("HTTP status %1").arg(response.status));
  if (response.error != QNetworkReply::NoError)
    throw HttpError(QStringLiteral("answer cut short: %1").arg(response.errorText));
  // The declared type is not looked at: older servers label their JSON as
  // text/html or send no type at all. The body alone decides.
  Json body = Json::parse(response.body);
  if (!body.isObject())
    throw JsonReadError(QStringLiteral("answer is a JSON %1, not an object").arg(QLatin1String(Json::typeName(body.type()))));
  return body;
}

}  // namespace velquor
