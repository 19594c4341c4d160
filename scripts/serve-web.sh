#!/usr/bin/env bash
# Serves the browser build (build-web/site, made by scripts/build-web.sh) on
# 127.0.0.1 and prints its address; Ctrl+C stops it. It answers as a good
# host would: NAME.br in place of NAME to a browser that takes Brotli, else
# NAME.gz to one that takes gzip, the
# files with a content hash in their names cached for a year, everything else
# (index.html, sw.js, the manifest) checked again on each use.
#   scripts/serve-web.sh [PORT]     PORT 8000 by default, 0 for any free one
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
site="${MIRUKARO_WEB_SITE:-$top/build-web/site}"
port="${1:-8000}"
[ -f "$site/index.html" ] || { echo "no site in $site: run scripts/build-web.sh first" >&2; exit 1; }
case "$port" in '' | *[!0-9]*) echo "usage: serve-web.sh [PORT]" >&2; exit 2 ;; esac

exec /usr/bin/python3 - "$site" "$port" <<'EOF'
import email.utils
import http.server
import os
import re
import sys
import urllib.parse

site, port = os.path.realpath(sys.argv[1]), int(sys.argv[2])
# The types a browser insists on, whatever the system's table says.
types = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json", ".png": "image/png",
         ".ogg": "audio/ogg", ".txt": "text/plain; charset=utf-8", ".copyright": "text/plain; charset=utf-8"}
# A name with a content hash (mirukaro.3f9a2c1b.js) never changes its bytes.
hashed = re.compile(r"\.[0-9a-f]{8}\.[a-z0-9]+$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_HEAD(self):
        self.Answer(False)

    def do_GET(self):
        self.Answer(True)

    # Whether the client takes a coding (named in Accept-Encoding, or *, and
    # not at q=0; a coding named outright counts before *).
    def Takes(self, wanted):
        star = False
        for part in self.headers.get("Accept-Encoding", "").split(","):
            coding, _, params = part.partition(";")
            coding = coding.strip().lower()
            if coding not in (wanted, "*"):
                continue
            quality = re.search(r"q\s*=\s*([0-9.]+)", params)
            taken = not quality or float(quality.group(1)) > 0
            if coding == wanted:
                return taken
            star = taken
        return star

    def Answer(self, body):
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        path = os.path.realpath(os.path.join(site, name.lstrip("/")))
        if path != site and not path.startswith(site + os.sep):
            self.send_error(404)
            return
        if os.path.isdir(path):
            if not name.endswith("/"):
                self.send_response(301)
                self.send_header("Location", name + "/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or path.endswith((".gz", ".br")):
            self.send_error(404)
            return
        sent, coding = path, None
        packed = [(name, suffix) for name, suffix in (("br", ".br"), ("gzip", ".gz")) if os.path.isfile(path + suffix)]
        for name, suffix in packed:
            if self.Takes(name):
                sent, coding = path + suffix, name
                break
        compressed = bool(packed)
        modified = int(os.stat(sent).st_mtime)
        try:
            since = email.utils.parsedate_to_datetime(self.headers.get("If-Modified-Since", ""))
            fresh = since.timestamp() >= modified
        except (TypeError, ValueError):
            fresh = False
        self.send_response(304 if fresh else 200)
        self.send_header("Content-Type", types.get(os.path.splitext(path)[1], "application/octet-stream"))
        if coding:
            self.send_header("Content-Encoding", coding)
        if compressed:
            self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if hashed.search(path) else "no-cache")
        self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
        self.send_header("X-Content-Type-Options", "nosniff")
        if fresh:
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(sent, "rb") as file:
            content = file.read()
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        if body:
            self.wfile.write(content)


class Server(http.server.ThreadingHTTPServer):
    # A browser that leaves a page while a file is on its way closes the
    # connection: that is not the host's error.
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


server = Server(("127.0.0.1", port), Handler)
print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF
