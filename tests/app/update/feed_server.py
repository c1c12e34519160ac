#!/usr/bin/env python3
# A loopback update feed for the tests. Prints its port, then serves until
# killed. Modes:
#   json FILE [HEADERS_OUT] [CERT KEY]  200 with FILE's bytes; writes the request headers
#   redirect URL                        302 to URL
#   stall                               reads the request, never answers
#   trickle                             200, then 20 bytes every 0.1 s for ever
import socket, ssl, sys, threading, time

mode = sys.argv[1]
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(16)
context = None
if mode == "json" and len(sys.argv) > 5:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
print(srv.getsockname()[1], flush=True)

def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data

def serve(conn):
    try:
        if context is not None:
            conn = context.wrap_socket(conn, server_side=True)
        request = read_request(conn)
        if mode == "json":
            if len(sys.argv) > 3 and sys.argv[3] != "-":
                with open(sys.argv[3], "wb") as f:
                    f.write(request)
            body = open(sys.argv[2], "rb").read()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
        elif mode == "redirect":
            conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: " + sys.argv[2].encode() + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        elif mode == "stall":
            time.sleep(3600)
        elif mode == "trickle":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"version\":\"9.9.9\",\"pad\":\"")
            while True:
                conn.sendall(b"x" * 20)
                time.sleep(0.1)
        conn.close()
    except Exception:
        pass

while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
