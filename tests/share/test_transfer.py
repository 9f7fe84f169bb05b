"""Transfers between copies of Kelto and a peer written from the wire format, each in network
namespaces of the test's own."""
import json
import os
import struct
import time
import unittest

from support.share_net import ShareNetTestCase, WirePeer

COPY = "10.77.0.1"


def offer_of(window_line):
    return json.loads(bytes.fromhex(window_line["url"].split("offer=", 1)[1]))


def header(name, size, transfer="t-1", batch="", index=0, total=1, peer="wire"):
    return {"fileName": name, "size": size, "peerName": peer, "transferId": transfer, "batchId": batch,
            "batchIndex": index, "batchTotal": total}


class Receiving(ShareNetTestCase):
    namespace_count = 3

    def folder(self):
        return self.home / "Downloads" / "Kelto"

    def offer(self, index, head, content=b"", **extra):
        return WirePeer(self.net, index, "offer", host=COPY, port=self.port, header=head,
                        content=content.decode(), **extra)

    def start_receiver(self, *options):
        copy = self.start_copy(0, "alpha", *options)
        copy.call("share_refresh")  # the service is up once the harness answers
        # The transfer port is in the copy's beacons; a plain listener hears them.
        heard = WirePeer(self.net, 1, "listen", seconds=2.5).result()
        self.port = next(json.loads(text)["port"] for _, source, text in heard if source == COPY)
        return copy

    def next_window(self, copy, after=0, timeout=10):
        windows = lambda: [line for line in copy.seen if "window" in line]
        line = copy.next_line(lambda l: "window" in l and l not in windows()[:after], timeout)
        return line

    def windows(self, copy):
        copy.drain()
        return [line for line in copy.seen if "window" in line]

    def test_an_accepted_file_lands_with_its_events_and_a_repeat_gets_a_free_name(self):
        copy = self.start_receiver()
        for round, expected in enumerate(["evil.txt", "evil 2.txt"]):
            sender = self.offer(1, header("../../evil.txt", 5, transfer=f"t-{round}"), b"hello")
            window = self.next_window(copy, after=round)
            self.assertIsNotNone(window)
            self.assertRegex(window["window"], r"^share-[0-9a-f-]{36}$")
            self.assertEqual(offer_of(window), {"transferId": f"t-{round}", "fileName": "evil.txt", "size": 5,
                                                "peerName": "wire", "timeoutSeconds": 45})
            self.assertEqual(copy.call("share_answer", {"transferId": f"t-{round}", "accepted": True}),
                             {"reply": True})
            self.assertEqual(sender.result(), {"answer": 1, "ack": 1})
            stored = self.folder() / expected
            self.assertEqual(stored.read_bytes(), b"hello")
            self.assertIsNotNone(copy.next_line(lambda l: l.get("closed") == window["window"], 5))
            received = copy.next_line(lambda l: l.get("event") == "share://transfer"
                                      and l["payload"]["transferId"] == f"t-{round}", 5)
            self.assertEqual(received["payload"], {"transferId": f"t-{round}", "fileName": "evil.txt",
                                                   "peerName": "wire", "sent": 5, "total": 5,
                                                   "state": "received", "path": str(stored)})
            result = copy.next_line(lambda l: l.get("event") == "app://file-result"
                                    and l["payload"]["outputs"] == [str(stored)], 5)
            self.assertEqual(result["payload"]["message"], "evil.txt")
        self.assertEqual(copy.call("share_answer", {"transferId": "t-0", "accepted": True}), {"reply": False})
        self.assertEqual(sorted(p.name for p in self.folder().iterdir()), ["evil 2.txt", "evil.txt"])
        both = {str(self.folder() / "evil.txt"), str(self.folder() / "evil 2.txt")}
        changed = copy.next_line(lambda l: l.get("event") == "history://changed"
                                 and both <= {entry["path"] for entry in l["payload"]}, 5)
        self.assertIsNotNone(changed)
        history = json.loads((self.home / ".config" / "app.vam.kelto" / "history.json").read_text())
        self.assertEqual({entry["path"] for entry in history}, {str(self.folder() / "evil.txt"),
                                                                 str(self.folder() / "evil 2.txt")})

    def test_bad_preambles_are_closed_without_an_answer(self):
        copy = self.start_receiver()
        good = json.dumps(header("a.txt", 1)).encode()
        cases = [
            (b"KLTY" + struct.pack(">I", len(good)) + good, "unexpected handshake"),
            (b"KLTX" + struct.pack(">I", 0), "bad header size"),
            (b"KLTX" + struct.pack(">I", 65537), "bad header size"),
            (b"KLTX" + struct.pack(">I", 11) + b'{"size":-1}', "invalid value: integer `-1`, expected u64 at line 1 column 10"),
            (b"KLTX" + struct.pack(">I", 20) + b'{"size":1,"size":2} ', "duplicate field `size` at line 1 column 16"),
            (b"KLTX" + struct.pack(">I", 25) + b'{"fileName":"a/b/","x":1}', "bad file name"),
            (b"KLTX" + struct.pack(">I", 2) + b"{}", "bad file name"),
            (b"KLTX" + struct.pack(">I", 100) + b"{}", "failed to fill whole buffer"),
        ]
        for preamble, line in cases:
            with self.subTest(line=line):
                # The short header's sender closes its half at once, so the receiver meets the end
                # of the data, whatever its time limits.
                result = WirePeer(self.net, 1, "offer", host=COPY, port=self.port, preamble=preamble.hex(),
                                  shut_write=line == "failed to fill whole buffer").result()
                if line != "failed to fill whole buffer":
                    # No answer byte: closed, or reset when unread bytes were left behind.
                    self.assertIn(result["answer"], ("closed", "error 104"))
                deadline = time.monotonic() + 5
                while f"Kelto share transfer failed: {line}" not in copy.stderr and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertIn(f"Kelto share transfer failed: {line}", copy.stderr)
        self.assertEqual(self.windows(copy), [])
        self.assertEqual(copy.events("share://transfer"), [])

    def test_declined_expired_and_cut_offers_leave_no_part_file(self):
        copy = self.start_receiver("--share-answer-ms", "1500")
        declined = self.offer(1, header("no.txt", 3, transfer="t-no"), b"abc")
        window = self.next_window(copy)
        self.assertEqual(copy.call("share_answer", {"transferId": "t-no", "accepted": False}), {"reply": True})
        self.assertEqual(declined.result(), {"answer": 0})

        started = time.monotonic()
        expired = self.offer(1, header("late.txt", 3, transfer="t-late"), b"abc")
        late_window = self.next_window(copy, after=1)
        self.assertEqual(expired.result(), {"answer": 0})
        self.assertGreaterEqual(time.monotonic() - started, 1.4)
        self.assertIsNotNone(copy.next_line(lambda l: l.get("closed") == late_window["window"], 5))
        self.assertEqual(copy.call("share_answer", {"transferId": "t-late", "accepted": True}), {"reply": False})

        cut = self.offer(1, header("cut.bin", 100000, transfer="t-cut"), b"x" * 100000, close_after=1000)
        self.next_window(copy, after=2)
        copy.call("share_answer", {"transferId": "t-cut", "accepted": True})
        self.assertEqual(cut.result(), {"answer": 1})
        failed = copy.next_line(lambda l: l.get("event") == "share://transfer"
                                and l["payload"]["state"] == "error", 10)
        self.assertEqual(failed["payload"], {"transferId": "t-cut", "fileName": "cut.bin", "peerName": "wire",
                                             "sent": 0, "total": 100000, "state": "error", "path": None})
        for line in ("share-refused", "share-expired", "connection closed early"):
            self.assertIn(f"Kelto share transfer failed: {line}", copy.stderr)
        self.assertEqual(list(self.folder().iterdir()) if self.folder().exists() else [], [])
        self.assertIsNotNone(window)

    def test_an_offer_that_cannot_be_shown_is_declined(self):
        copy = self.start_receiver("--fail-create", "no display here")
        self.assertEqual(self.offer(1, header("a.txt", 1, transfer="t-ui"), b"a").result(), {"answer": 0})
        deadline = time.monotonic() + 5
        line = "Kelto share transfer failed: share-ui-unavailable: no display here"
        while line not in copy.stderr and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn(line, copy.stderr)
        self.assertEqual(copy.call("share_answer", {"transferId": "t-ui", "accepted": True}), {"reply": False})

    def test_offers_arrive_while_sharing_is_switched_off(self):
        copy = self.start_receiver()
        self.assertEqual(copy.call("set_share_enabled", {"enabled": False}), {"reply": {"enabled": False}})
        sender = self.offer(1, header("quiet.txt", 2, transfer="t-off"), b"ok")
        self.assertIsNotNone(self.next_window(copy))
        copy.call("share_answer", {"transferId": "t-off", "accepted": True})
        self.assertEqual(sender.result(), {"answer": 1, "ack": 1})

    def test_an_approved_batch_lets_its_other_files_through_once_and_only_from_its_sender(self):
        copy = self.start_receiver("--share-answer-ms", "3000")
        batch = dict(batch="b-1", total=3)
        first = self.offer(1, header("one.txt", 1, transfer="t-0", index=0, **batch), b"1")
        # The notice names the file's place, since accepting it lets the rest of the batch through.
        offer = offer_of(self.next_window(copy))
        self.assertEqual((offer["batchIndex"], offer["batchTotal"]), (0, 3))
        copy.call("share_answer", {"transferId": "t-0", "accepted": True})
        self.assertEqual(first.result(), {"answer": 1, "ack": 1})
        # The next file of the batch from the same address needs no notice.
        self.assertEqual(self.offer(1, header("two.txt", 1, transfer="t-1", index=1, **batch), b"2").result(),
                         {"answer": 1, "ack": 1})
        self.assertEqual(len(self.windows(copy)), 1)
        # The same batch id from another address, and an index used already, ask again.
        other = self.offer(2, header("three.txt", 1, transfer="t-2", index=2, **batch), b"3")
        self.assertIsNotNone(self.next_window(copy, after=1))
        copy.call("share_answer", {"transferId": "t-2", "accepted": False})
        self.assertEqual(other.result(), {"answer": 0})
        again = self.offer(1, header("two.txt", 1, transfer="t-3", index=1, **batch), b"2")
        self.assertIsNotNone(self.next_window(copy, after=2))
        copy.call("share_answer", {"transferId": "t-3", "accepted": False})
        self.assertEqual(again.result(), {"answer": 0})
        # A different batch size is not the approved batch either.
        resized = self.offer(1, header("four.txt", 1, transfer="t-4", index=2, batch="b-1", total=4), b"4")
        self.assertIsNotNone(self.next_window(copy, after=3))
        copy.call("share_answer", {"transferId": "t-4", "accepted": False})
        self.assertEqual(resized.result(), {"answer": 0})
        self.assertEqual(sorted(p.name for p in self.folder().iterdir()), ["one.txt", "two.txt"])

    def test_a_flood_of_connections_leaves_one_notice_per_sender_and_the_service_answering(self):
        # The notice stays up for the whole flood, so any second one would be a second at once.
        copy = self.start_receiver("--share-answer-ms", "60000")
        counts = WirePeer(self.net, 1, "flood", host=COPY, port=self.port, count=1000,
                          header=header("flood.txt", 1)).result()
        self.assertEqual(counts["connected"], 1000, counts)
        self.assertLessEqual(counts["waiting"], 1, counts)
        flood_windows = self.windows(copy)
        self.assertLessEqual(len(flood_windows), 1)
        for window in flood_windows:
            copy.call("share_answer", {"transferId": offer_of(window)["transferId"], "accepted": False})
        later = self.offer(2, header("after.txt", 2, transfer="t-after"), b"ok")
        window = copy.next_line(lambda l: "window" in l and offer_of(l)["transferId"] == "t-after", 10)
        self.assertIsNotNone(window)
        copy.call("share_answer", {"transferId": "t-after", "accepted": True})
        self.assertEqual(later.result(), {"answer": 1, "ack": 1})
        self.assertEqual((self.folder() / "after.txt").read_bytes(), b"ok")


    def test_each_offer_goes_to_the_receive_folder_the_settings_name_at_its_time(self):
        copy = self.start_receiver()
        chosen = self.root / "chosen"
        steps = [
            (None, self.folder()),
            ([("set_output_directory", {"kind": "files", "path": str(chosen)}),
              ("set_file_output_mode", {"mode": "custom"})], chosen),
            ([("set_file_output_mode", {"mode": "alongside"})], self.folder()),
            ("remove", self.folder()),  # a folder removed between two offers is made again
        ]
        for i, (change, expected) in enumerate(steps):
            with self.subTest(step=i):
                if change == "remove":
                    for path in self.folder().iterdir():
                        path.unlink()
                    self.folder().rmdir()
                elif change:
                    for command, args in change:
                        self.assertIn("reply", copy.call(command, args))
                sender = self.offer(1, header(f"step{i}.txt", 2, transfer=f"t-{i}"), b"ok")
                self.assertIsNotNone(self.next_window(copy, after=i))
                copy.call("share_answer", {"transferId": f"t-{i}", "accepted": True})
                self.assertEqual(sender.result(), {"answer": 1, "ack": 1})
                self.assertEqual((expected / f"step{i}.txt").read_bytes(), b"ok")

    def test_one_host_holding_connections_cannot_keep_another_hosts_offer_out(self):
        # The preamble deadline lies far beyond this test: only the cap per address lets the offer in.
        copy = self.start_receiver("--share-preamble-ms", "600000")
        holder = WirePeer(self.net, 1, "hold", host=COPY, port=self.port, idle=8, trickle=8, seconds=120,
                          stop_on_input=True)
        self.assertEqual(holder.wait_line("open"), {"open": 16})
        sender = self.offer(2, header("honest.txt", 2, transfer="t-honest"), b"ok")
        window = copy.next_line(lambda l: "window" in l, 10)
        self.assertIsNotNone(window)
        self.assertEqual(offer_of(window)["transferId"], "t-honest")
        copy.call("share_answer", {"transferId": "t-honest", "accepted": True})
        self.assertEqual(sender.result(), {"answer": 1, "ack": 1})
        self.assertEqual((self.folder() / "honest.txt").read_bytes(), b"ok")
        held = holder.result()
        # A few of the holder's connections are still kept (waiting for their preambles), the
        # rest were closed at once, and none was answered.
        self.assertEqual(held["answered"], 0, held)
        self.assertEqual(held["closed"] + held["open"], 16, held)
        self.assertTrue(1 <= held["open"] <= 4, held)

    def test_a_preamble_that_idles_or_trickles_is_closed_at_its_deadline(self):
        copy = self.start_receiver("--share-preamble-ms", "1500")
        # A byte every 0.2 s never lets a read time out; only the deadline for the whole ends it.
        held = WirePeer(self.net, 1, "hold", host=COPY, port=self.port, idle=2, trickle=2, every=0.2,
                        seconds=30).result(timeout=60)
        self.assertEqual(held, {"closed": 4, "answered": 0, "open": 0})
        line = "Kelto share transfer failed: Resource temporarily unavailable (os error 11)"
        deadline = time.monotonic() + 5
        while copy.stderr.count(line) < 4 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(copy.stderr.count(line), 4, copy.stderr)
        self.assertEqual(self.windows(copy), [])
        # Their places are free again for the same address.
        sender = self.offer(1, header("after.txt", 2, transfer="t-after"), b"ok")
        self.assertIsNotNone(copy.next_line(lambda l: "window" in l, 10))
        copy.call("share_answer", {"transferId": "t-after", "accepted": True})
        self.assertEqual(sender.result(), {"answer": 1, "ack": 1})


