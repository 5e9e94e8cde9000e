"""A report server on 127.0.0.1 for the publishing tests.

Prints "PORT <n>" once it listens. Every request is appended to the log
file (argv[1]) as one JSON line:
  GET  {"method": "GET", "path": ..., "query": {...}}
  POST {"method": "POST", "path": ..., "parts": [[name, filename, size], ...]}
GET /client/ie/viewer.jsp answers the page that drives the wizard through
window.external (file names arrive in GBK): PublishDocS with the server path "x/y.do", then the
answer it got is logged by GET /answer?value=..., then Finish. A POST to a
path holding "fail" answers 500.
"""
import cgi
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

LOG = sys.argv[1]

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p>server page</p>
<script>
function log(v) { return fetch('/answer?value=' + encodeURIComponent(v)); }
window.addEventListener('load', function () {
  var ext = window.external;
  if (!ext || !ext.PublishDocS) { log('no external'); return; }
  Promise.resolve(ext.PublishDocS('sid', 'sname', 'x/y.do'))
    .then(function (v) { return log('[' + v + ']'); })
    .then(function () { return ext.Finish(); });
});
</script></body></html>"""


def record(entry):
    with open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        record({"method": "GET", "path": url.path, "query": query})
        body = PAGE.encode("utf-8") if url.path.endswith("viewer.jsp") else b"ok"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        form = cgi.FieldStorage(fp=self.rfile, headers=self.headers,
                                environ={"REQUEST_METHOD": "POST",
                                         "CONTENT_TYPE": self.headers["Content-Type"]},
                                encoding="gbk")
        parts = []
        for item in form.list or []:
            data = item.file.read() if item.filename else item.value.encode()
            parts.append([item.name, item.filename, len(data)])
        record({"method": "POST", "path": self.path, "parts": parts})
        failing = "fail" in self.path
        body = b"broken" if failing else b"stored"
        self.send_response(500 if failing else 200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def leave_with_parent(parent):
    # A test that dies leaves no server behind.
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=leave_with_parent, args=(os.getppid(),), daemon=True).start()
server = HTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
