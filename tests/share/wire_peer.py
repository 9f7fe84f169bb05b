"""A peer that speaks the LAN-sharing wire formats, written from their description alone: UDP
beacons on port 47888 and the transfer exchange over TCP. Run inside a test's network namespace:
    python3 wire_peer.py COMMAND JSON-ARGUMENTS
and it prints one JSON result line."""
import json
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
          source=None):
    """Connects, sends the preamble (or the raw `preamble` bytes), reads the answer, sends the
    content (only `close_after` bytes of it, then closes, when given) and reads the ack."""
    connection = socket.create_connection((host, port), timeout=10, source_address=(source, 0) if source else None)
    if preamble is None:
        text = json.dumps(header, separators=(",", ":")).encode()
        preamble = MAGIC + struct.pack(">I", len(text)) + text
    connection.sendall(preamble)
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
    time.sleep(1.0)
    counts = {"declined": 0, "closed": 0, "waiting": 0, "other": 0, "connected": len(connections)}
    for c in connections:
        byte = read_byte(c, 0.01)
        if byte == 0:
            counts["declined"] += 1
        elif byte in ("closed",) or str(byte).startswith("error"):
            counts["closed"] += 1
        elif byte == "timeout":
            counts["waiting"] += 1
        else:
            counts["other"] += 1
        c.close()
    return counts


def receive(port, answer, ack=1, beacon_to=None, beacon_id="wire-receiver", seconds=30):
    """A receiver on TCP `port`: announces itself once to `beacon_to` (so the copy lists it), then
    for each connection reads the preamble, answers with `answer` (None: stays silent), reads the
    content and sends `ack`. Returns the raw preamble bytes and contents of every connection."""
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
                time.sleep(seconds)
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
                connection.sendall(bytes([ack]))
            connection.close()
            if len(results) >= header.get("batchTotal", 1) or answer != 1 or ack != 1:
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
    result = {"listen": listen, "offer": offer, "flood": flood, "receive": receive}[command](**args)
    print(json.dumps({"result": result}), flush=True)
