"""Discovery between copies of Kelto, each in a network namespace of the test's own."""
import json
import time
import unittest

from support.share_net import ShareNetTestCase, WirePeer


def ids(peers):
    return [peer["id"] for peer in peers]


class TwoCopies(ShareNetTestCase):
    def test_copies_find_each_other_never_list_themselves_and_forget_a_stopped_peer(self):
        started = time.monotonic()
        alpha = self.start_copy(0, "alpha")
        beta = self.start_copy(1, "beta.local", home=self.home_of("beta"))
        seen_beta = alpha.next_line(lambda l: l.get("event") == "share://peers" and l["payload"], 3.0)
        seen_alpha = beta.next_line(lambda l: l.get("event") == "share://peers" and l["payload"], 3.0)
        self.assertIsNotNone(seen_beta, alpha.seen)
        self.assertIsNotNone(seen_alpha, beta.seen)
        self.assertLess(time.monotonic() - started, 3.5)
        beta_peer, = seen_beta["payload"]
        alpha_peer, = seen_alpha["payload"]
        self.assertEqual(beta_peer["name"], "beta")
        self.assertEqual(beta_peer["platform"], "linux")
        self.assertRegex(beta_peer["address"], r"^10\.77\.0\.2:\d+$")
        self.assertEqual(alpha_peer["name"], "alpha")
        self.assertRegex(alpha_peer["address"], r"^10\.77\.0\.1:\d+$")
        self.assertEqual(list(beta_peer), ["id", "name", "platform", "address"])
        self.assertIn("Kelto share: found beta on 10.77.0.2", alpha.stderr)
        self.assertIn("Kelto share: found alpha on 10.77.0.1", beta.stderr)

        refreshed = alpha.call("share_refresh")["reply"]
        self.assertEqual(ids(refreshed), [beta_peer["id"]])

        beta.stop()
        stopped = time.monotonic()
        gone = alpha.next_line(lambda l: l.get("event") == "share://peers" and not l["payload"], 20)
        self.assertIsNotNone(gone)
        after = time.monotonic() - stopped
        # The last beacon came at most one announcement period (plus a pass) before the stop.
        self.assertGreaterEqual(after, 15 - 2.5)
        self.assertLessEqual(after, 16.5)
        for payload in alpha.events("share://peers"):
            self.assertNotIn(alpha_peer["id"], ids(payload))
        self.assertEqual(alpha.call("share_refresh")["reply"], [])


class WireListener(ShareNetTestCase):
    namespace_count = 2

    def test_a_plain_listener_sees_announcements_and_is_answered_only_when_it_asks(self):
        copy = self.start_copy(0, "alpha")
        time.sleep(0.5)
        asking = json.dumps({"id": "wire-1", "name": "asker", "platform": "test", "port": 4000, "reply": False},
                            separators=(",", ":"))
        replying = json.dumps({"id": "wire-2", "name": "replier", "platform": "test", "port": 4001, "reply": True},
                              separators=(",", ":"))
        got = WirePeer(self.net, 1, "listen", seconds=4.5,
                       send=[[asking, "10.77.0.1"], [replying, "10.77.0.1"]]).result()
        beacons = [(t, source, json.loads(text)) for t, source, text in got]
        announcements = [b for t, s, b in beacons if s == "10.77.0.1" and not b["reply"]]
        answers = [b for t, s, b in beacons if s == "10.77.0.1" and b["reply"]]
        self.assertGreaterEqual(len(announcements), 2)
        first = announcements[0]
        self.assertEqual(list(first), ["id", "name", "platform", "port", "reply"])
        self.assertEqual((first["name"], first["platform"]), ("alpha", "linux"))
        self.assertGreater(first["port"], 0)
        # Exactly one answer, to the beacon that asked for one.
        self.assertEqual(len(answers), 1, beacons)
        self.assertEqual({k: v for k, v in answers[0].items() if k != "reply"},
                         {k: v for k, v in first.items() if k != "reply"})
        peers = copy.call("share_refresh")["reply"]
        self.assertEqual([(p["name"], p["address"]) for p in peers],
                         [("asker", "10.77.0.2:4000"), ("replier", "10.77.0.2:4001")])
        self.assertIn("Kelto share: found asker on 10.77.0.2", copy.stderr)


class PortTaken(ShareNetTestCase):
    namespace_count = 1

    def test_a_taken_beacon_port_leaves_sharing_unavailable(self):
        holder = WirePeer(self.net, 0, "listen", seconds=6)
        holder.wait_line("bound")
        copy = self.start_copy(0, "alpha")
        self.assertEqual(copy.call("share_refresh"), {"reply": []})
        self.assertEqual(copy.call("share_send", {"peerId": "x", "paths": ["/etc/hostname"]}),
                         {"error": "share-peer-gone", "code": "share-peer-gone"})
        self.assertEqual(copy.call("share_answer", {"transferId": "x", "accepted": True}), {"reply": False})
        copy.stop()
        self.assertEqual(copy.stderr, ["Kelto share is unavailable: Address already in use (os error 98)"])
        holder.result()


if __name__ == "__main__":
    unittest.main()
