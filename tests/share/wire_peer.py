"""A peer that speaks the LAN-sharing wire formats, written from their description alone: UDP
beacons on port 47888 and the transfer exchange over TCP. Run inside a test's network namespace:
    python3 wire_peer.py COMMAND JSON-ARGUMENTS
and it prints one JSON result line."""
import json
import select
import socket
import struct
import sys
import time

BEACON_PORT = 47888
GROUP = "239.255.77.88"
MAGIC = b"KLTX"


def beacon(id, name="wire", platform="test", port=1, reply=False):
    return json.dumps({"id": id, "name": name, "platform": platform, "port": port, "reply": reply},
                      separators=(",", ":")).encode()


def listen(seconds, send=()):
    """Binds UDP 47888 in the group, sends each (datagram, address) of `send`, and returns every
    datagram received within `seconds` as [time, source address, text]."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("0.0.0.0", BEACON_PORT))
    membership = socket.inet_aton(GROUP) + socket.inet_aton("0.0.0.0")
    udp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    print(json.dumps({"bound": BEACON_PORT}), flush=True)
    start = time.monotonic()
    for datagram, address in send:
        udp.sendto(datagram.encode(), (address, BEACON_PORT))
    got = []
    while True:
        left = seconds - (time.monotonic() - start)
        if left <= 0:
            break
        udp.settimeout(left)
        try:
            data, source = udp.recvfrom(4096)
        except socket.timeout:
            break
        got.append([round(time.monotonic() - start, 3), source[0], data.decode()])
    return got


def read_byte(connection, timeout):
    connection.settimeout(timeout)
    try:
        data = connection.recv(1)
    except socket.timeout:
        return "timeout"
    except OSError as error:
        return f"error {error.errno}"
    return data[0] if data else "closed"


def offer(host, port, header=None, content=b"", preamble=None, close_after=None, answer_timeout=60,
          source=None, shut_write=False):
    """Connects, sends the preamble (or the raw `preamble` bytes), reads the answer, sends the
    content (only `close_after` bytes of it, then closes, when given) and reads the ack. With
    `shut_write` the sending half is closed right after the preamble, so the receiver sees its
    end at once."""
    connection = socket.create_connection((host, port), timeout=10, source_address=(source, 0) if source else None)
    if preamble is None:
        text = json.dumps(header, separators=(",", ":")).encode()
        preamble = MAGIC + struct.pack(">I", len(text)) + text
    connection.sendall(preamble)
    if shut_write:
        connection.shutdown(socket.SHUT_WR)
    answer = read_byte(connection, answer_timeout)
    result = {"answer": answer}
    if answer == 1:
        if close_after is not None:
            connection.sendall(content[:close_after])
            connection.close()
            return result
        connection.sendall(content)
        result["ack"] = read_byte(connection, 60)
    connection.close()
    return result


def flood(host, port, count, header):
    """Opens `count` connections at once, each offering a file, then closes them all; returns how
    many got an answer byte of 0, how many were closed at once and how many were left waiting."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 100)), hard))
    text = json.dumps(header, separators=(",", ":")).encode()
    preamble = MAGIC + struct.pack(">I", len(text)) + text
    connections = []
    for _ in range(count):
        try:
            c = socket.create_connection((host, port), timeout=10)
            c.sendall(preamble)
            connections.append(c)
        except OSError:
            pass
    counts = {"declined": 0, "closed": 0, "waiting": 0, "other": 0, "connected": len(connections)}
    # Every connection is answered or closed by the receiver except those it keeps waiting for the
    # user; wait until at most one is left (or long enough to tell that more are kept).
    silent = list(connections)
    deadline = time.monotonic() + 30
    while len(silent) > 1 and time.monotonic() < deadline:
        ready, _, _ = select.select(silent, [], [], 0.5)
        for c in ready:
            byte = read_byte(c, 1)
            if byte == 0:
                counts["declined"] += 1
            elif byte == "closed" or str(byte).startswith("error"):
                counts["closed"] += 1
            else:
                counts["other"] += 1
            silent.remove(c)
    counts["waiting"] = len(silent)
    for c in connections:
        c.close()
    return counts


