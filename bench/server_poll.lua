-- Each connection is one panel polling every 2 seconds.
request = function()
  return wrk.format("GET", "/datasnap/rest/TServerMethods/SenhasPainel")
end
-- Real panels are not in step: spread the polls, 2 s apart on average.
delay = function()
  return math.random(1000, 3000)
end
done = function(summary, latency, requests)
  io.write(string.format("panels: %d requests, %.1f req/s, errors %d\n",
    summary.requests, summary.requests / (summary.duration / 1e6),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status + summary.errors.timeout))
  for _, p in pairs({50, 90, 99, 99.9}) do
    io.write(string.format("panels: p%g latency %.2f ms\n", p, latency:percentile(p) / 1000))
  end
end
