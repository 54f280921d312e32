#pragma once

#include "app/shared/models/senha.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velquor {

// The rows of the history screen. A refresh updates, moves, inserts and removes
// rows by ticket identifier instead of resetting, so a row (and a swipe action
// opened on it) stays with its ticket while the list changes around it.
class HistoricoModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by the history screen")

 public:
  enum Role {
    SenhaPainelIdRole = Qt::UserRole + 1,
    SenhaPainelRole,
    SubtituloRole,
    RetiradaRole,
    PodeRetirarRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<Senha>& senhas() const { return senhas_; }
  void replace(const QList<Senha>& senhas);

  // "Chamado às 09:05:03, expira às 09:35:03" or "..., retirado às ...".
  static QString subtitulo(const Senha& senha);
  // Only an open ticket that the server can be told about can be withdrawn.
  static bool podeRetirar(const Senha& senha) { return !senha.dataRetirada && senha.senhaPainelId.has_value(); }

 private:
  QList<Senha> senhas_;
};

}  // namespace velquor
