#include "http_client.h"

namespace velquor {

HttpClient::HttpClient(int connectTimeoutMs, QObject* parent)
    : QObject(parent), connectTimeoutMs_(connectTimeoutMs) {
  // No transfer time-out: a slow answer is waited for; only connecting is bounded.
  manager_.setTransferTimeout(0);
}

}  // namespace velquor
