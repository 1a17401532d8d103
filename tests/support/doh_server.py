#!/usr/bin/python3
"""A DNS-over-HTTPS JSON resolver for the tests: answers GET /resolve?name=N&type=T over TLS with the
reply the records file holds for N (Status 3, no answers, for a name it does not hold), and notes
every request line with its Accept header.

  doh_server.py CHAIN_PEM KEY_PEM ADDRESS PORT RECORDS_JSON REQUESTS_FILE READY_FILE

RECORDS_JSON maps a record name to the reply object to send. READY_FILE is written once the socket
listens."""

import http.server
import json
import ssl
import sys
import urllib.parse

chain, key, address, port, records_file, requests_file, ready_file = sys.argv[1:8]
with open(records_file, encoding="utf-8") as f:
    records = json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(requests_file, "a", encoding="utf-8") as log:
            log.write(f"{self.path} accept={self.headers.get('Accept', '')}\n")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path != "/resolve" or query.get("type") != ["TXT"] or len(query.get("name", [])) != 1:
            self.answer(400, {"Status": 1})
            return
        name = query["name"][0]
        self.answer(200, records.get(name, {"Status": 3}))

    def answer(self, status, reply):
        body = json.dumps(reply).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/dns-json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer((address, int(port)), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(chain, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(ready_file, "w", encoding="utf-8") as f:
    f.write("ready\n")
server.serve_forever()
