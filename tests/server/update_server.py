#!/usr/bin/env python3
"""A scriptable HTTP server on 127.0.0.1 for the tests of the download client.

It serves a directory tree and logs every request (request line and headers)
to a file. Behaviour can be scripted per path in a script file that is read
again for every request, one rule per line:

    <path> <token> [<token> ...]

where <path> is the request path ("/downloads/rvgame.htm"; an absolute URL in
the request line is reduced to its path) and the tokens are:

    status=N      answer with status N (body: the file, else a short text)
    location=URL  Location header (301 and 302 get "/" by default)
    nostatus      send the body alone, without status line and headers
    barelf        end the status and header lines with a bare line feed
    silent        read the request and never answer
    hangup        read the request and close the connection at once
    delay=MS      wait this long before answering
    chunk=N       send the body in pieces of N bytes (default 1024) ...
    slow=MS       ... with this pause after each piece
    stall=N       send the head and the first N body bytes, then stay silent
    cut=N         send the head and the first N body bytes, then close
                  ("cut=half": the first half of the body)
    nolength      send no Content-Length header
    length=N      announce this Content-Length whatever the body is
    endless       after the head, send the body again and again until the
                  client goes away
    code=TEXT     put TEXT in the status line in place of the number
                  ("2000", "-200": answers that are not HTTP)
    garbage       send binary bytes that begin like no status line, then close
    file=PATH     answer with the file at PATH of the tree instead
    retry-after=V send a Retry-After header with the value V (each "_" of it
                  a space, for a date)
    etag=TEXT     the ETag of a file's answer ("none": no ETag; default: a
                  digest of the file's bytes, so a changed file changes it)
    norange       answer a Range request with the whole file (200)
    ignoreifrange honour a Range request whatever its If-Range says
    then          ends one answer and begins the next: successive requests
                  of the path get the answers in turn, the last one repeats
                  (a changed rule for the path starts anew;
                  a token the server does not know, such as rule=N, is ignored)

Without a rule, a file is answered with 200, a directory with 200 and a short
text, anything else with 404. Every answer ends by closing the connection.
A file's answer carries an ETag and a Last-Modified header; a request with
"Range: bytes=N-" gets the rest of the file from byte N (206, with its
Content-Range) unless its If-Range names another ETag or date.

Besides the request log, the file <log>.served gets one line per answer:
the request path and the number of body bytes sent.

With --proxy the server plays an HTTP proxy: it answers only requests whose
request line carries an absolute URL (the proxy form), and a request in the
origin form gets 400.

The chosen port (never a fixed one) is printed on standard output and written
to --port-file.

With --watch PATH the server ends once PATH is gone, and in any case after
--max-seconds: for a client that cannot stop the process itself (a Windows
test under Wine starts it detached).
"""

import argparse
import email.utils
import hashlib
import http
import os
import socket
import socketserver
import threading
import time
import urllib.parse

LOG_LOCK = threading.Lock()


ANSWERS_GIVEN = {}  # (path, rule text) -> requests answered by that rule


def parse_rules(script_path):
    rules = {}
    try:
        with open(script_path, encoding="utf-8") as script:
            for line in script:
                fields = line.split()
                if not fields:
                    continue
                answers = [{}]
                for token in fields[1:]:
                    if token == "then":
                        answers.append({})
                        continue
                    key, _, value = token.partition("=")
                    answers[-1][key] = value
                rules[fields[0]] = (" ".join(fields[1:]), answers)
    except FileNotFoundError:
        pass
    return rules


def next_answer(rules, path):
    """The options of this request's answer: the next of the path's sequence."""
    if path not in rules:
        return {}
    text, answers = rules[path]
    with LOG_LOCK:
        given = ANSWERS_GIVEN.get((path, text), 0)
        ANSWERS_GIVEN[(path, text)] = given + 1
    return answers[min(given, len(answers) - 1)]


