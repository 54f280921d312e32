#pragma once

#include "app/core/injector.h"
#include "support/ticket_storage.h"

#include <QStringList>

#include <memory>

namespace velquor {
class PainelPollState;
}

// The bindings a panel screen finds, as the app makes them, with the ticket
// road on the server the storage names.
class PainelTestModule : public velquor::Module {
 public:
  explicit PainelTestModule(std::shared_ptr<TicketStorage> storage) : storage_(std::move(storage)) {}
  QString name() const override { return QStringLiteral("PainelTest"); }
  void binds(velquor::Binder& b) const override;

 private:
  std::shared_ptr<TicketStorage> storage_;
};

// The texts of the tickets a panel holds, in list order.
QStringList textosDoPainel(const velquor::PainelPollState& state);
