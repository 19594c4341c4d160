#!/usr/bin/env bash
# Serves the browser build (build-web/site, made by scripts/build-web.sh) on
# 127.0.0.1 and prints its address; Ctrl+C stops it.
#   scripts/serve-web.sh [PORT]     PORT 8000 by default, 0 for any free one
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
site="${MIRUKARO_WEB_SITE:-$top/build-web/site}"
port="${1:-8000}"
[ -f "$site/index.html" ] || { echo "no site in $site: run scripts/build-web.sh first" >&2; exit 1; }
case "$port" in '' | *[!0-9]*) echo "usage: serve-web.sh [PORT]" >&2; exit 2 ;; esac

exec /usr/bin/python3 - "$site" "$port" <<'EOF'
import functools
import http.server
import sys

site, port = sys.argv[1], int(sys.argv[2])


class Handler(http.server.SimpleHTTPRequestHandler):
    # The types a browser insists on, whatever the system's table says.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".data": "application/octet-stream", ".html": "text/html; charset=utf-8",
                             ".txt": "text/plain; charset=utf-8"})

    def log_message(self, format, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=site))
print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF
