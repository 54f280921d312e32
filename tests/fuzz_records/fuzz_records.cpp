// Feeds arbitrary bytes to the JSON reader and to every answer reader, and
// checks what must hold for any input: nothing but JsonReadError escapes, any
// value read writes back to text that reads as the same value, and any record
// read writes back to JSON that reads as the same record.

#include "app/modules/config/infra/model/response_config.h"
#include "app/modules/home/infra/model/response_catalogos.h"
#include "app/modules/painel/infra/model/response_painel.h"
#include "app/modules/teclado/infra/model/response_teclado.h"
#include "app/shared/json/json.h"
#include "app/shared/json/json_read_error.h"
#include "app/shared/models/catalogo.h"
#include "app/shared/models/mensagem.h"
#include "app/shared/models/senha.h"

#include <cstdio>
#include <cstdlib>

using namespace velquor;

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

template <class Record>
void roundTrip(const Json& value, const char* name) {
  Record record;
  try {
    record = Record::fromJson(value);
  } catch (const JsonReadError&) {
    return;
  }
  const QByteArray written = record.toJson().serialize();
  Record again;
  try {
    again = Record::fromJson(Json::parse(written));
  } catch (const JsonReadError&) {
    require(false, name);
  }
  require(again == record, name);
  require(again.toJson().serialize() == written, name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Local time without gaps, so that every date read writes back the same.
  setenv("TZ", "UTC", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json value;
  try {
    value = Json::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const JsonReadError&) {
    return 0;
  }
  const QByteArray text = value.serialize();
  require(Json::parse(text) == value, "JSON text round trip");

  roundTrip<Mensagem>(value, "Mensagem");
  roundTrip<Senha>(value, "Senha");
  roundTrip<Catalogo>(value, "Catalogo");
  roundTrip<Configuracao>(value, "Configuracao");
  roundTrip<ResponseConfig>(value, "ResponseConfig");
  roundTrip<ResponsePainel>(value, "ResponsePainel");
  roundTrip<ResponseTeclado>(value, "ResponseTeclado");
  roundTrip<ResponseCatalogos>(value, "ResponseCatalogos");
  // Tickets and catalogs usually come inside an answer: read the first one too.
  if (value.isObject())
    for (const Json& item : value.items())
      if (item.isArray() && !item.items().empty()) {
        roundTrip<Senha>(item.items().front(), "Senha in a list");
        roundTrip<Catalogo>(item.items().front(), "Catalogo in a list");
      }
  return 0;
}
