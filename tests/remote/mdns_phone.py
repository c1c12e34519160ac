"""The phone side of the responder's namespace tests, run with Debian's
python3 and python3-zeroconf inside the phone's network namespace.

  resolve NAME LOCAL_ADDRESS SECONDS
      asks for NAME's A record through zeroconf; prints each address.
  watch NAME LOCAL_ADDRESS SECONDS [QUERIES_PER_SECOND]
      prints "ready" once it listens, then listens to the group for SECONDS
      and prints one JSON line per response
      naming NAME: {"t": seconds, "a": [[address, ttl], ...], "nsec": ttl};
      with QUERIES_PER_SECOND it also asks A and AAAA questions that often.
  announce NAME LOCAL_ADDRESS
      answers for NAME with LOCAL_ADDRESS once, unasked, as a host that
      never probed would.
  flood LOCAL_ADDRESS QUERIES_PER_SECOND SECONDS NAME...
      sends queries asking the A record of every NAME, that many a second;
      prints the number sent.
"""

import json
import socket
import struct
import sys
import time

from zeroconf import DNSAddress, DNSIncoming, DNSOutgoing, DNSQuestion, IPVersion, Zeroconf, const

GROUP = "224.0.0.251"
PORT = 5353


def fqdn(name):
    return name if name.endswith(".") else name + "."


def resolve(name, local, seconds):
    zc = Zeroconf(interfaces=[local], ip_version=IPVersion.V4Only)
    try:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            out = DNSOutgoing(const._FLAGS_QR_QUERY)
            out.add_question(DNSQuestion(fqdn(name), const._TYPE_A, const._CLASS_IN))
            zc.send(out)
            time.sleep(0.3)
            records = zc.cache.get_all_by_details(fqdn(name), const._TYPE_A, const._CLASS_IN)
            if records:
                for r in records:
                    print(socket.inet_ntoa(r.address))
                return 0
        return 1
    finally:
        zc.close()


def group_socket(local):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.bind(("", PORT))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton(GROUP) + socket.inet_aton(local))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(local))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
    return s


def query(name):
    out = DNSOutgoing(const._FLAGS_QR_QUERY)
    out.add_question(DNSQuestion(fqdn(name), const._TYPE_A, const._CLASS_IN))
    out.add_question(DNSQuestion(fqdn(name), const._TYPE_AAAA, const._CLASS_IN))
    return out.packets()[0]


def watch(name, local, seconds, rate):
    s = group_socket(local)
    print("ready", flush=True)
    start = time.monotonic()
    packet = query(name)
    gap = 1.0 / rate if rate > 0 else None
    next_query = start
    wanted = fqdn(name).lower()
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            break
        if gap is not None:
            while next_query <= now:
                s.sendto(packet, (GROUP, PORT))
                next_query += gap
            timeout = max(0.0, min(next_query, start + seconds) - now)
        else:
            timeout = start + seconds - now
        s.settimeout(max(timeout, 0.0005))
        try:
            data, _ = s.recvfrom(9000)
        except socket.timeout:
            continue
        incoming = DNSIncoming(data)
        if not incoming.is_response():
            continue
        line = {"t": round(time.monotonic() - start, 4), "a": []}
        answers = incoming.answers() if callable(incoming.answers) else incoming.answers
        for r in answers:
            if r.name.lower() != wanted:
                continue
            if r.type == const._TYPE_A:
                line["a"].append([socket.inet_ntoa(r.address), r.ttl])
            elif r.type == const._TYPE_NSEC:
                line["nsec"] = r.ttl
        if line["a"] or "nsec" in line:
            print(json.dumps(line), flush=True)
    return 0


def announce(name, local):
    s = group_socket(local)
    out = DNSOutgoing(const._FLAGS_QR_RESPONSE | const._FLAGS_AA)
    out.add_answer_at_time(DNSAddress(fqdn(name), const._TYPE_A, const._CLASS_IN | const._CLASS_UNIQUE, 120,
                                      socket.inet_aton(local)), 0)
    s.sendto(out.packets()[0], (GROUP, PORT))
    return 0


def flood(local, rate, seconds, names):
    s = group_socket(local)
    out = DNSOutgoing(const._FLAGS_QR_QUERY)
    for name in names:
        out.add_question(DNSQuestion(fqdn(name), const._TYPE_A, const._CLASS_IN))
    packet = out.packets()[0]
    start = time.monotonic()
    sent = 0
    while True:
        elapsed = time.monotonic() - start
        if elapsed >= seconds:
            break
        due = int(elapsed * rate) + 1
        while sent < due:
            try:
                s.sendto(packet, (GROUP, PORT))
            except BlockingIOError:
                pass
            sent += 1
        time.sleep(0.002)
    print(sent)
    return 0


def main(argv):
    if len(argv) >= 5 and argv[0] == "flood":
        return flood(argv[1], float(argv[2]), float(argv[3]), argv[4:])
    if len(argv) >= 3 and argv[0] == "announce":
        return announce(argv[1], argv[2])
    if len(argv) >= 4 and argv[0] == "resolve":
        return resolve(argv[1], argv[2], float(argv[3]))
    if len(argv) >= 4 and argv[0] == "watch":
        return watch(argv[1], argv[2], float(argv[3]), float(argv[4]) if len(argv) > 4 else 0.0)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
