-- Keypads calling as fast as the server acknowledges: each answer 200 is a
-- ticket committed to disk (or to PostgreSQL) before it was sent.
local n = 0
request = function()
  n = n + 1
  return wrk.format("POST", "/datasnap/rest/TServerMethods/lancarsenhapainel",
    {["Content-Type"] = "application/json"},
    string.format('{"SenhaPainel":"d%d","CatalogoId":0}', n))
end
done = function(summary, latency, requests)
  io.write(string.format("calls: %d acknowledged, %.1f calls/s, errors %d, p99 %.2f ms\n",
    summary.requests, summary.requests / (summary.duration / 1e6),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status + summary.errors.timeout,
    latency:percentile(99) / 1000))
end
