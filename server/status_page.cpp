/*
 * Renders the monitor's /status page as one self-contained UTF-8 HTML document from the client
 * rows it is given. statusPage counts panels, silent panels and keypads for the summary cards. It
 * then writes one table row per client in the order given, or a short notice when there are none.
 * The page carries its own stylesheet and reloads itself every 5 seconds.
 */
#include "status_page.h"

namespace velquor::server {

namespace {

// Readable from across a room at 1920x1080 and still whole at 1024x600.
constexpr char kStyle[] = R"(
:root { --azul: #1a237e; --fundo: #f4f5fa; --linha: #dfe2ee; --texto: #1c1f2e; --suave: #5b6075; --vermelho: #c62828; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--fundo); color: var(--texto);
       font: 16px/1.4 "DejaVu Sans", "Noto Sans", Arial, sans-serif; }
header { background: var(--azul); color: #fff; padding: 14px max(28px, calc((100% - 1400px) / 2 + 28px)); display: flex; flex-wrap: wrap;
         align-items: baseline; justify-content: space-between; gap: 4px 24px; }
h1 { margin: 0; font-size: 26px; font-weight: 600; }
header p { margin: 0; font-size: 15px; opacity: .85; }
main { max-width: 1400px; margin: 0 auto; padding: 18px 28px 28px; }
.resumo { display: flex; flex-wrap: wrap; gap: 14px; margin: 0 0 18px; padding: 0; list-style: none; }
.resumo li { background: #fff; border: 1px solid var(--linha); border-radius: 8px; padding: 10px 18px;
             min-width: 150px; }
.resumo b { display: block; font-size: 30px; line-height: 1.1; }
.resumo span { color: var(--suave); font-size: 14px; }
.resumo li.alerta { border-color: var(--vermelho); }
.resumo li.alerta b { color: var(--vermelho); }
table { width: 100%; border-collapse: collapse; background: #fff; border: 1px solid var(--linha);
        border-radius: 8px; overflow: hidden; }
th, td { padding: 9px 16px; text-align: left; border-bottom: 1px solid var(--linha); white-space: nowrap; }
th { background: #e8eaf6; color: var(--azul); font-size: 14px; text-transform: uppercase; letter-spacing: .04em; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.endereco { font-family: "DejaVu Sans Mono", monospace; }
tr.silencioso td { background: #fdecea; }
.ha { color: var(--suave); }
.marca { display: inline-block; padding: 2px 10px; border-radius: 12px; font-size: 14px; font-weight: 600; }
.marca.silencioso { background: var(--vermelho); color: #fff; }
.marca.ativo { background: #e0f2e9; color: #1b5e20; }
.vazio { padding: 28px; text-align: center; color: var(--suave); background: #fff; border: 1px solid var(--linha);
         border-radius: 8px; }
footer { margin-top: 14px; color: var(--suave); font-size: 14px; }
@media (min-width: 1600px) {
  body { font-size: 18px; } h1 { font-size: 30px; } header p { font-size: 17px; }
  .resumo b { font-size: 34px; } .resumo span, th, .marca { font-size: 15px; }
  th, td { padding: 11px 18px; }
}
@media (max-width: 1100px) {
  header { padding: 10px 16px; } h1 { font-size: 21px; }
  main { padding: 12px 16px 16px; }
  .resumo { gap: 10px; margin-bottom: 12px; } .resumo li { padding: 6px 14px; min-width: 120px; }
  .resumo b { font-size: 24px; }
  th, td { padding: 6px 10px; font-size: 15px; } th { font-size: 12px; }
}
)";

// Every client-supplied text, addresses and kinds included, goes through this before reaching the
// page.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

QString when(const StatusRow& row, const QDateTime& now) {
  // The date is shown only when the request was not on now's calendar day, e.g. "14:02:09" today
  // but "31/12 23:59:50" just after midnight.
  const QString at = row.lastRequest.date() == now.date() ? row.lastRequest.toString(QStringLiteral("HH:mm:ss"))
                                                          : row.lastRequest.toString(QStringLiteral("dd/MM HH:mm:ss"));
  QString ago;
  // Each unit rounds down: 59 gives "há 59 s", 125 gives "há 2 min", 7200 gives "há 2 h".
  if (row.secondsAgo < 60) ago = QStringLiteral("há %1 s").arg(row.secondsAgo);
  else if (row.secondsAgo < 3600) ago = QStringLiteral("há %1 min").arg(row.secondsAgo / 60);
  else ago = QStringLiteral("há %1 h").arg(row.secondsAgo / 3600);
  return esc(at) + QStringLiteral(" <span class=\"ha\">(") + esc(ago) + QStringLiteral(")</span>");
}

// The alerta class turns the card's border and number red.
QString card(qsizetype n, const QString& label, bool alert = false) {
  return QStringLiteral("<li%1><b>%2</b><span>%3</span></li>")
      .arg(alert ? QStringLiteral(" class=\"alerta\"") : QString(), QString::number(n), esc(label));
}

}  // namespace

QByteArray statusPage(const std::vector<StatusRow>& rows, const QDateTime& now, int silenceSeconds) {
  qsizetype panels = 0, silent = 0, keypads = 0;
  for (const StatusRow& r : rows) {
    // The row's bools add as 0 or 1.
    panels += r.panel;
    silent += r.silent;
    // Keypads are recognised only by these two exact kind texts, so a change to how kinds are
    // worded must be made here too.
    keypads += r.kind == QStringLiteral("teclado") || r.kind == QStringLiteral("painel e teclado");
  }
  QString h;
  // The reservation is a rough guess of about 256 characters per row beyond the fixed part, sized
  // to avoid repeated growth.
  h.reserve(2048 + 256 * qsizetype(rows.size()));
  h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta http-equiv=\"refresh\" content=\"5\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Velquor · painéis e teclados</title>\n<style>");
  h += QString::fromUtf8(kStyle);
  h += QStringLiteral("</style>\n</head>\n<body>\n<header><h1>Painéis e teclados</h1><p>Atualizado em ");
  h += esc(now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
  h += QStringLiteral(" · atualiza a cada 5 s</p></header>\n<main>\n<ul class=\"resumo\">");
  h += card(panels, QStringLiteral("painéis"));
  // The label is singular only for exactly one; zero takes the plural. The card is red whenever
  // any panel is silent.
  h += card(silent, silent == 1 ? QStringLiteral("painel silencioso") : QStringLiteral("painéis silenciosos"), silent > 0);
  h += card(keypads, QStringLiteral("teclados"));
  h += card(qsizetype(rows.size()), QStringLiteral("endereços"));
  h += QStringLiteral("</ul>\n");
  // An empty list shows a notice instead of an empty table.
  if (rows.empty()) {
    h += QStringLiteral("<p class=\"vazio\">Nenhum cliente desde o início do servidor.</p>\n");
  } else {
    h += QStringLiteral("<table>\n<thead><tr><th>Endereço</th><th>Tipo</th><th>Último pedido</th>"
                        "<th class=\"num\">Pedidos</th><th>Estado</th></tr></thead>\n<tbody>\n");
    for (const StatusRow& r : rows) {
      h += r.silent ? QStringLiteral("<tr class=\"silencioso\">") : QStringLiteral("<tr>");
      h += QStringLiteral("<td class=\"endereco\">") + esc(r.address) + QStringLiteral("</td><td>") + esc(r.kind) +
           QStringLiteral("</td><td>") + when(r, now) + QStringLiteral("</td><td class=\"num\">") +
           QString::number(r.requests) + QStringLiteral("</td><td>");
      // Silent outranks active. A client that is not a panel and not silent gets an empty state
      // cell.
      if (r.silent) h += QStringLiteral("<span class=\"marca silencioso\">silencioso</span>");
      else if (r.panel) h += QStringLiteral("<span class=\"marca ativo\">ativo</span>");
      h += QStringLiteral("</td></tr>\n");
    }
    h += QStringLiteral("</tbody>\n</table>\n");
  }
  // The footer states the silence threshold passed in, so it matches the setting the rows were
  // judged by.
  h += QStringLiteral("<footer>Um painel fica silencioso quando não pede a lista de senhas há %1 s. "
                      "Endereços sem pedidos há um dia são esquecidos.</footer>\n</main>\n</body>\n</html>\n")
           .arg(silenceSeconds);
  // Converted to UTF-8 to match the charset declared in the head.
  return h.toUtf8();
}

}  // namespace velquor::server
