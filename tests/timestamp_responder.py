"""A throwaway RFC 3161 timestamp authority for the signing tests: an HTTP server on
127.0.0.1 that answers each POSTed TimeStampReq with `openssl ts -reply` under the TSA
configuration given, as a public timestamp server answers a signing tool. It writes the port
it listens on to PORT_FILE once it is ready and serves until it is ended.

    timestamp_responder.py OPENSSL_TS_CONFIG PORT_FILE
"""
import http.server
import os
import subprocess
import sys
import tempfile


class Responder(http.server.BaseHTTPRequestHandler):
    config = None

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", self.config,
                 "-queryfile", query_file, "-out", reply_file],
                capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply_file, "rb") as reply:
                body = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        sys.stderr.write("timestamp responder: " + format % args + "\n")


def main(config, port_file):
    Responder.config = config
    server = http.server.HTTPServer(("127.0.0.1", 0), Responder)
    ready = port_file + ".part"
    with open(ready, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(ready, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main(*sys.argv[1:])
