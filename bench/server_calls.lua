-- Each connection is one keypad calling and withdrawing a ticket every second.
local n = 0
request = function()
  n = n + 1
  if n % 2 == 1 then
    return wrk.format("POST", "/datasnap/rest/TServerMethods/lancarsenhapainel",
      {["Content-Type"] = "application/json"},
      string.format('{"SenhaPainel":"%d","CatalogoId":0}', 1000 + n))
  end
  return wrk.format("POST", "/datasnap/rest/TServerMethods/retirarsenhapainel",
    {["Content-Type"] = "application/json"},
    string.format('{"SenhaPainelId":%d}', math.random(1, 200)))
end
delay = function()
  return math.random(500, 1500)
end
done = function(summary, latency, requests)
  io.write(string.format("keypads: %d requests, %.1f req/s, errors %d\n",
    summary.requests, summary.requests / (summary.duration / 1e6),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status + summary.errors.timeout))
  io.write(string.format("keypads: p50 %.2f ms, p99 %.2f ms\n", latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