def reason(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Status"


class Handler(socketserver.BaseRequestHandler):
    def read_head(self):
        data = b""
        self.request.settimeout(30)
        while b"\r\n\r\n" not in data and b"\n\n" not in data:
            piece = self.request.recv(4096)
            if not piece:
                break
            data += piece
        return data.decode("latin-1")

    def log_request(self, head):
        lines = head.replace("\r\n", "\n").split("\n")
        lines = [line for line in lines if line]
        with LOG_LOCK, open(self.server.options.log, "a", encoding="latin-1") as log:
            log.write("\n".join(lines) + "\n\n")

    def hold(self):
        # Stay connected and silent until the client goes away.
        self.request.settimeout(None)
        try:
            while self.request.recv(4096):
                pass
        except OSError:
            pass

    def send(self, data):
        self.request.sendall(data)

    def handle(self):
        head = self.read_head()
        if not head.strip():
            return
        self.log_request(head)
        request_line = head.splitlines()[0]
        parts = request_line.split()
        target = parts[1] if len(parts) > 1 else "/"
        absolute = target.startswith("http://") or target.startswith("https://")
        path = urllib.parse.urlsplit(target).path if absolute else target.split("?")[0]
        if self.server.options.proxy and not absolute:
            self.answer(400, b"Bad Request\n", {})
            return
        rule = next_answer(parse_rules(self.server.options.script), path)
        if "hangup" in rule:
            return
        if "silent" in rule:
            self.hold()
            return
        if "delay" in rule:
            time.sleep(int(rule["delay"]) / 1000)

        served_path = rule.get("file", path)
        local = os.path.join(self.server.options.root, served_path.lstrip("/"))
        fields = {}
        if os.path.isfile(local):
            with open(local, "rb") as served:
                body, found = served.read(), True
            fields = self.validators(body, local, rule)
        elif os.path.isdir(local):
            body, found = b"update server\n", True
        else:
            body, found = b"", False
        status = int(rule.get("status", 200 if found else 404))
        if not found and status != 200:
            body = (reason(status) + "\n").encode()
        if found and status == 200:
            status, body = self.ranged(head, body, fields, rule)
        self.answer(status, body, rule, fields, path)

    def validators(self, body, local, rule):
        fields = {}
        etag = rule.get("etag", '"%s"' % hashlib.md5(body).hexdigest())
        if etag != "none":
            fields["ETag"] = etag
        fields["Last-Modified"] = email.utils.formatdate(os.path.getmtime(local), usegmt=True)
        return fields

    def ranged(self, head, body, fields, rule):
        """The status and body for a request that may ask for a range."""
        request = {}
        for line in head.replace("\r\n", "\n").split("\n")[1:]:
            name, _, value = line.partition(":")
            request[name.strip().lower()] = value.strip()
        wanted = request.get("range", "")
        if not wanted.startswith("bytes=") or not wanted.endswith("-") or "norange" in rule:
            return 200, body
        condition = request.get("if-range")
        if condition is not None and "ignoreifrange" not in rule:
            if condition not in (fields.get("ETag"), fields.get("Last-Modified")):
                return 200, body
        try:
            start = int(wanted[len("bytes=") : -1])
        except ValueError:
            return 200, body
        if start >= len(body):
            fields.clear()
            fields["Content-Range"] = "bytes */%d" % len(body)
            return 416, b""
        fields["Content-Range"] = "bytes %d-%d/%d" % (start, len(body) - 1, len(body))
        return 206, body[start:]

    def note_served(self, path, count):
        with LOG_LOCK, open(self.server.options.log + ".served", "a", encoding="latin-1") as log:
            log.write("%s %d\n" % (path, count))

    def answer(self, status, body, rule, fields=None, path=""):
        sent = [0]

        def send(data):
            self.send(data)
            sent[0] += len(data)

        try:
            self.answer_body(status, body, rule, fields or {}, send)
        finally:
            self.note_served(path, sent[0])

    def answer_body(self, status, body, rule, fields, send):
        if "nostatus" in rule:
            send(body)
            return
        if "garbage" in rule:
            self.send(bytes(range(256)) * 4)
            return
        end = "\n" if "barelf" in rule else "\r\n"
        code = rule.get("code", str(status))
        head = ["HTTP/1.0 %s %s" % (code, reason(status)), "Content-Type: text/html"]
        if "length" in rule:
            head.append("Content-Length: %s" % rule["length"])
        elif "nolength" not in rule:
            head.append("Content-Length: %d" % len(body))
        if status in (301, 302) or "location" in rule:
            head.append("Location: " + rule.get("location", "/"))
        if "retry-after" in rule:
            head.append("Retry-After: " + rule["retry-after"].replace("_", " "))
        head.extend("%s: %s" % field for field in fields.items())
        self.send((end.join(head) + end + end).encode("latin-1"))
        if "stall" in rule:
            send(body[: int(rule["stall"])])
            self.hold()
            return
        if "cut" in rule:
            send(body[: len(body) // 2 if rule["cut"] == "half" else int(rule["cut"])])
            return
        chunk = int(rule.get("chunk", 1024))
        pause = int(rule.get("slow", 0)) / 1000
        if "endless" in rule:
            piece = (body or b"x") * max(1, 65536 // max(1, len(body)))
            try:
                while True:
                    send(piece)
            except OSError:
                return
        for start in range(0, len(body), chunk):
            send(body[start : start + chunk])
            if pause:
                time.sleep(pause)

    def finish(self):
        try:
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that went away mid-answer is normal here


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--port-file")
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--watch")
    parser.add_argument("--max-seconds", type=float, default=900.0)
    options = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    port = server.server_address[1]
    if options.port_file:
        partial = options.port_file + ".part"
        with open(partial, "w", encoding="ascii") as out:
            out.write("%d\n" % port)
        os.replace(partial, options.port_file)
    print(port, flush=True)
    if options.watch:
        threading.Thread(target=watch, args=(options.watch, options.max_seconds), daemon=True).start()
    server.serve_forever()


def watch(path, max_seconds):
    deadline = time.monotonic() + max_seconds
    while os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