class Sending(ShareNetTestCase):
    namespace_count = 2

    def receiver(self, answer, ack=1, seconds=20, port=5000, beacon_id="wire-receiver", reject_index=None):
        self.copies[0].call("share_refresh")  # the service is up once the harness answers
        peer = WirePeer(self.net, 1, "receive", port=port, answer=answer, ack=ack, beacon_to=COPY,
                        beacon_id=beacon_id, seconds=seconds, reject_index=reject_index)
        peer.wait_line("listening")
        return peer

    def peer_id(self, copy, beacon_id):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            peers = copy.call("share_refresh")["reply"]
            if any(p["id"] == beacon_id for p in peers):
                return beacon_id
        self.fail("the wire receiver was not listed")

    def files(self, *contents):
        paths = []
        for i, content in enumerate(contents):
            path = self.root / f"file{i}.txt"
            path.write_bytes(content)
            paths.append(str(path))
        return paths

    def test_a_batch_goes_with_the_exact_header_bytes(self):
        copy = self.start_copy(0, "alpha")
        receiver = self.receiver(answer=1)
        peer = self.peer_id(copy, "wire-receiver")
        paths = self.files(b"", b"x" * 65536, b"y" * 65537)
        reply = copy.call("share_send", {"peerId": peer, "paths": paths}, timeout=60)
        self.assertEqual(reply, {"reply": [{"name": f"file{i}.txt", "size": size, "peer": "wire receiver"}
                                           for i, size in enumerate([0, 65536, 65537])]})
        got = receiver.result()
        self.assertEqual(len(got), 3)
        batch_ids = {entry["header"]["batchId"] for entry in got}
        self.assertEqual(len(batch_ids), 1)
        self.assertEqual(len({entry["header"]["transferId"] for entry in got}), 3)
        for i, entry in enumerate(got):
            h = entry["header"]
            expected = (f'{{"fileName":"file{i}.txt","size":{[0, 65536, 65537][i]},"peerName":"alpha",'
                        f'"transferId":"{h["transferId"]}","batchId":"{h["batchId"]}",'
                        f'"batchIndex":{i},"batchTotal":3}}').encode()
            self.assertEqual(bytes.fromhex(entry["raw"]), b"KLTX" + struct.pack(">I", len(expected)) + expected)
            self.assertRegex(h["transferId"], r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
        self.assertEqual(got[2]["content"], "y" * 65537)
        received = [e for e in copy.events("share://transfer") if e["state"] == "received"]
        self.assertEqual([(e["fileName"], e["peerName"], e["sent"], e["total"], e["path"]) for e in received],
                         [("file0.txt", "wire receiver", 0, 0, None), ("file1.txt", "wire receiver", 65536, 65536, None),
                          ("file2.txt", "wire receiver", 65537, 65537, None)])

    def test_a_peer_that_takes_one_connection_at_a_time_gets_small_files_whole_and_in_order(self):
        copy = self.start_copy(0, "alpha")
        receiver = self.receiver(answer=1)
        peer = self.peer_id(copy, "wire-receiver")
        contents = [bytes([65 + i]) * (i * 1000) for i in range(12)]
        paths = self.files(*contents)
        reply = copy.call("share_send", {"peerId": peer, "paths": paths}, timeout=60)
        self.assertEqual([(r["name"], r["size"]) for r in reply["reply"]],
                         [(f"file{i}.txt", len(c)) for i, c in enumerate(contents)])
        got = receiver.result()
        self.assertEqual([(e["header"]["batchIndex"], e["content"]) for e in got],
                         [(i, c.decode()) for i, c in enumerate(contents)])
        received = [e["fileName"] for e in copy.events("share://transfer") if e["state"] == "received"]
        self.assertEqual(received, [f"file{i}.txt" for i in range(12)])

    def test_a_batch_ends_with_its_first_rejected_file_and_reports_the_ones_before_in_order(self):
        copy = self.start_copy(0, "alpha")
        receiver = self.receiver(answer=1, reject_index=5)
        peer = self.peer_id(copy, "wire-receiver")
        paths = self.files(*[b"x" * 100 for _ in range(12)])
        self.assertEqual(copy.call("share_send", {"peerId": peer, "paths": paths}, timeout=60),
                         {"error": "share-rejected", "code": "share-rejected"})
        self.assertEqual([e["header"]["batchIndex"] for e in receiver.result()], list(range(6)))
        received = [e["fileName"] for e in copy.events("share://transfer") if e["state"] == "received"]
        self.assertEqual(received, [f"file{i}.txt" for i in range(5)])

    def test_refusals_and_silence_give_their_codes(self):
        copy = self.start_copy(0, "alpha", "--share-sender-answer-ms", "1500")
        paths = self.files(b"abc", b"def")
        cases = [
            (dict(answer=0), "share-declined"),
            (dict(answer=1, ack=0), "share-rejected"),
            (dict(answer=None, seconds=60), "share-timeout"),
        ]
        for i, (behaviour, code) in enumerate(cases):
            with self.subTest(code=code):
                receiver = self.receiver(port=5000 + i, beacon_id=f"wire-{i}", **behaviour)
                peer = self.peer_id(copy, f"wire-{i}")
                self.assertEqual(copy.call("share_send", {"peerId": peer, "paths": paths}, timeout=60),
                                 {"error": code, "code": code})
                got = receiver.result()
                # The batch stops at its first failed file.
                self.assertEqual(len(got), 1)
        WirePeer(self.net, 1, "listen", seconds=0.5,
                 send=[['{"id":"nobody","name":"gone","platform":"test","port":5999,"reply":true}', COPY]]).result()
        peer = self.peer_id(copy, "nobody")
        for args, code in [({"peerId": peer, "paths": paths}, "share-unreachable"),
                           ({"peerId": peer, "paths": []}, "share-no-files"),
                           ({"peerId": "Nobody", "paths": paths}, "share-peer-gone")]:
            self.assertEqual(copy.call("share_send", args), {"error": code, "code": code})
        # A system error has no code: its answer reads as it always did.
        self.assertEqual(copy.call("share_send", {"peerId": peer, "paths": [str(self.root / "missing")]}),
                         {"error": "No such file or directory (os error 2)"})


class TwoCopies(ShareNetTestCase):
    namespace_count = 2

    def test_a_batch_between_copies_shows_one_notice(self):
        receiver = self.start_copy(0, "alpha")
        sender = self.start_copy(1, "beta", home=self.home_of("beta"))
        found = sender.next_line(lambda l: l.get("event") == "share://peers" and l["payload"], 5)
        self.assertIsNotNone(found)
        peer = found["payload"][0]["id"]
        paths = []
        for i in range(3):
            path = self.root / f"part{i}.bin"
            path.write_bytes(os.urandom(200000 * (i + 1)))
            paths.append(path)
        sender.send("share_send", {"peerId": peer, "paths": [str(p) for p in paths]})
        window = receiver.next_line(lambda l: "window" in l, 10)
        self.assertIsNotNone(window)
        receiver.call("share_answer", {"transferId": offer_of(window)["transferId"], "accepted": True})
        reply = sender.next_line(lambda l: "reply" in l or "error" in l, 30)
        self.assertEqual([r["name"] for r in reply["reply"]], ["part0.bin", "part1.bin", "part2.bin"])
        self.assertEqual(len([l for l in receiver.seen if "window" in l]), 1)
        folder = self.home / "Downloads" / "Kelto"
        for path in paths:
            self.assertEqual((folder / path.name).read_bytes(), path.read_bytes())

    def start_pair(self, *receiver_options):
        receiver = self.start_copy(0, "alpha", *receiver_options)
        sender = self.start_copy(1, "beta", home=self.home_of("beta"))
        found = sender.next_line(lambda l: l.get("event") == "share://peers" and l["payload"], 5)
        self.assertIsNotNone(found)
        return receiver, sender, found["payload"][0]["id"]

    def transfer_port(self, sender):
        address = next(p["address"] for p in sender.call("share_refresh")["reply"] if p["address"].startswith(COPY + ":"))
        return int(address.split(":")[1])

    def small_files(self, folder, count, prefix="f"):
        folder.mkdir(parents=True)
        paths = []
        for i in range(count):
            path = folder / f"{prefix}{i:04}.bin"
            path.write_bytes(os.urandom(4096))
            paths.append(path)
        return paths

    def test_files_of_one_name_are_numbered_in_the_order_of_the_batch(self):
        receiver, sender, peer = self.start_pair()
        paths = []
        for i in range(6):
            path = self.root / f"from{i}" / "same.txt"
            path.parent.mkdir()
            path.write_bytes(f"copy {i}".encode())
            paths.append(path)
        sender.send("share_send", {"peerId": peer, "paths": [str(p) for p in paths]})
        window = receiver.next_line(lambda l: "window" in l, 10)
        receiver.call("share_answer", {"transferId": offer_of(window)["transferId"], "accepted": True})
        reply = sender.next_line(lambda l: "reply" in l or "error" in l, 30)
        self.assertEqual([r["name"] for r in reply["reply"]], ["same.txt"] * 6)
        folder = self.home / "Downloads" / "Kelto"
        names = ["same.txt"] + [f"same {n}.txt" for n in range(2, 7)]
        self.assertEqual([(folder / name).read_text() for name in names], [f"copy {i}" for i in range(6)])

    def test_offers_the_cap_for_the_address_closes_unread_are_made_again_and_the_batch_arrives_whole(self):
        # Two idle connections from the sender's own address leave the batch two places of the
        # four; the deadline for their preambles lies beyond the test.
        receiver, sender, peer = self.start_pair("--share-preamble-ms", "600000")
        holder = WirePeer(self.net, 1, "hold", host=COPY, port=self.transfer_port(sender), idle=2, trickle=0,
                          seconds=120, stop_on_input=True)
        self.assertEqual(holder.wait_line("open"), {"open": 2})
        paths = self.small_files(self.root / "many", 300)
        sender.send("share_send", {"peerId": peer, "paths": [str(p) for p in paths]})
        window = receiver.next_line(lambda l: "window" in l, 10)
        receiver.call("share_answer", {"transferId": offer_of(window)["transferId"], "accepted": True})
        reply = sender.next_line(lambda l: "reply" in l or "error" in l, 120)
        self.assertEqual([r["name"] for r in reply["reply"]], [p.name for p in paths])
        folder = self.home / "Downloads" / "Kelto"
        for path in paths:
            self.assertEqual((folder / path.name).read_bytes(), path.read_bytes(), path.name)
        self.assertEqual(holder.result(), {"closed": 0, "answered": 0, "open": 2})

    def test_two_thousand_small_files_arrive_whole_after_one_notice(self):
        receiver = self.start_copy(0, "alpha")
        sender = self.start_copy(1, "beta", home=self.home_of("beta"))
        found = sender.next_line(lambda l: l.get("event") == "share://peers" and l["payload"], 5)
        self.assertIsNotNone(found)
        source = self.root / "many"
        source.mkdir()
        paths = []
        for i in range(2000):
            # Mostly 4 KiB, with sizes on both sides of one chunk and empty files among them.
            size = {0: 65537, 1: 65536, 2: 0, 3: 1}.get(i % 100, 4096)
            path = source / f"small {i:04}.bin"
            path.write_bytes(os.urandom(size))
            paths.append(path)
        sender.send("share_send", {"peerId": found["payload"][0]["id"], "paths": [str(p) for p in paths]})
        window = receiver.next_line(lambda l: "window" in l, 10)
        self.assertIsNotNone(window)
        receiver.call("share_answer", {"transferId": offer_of(window)["transferId"], "accepted": True})
        reply = sender.next_line(lambda l: "reply" in l or "error" in l, 600)
        self.assertIn("reply", reply)
        self.assertEqual([(r["name"], r["size"]) for r in reply["reply"]],
                         [(p.name, p.stat().st_size) for p in paths])
        folder = self.home / "Downloads" / "Kelto"
        self.assertEqual(sorted(p.name for p in folder.iterdir()), [p.name for p in paths])
        for path in paths:
            self.assertEqual((folder / path.name).read_bytes(), path.read_bytes(), path.name)
        self.assertEqual(len([l for l in receiver.seen if "window" in l]), 1)
        self.assertFalse([line for line in receiver.stderr if "failed" in line], receiver.stderr[-5:])


if __name__ == "__main__":
    unittest.main()
