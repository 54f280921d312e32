#pragma once

#include "app/core/http_response.h"
#include "json.h"

namespace velquor {

// The body of an answer that counts: status exactly 200, declared as JSON, and a
// JSON object. Throws HttpError or JsonReadError otherwise.
Json answerObject(const HttpResponse& response);

}  // namespace velquor
