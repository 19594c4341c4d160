-- wrk's requests for the board benchmark (bench/board_bench.py): the first
-- board's top 100, as the board's page asks for it, compressed; each
-- connection waits MIRUKARO_BENCH_THINK_MS between its reads when that is
-- more than 0 (a player reading the page), else asks again at once.
local think = tonumber(os.getenv("MIRUKARO_BENCH_THINK_MS") or "0")

request = function()
  return wrk.format("GET", "/api/v1/boards/1?limit=100", {["Accept-Encoding"] = "gzip"})
end

if think > 0 then
  delay = function() return think end
end