def hold(host, port, idle, trickle, every=0.2, seconds=30, stop_on_input=False):
    """Opens `idle` connections that send nothing and `trickle` ones that send a preamble one byte
    every `every` seconds, prints {"open": n}, and keeps them all until the receiver closes them,
    `seconds` pass or, with `stop_on_input`, the standard input ends. Returns how many the receiver closed, how many it
    answered (none should be) and how many were still open."""
    text = json.dumps({"fileName": "slow.txt", "size": 1, "padding": "x" * 400}, separators=(",", ":")).encode()
    preamble = MAGIC + struct.pack(">I", len(text)) + text
    idle_ones = [socket.create_connection((host, port), timeout=10) for _ in range(idle)]
    trickling = {socket.create_connection((host, port), timeout=10): 0 for _ in range(trickle)}
    print(json.dumps({"open": idle + trickle}), flush=True)
    live = idle_ones + list(trickling)
    closed = answered = 0
    end = time.monotonic() + seconds
    while live and time.monotonic() < end:
        for c, sent in list(trickling.items()):
            if c in live and sent < len(preamble):
                try:
                    c.send(preamble[sent:sent + 1])
                    trickling[c] = sent + 1
                except OSError:
                    pass
        ready, _, _ = select.select(live + ([sys.stdin] if stop_on_input else []), [], [], every)
        stopping = sys.stdin in ready
        if stopping:
            ready, _, _ = select.select(live, [], [], 0)
        for c in ready:
            # Nothing is written before a whole preamble: a readable connection was closed.
            if isinstance(read_byte(c, 1), int):
                answered += 1
            else:
                closed += 1
            live.remove(c)
        if stopping:
            break
    for c in idle_ones + list(trickling):
        c.close()
    return {"closed": closed, "answered": answered, "open": len(live)}


def receive(port, answer, ack=1, beacon_to=None, beacon_id="wire-receiver", seconds=30, reject_index=None):
    """A receiver on TCP `port`: announces itself once to `beacon_to` (so the copy lists it), then
    takes one connection at a time: reads the preamble, answers with `answer` (None: stays silent),
    reads the content and sends `ack` (0 for the file of batch index `reject_index`). Returns the
    raw preamble bytes and contents of every connection."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("0.0.0.0", port))
    server.listen(8)
    if beacon_to:
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.sendto(beacon(beacon_id, "wire receiver", "test", port, True), (beacon_to, BEACON_PORT))
        udp.close()
    print(json.dumps({"listening": port}), flush=True)
    server.settimeout(seconds)
    results = []
    try:
        while True:
            connection, _ = server.accept()
            connection.settimeout(30)
            raw = b""
            while len(raw) < 8:
                raw += connection.recv(8 - len(raw))
            length = struct.unpack(">I", raw[4:8])[0]
            while len(raw) < 8 + length:
                raw += connection.recv(8 + length - len(raw))
            header = json.loads(raw[8:])
            entry = {"raw": raw.hex(), "header": header}
            results.append(entry)
            if answer is None:
                # Silent until the sender gives up and closes (or `seconds` pass).
                connection.settimeout(seconds)
                try:
                    while connection.recv(65536):
                        pass
                except OSError:
                    pass
                break
            connection.sendall(bytes([answer]))
            if answer == 1:
                content = b""
                while len(content) < header["size"]:
                    part = connection.recv(65536)
                    if not part:
                        break
                    content += part
                entry["content"] = content.decode(errors="replace")
                acked = 0 if header.get("batchIndex") == reject_index else ack
                connection.sendall(bytes([acked]))
            connection.close()
            if len(results) >= header.get("batchTotal", 1) or answer != 1 or acked != 1:
                break
    except socket.timeout:
        pass
    return results


if __name__ == "__main__":
    command = sys.argv[1]
    args = json.loads(sys.argv[2]) if len(sys.argv) > 2 else {}
    if "content" in args:
        args["content"] = args["content"].encode()
    if "preamble" in args:
        args["preamble"] = bytes.fromhex(args["preamble"])
    result = {"listen": listen, "offer": offer, "flood": flood, "hold": hold,
              "receive": receive}[command](**args)
    print(json.dumps({"result": result}), flush=True)
