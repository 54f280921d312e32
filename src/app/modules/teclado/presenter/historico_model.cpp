/*
 * Backs the keypad's history list as a Qt list model whose rows are tickets. replace reconciles
 * the held rows with a new answer by removing, moving, inserting or updating rows in place, so
 * views keep a surviving row's delegate instead of resetting. Rows are matched by the ticket id
 * that chaves assigns. data answers each role from the row's ticket.
 */
#include "historico_model.h"

#include <QSet>

#include <optional>

namespace velquor {

namespace {
const QString kHora = QStringLiteral("HH:mm:ss");

// The identity of a row. Tickets without an identifier, or whose identifier
// occurs twice in one answer, have none: their rows are never reused.
QList<std::optional<qint64>> chaves(const QList<Senha>& senhas) {
  // Ids [5, 7, 5, none] give keys [none, 7, none, none]: both 5s lose their identity, since a move
  // could not tell them apart.
  QSet<qint64> vistas, repetidas;
  for (const Senha& s : senhas) {
    if (!s.senhaPainelId) continue;
    if (vistas.contains(*s.senhaPainelId)) repetidas.insert(*s.senhaPainelId);
    vistas.insert(*s.senhaPainelId);
  }
  QList<std::optional<qint64>> out;
  for (const Senha& s : senhas)
    out << (s.senhaPainelId && !repetidas.contains(*s.senhaPainelId) ? s.senhaPainelId : std::nullopt);
  return out;
}
}  // namespace

int HistoricoModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(senhas_.size()); }

QVariant HistoricoModel::data(const QModelIndex& index, int role) const {
  // Checked against the list so a stale index from the view yields an empty value.
  if (!index.isValid() || index.row() >= senhas_.size()) return {};
  const Senha& s = senhas_.at(index.row());
  switch (role) {
    case SenhaPainelIdRole: return s.senhaPainelId ? QVariant(*s.senhaPainelId) : QVariant();
    case SenhaPainelRole: return s.senhaPainel;
    case SubtituloRole: return subtitulo(s);
    case RetiradaRole: return s.dataRetirada.has_value();
    case PodeRetirarRole: return podeRetirar(s);
    default: return {};
  }
}

QHash<int, QByteArray> HistoricoModel::roleNames() const {
  return {{SenhaPainelIdRole, "senhaPainelId"},
          {SenhaPainelRole, "senhaPainel"},
          {SubtituloRole, "subtitulo"},
          {RetiradaRole, "retirada"},
          {PodeRetirarRole, "podeRetirar"}};
}

QString HistoricoModel::subtitulo(const Senha& s) {
  QString out = QStringLiteral("Chamado às ") + s.dataAdicao.toString(kHora);
  // A withdrawn ticket shows its withdrawal time instead of its expiry.
  if (s.dataRetirada) return out + QStringLiteral(", retirado às ") + s.dataRetirada->toString(kHora);
  return out + QStringLiteral(", expira às ") + s.dataExpiracao.toString(kHora);
}

void HistoricoModel::replace(const QList<Senha>& novas) {
  const QList<std::optional<qint64>> novasChaves = chaves(novas);
  QList<std::optional<qint64>> atuais = chaves(senhas_);

  // 1. Rows whose ticket is gone (or has no identity) go.
  QSet<qint64> ficam;
  for (const auto& k : novasChaves)
    if (k) ficam.insert(*k);
  // Backwards, so each removal leaves the indexes still to visit unchanged; atuais is kept in step
  // with senhas_.
  for (qsizetype row = senhas_.size() - 1; row >= 0; --row) {
    if (atuais[row] && ficam.contains(*atuais[row])) continue;
    beginRemoveRows({}, int(row), int(row));
    senhas_.removeAt(row);
    atuais.removeAt(row);
    endRemoveRows();
  }

  // 2. Walk the new order: keep, move up or insert each ticket at its place.
  for (qsizetype i = 0; i < novas.size(); ++i) {
    const auto& chave = novasChaves[i];
    // The row at i already holds this ticket.
    if (i < senhas_.size() && chave && atuais[i] == chave) {
      // Same ticket with changed fields, such as a withdrawal time: updated in place without
      // moving.
      if (!(senhas_[i] == novas[i])) {
        senhas_[i] = novas[i];
        emit dataChanged(index(int(i)), index(int(i)));
      }
      continue;
    }
    qsizetype de = -1;
    // Only rows below i are searched, since rows above are already placed.
    if (chave)
      for (qsizetype j = i + 1; j < senhas_.size(); ++j)
        if (atuais[j] == chave) {
          de = j;
          break;
        }
    if (de >= 0) {
      // Valid as a destination because de > i, and the row lands at i. For held [A, B] and new [B,
      // C, A]: i=0 moves B up, i=1 inserts C, and i=2 finds A in place.
      beginMoveRows({}, int(de), int(de), {}, int(i));
      senhas_.move(de, i);
      atuais.move(de, i);
      endMoveRows();
      if (!(senhas_[i] == novas[i])) {
        senhas_[i] = novas[i];
        emit dataChanged(index(int(i)), index(int(i)));
      }
      continue;
    }
    // A keyless ticket, or one not held, always gets a fresh row here.
    beginInsertRows({}, int(i), int(i));
    senhas_.insert(i, novas[i]);
    atuais.insert(i, chave);
    endInsertRows();
  }
}

}  // namespace velquor
