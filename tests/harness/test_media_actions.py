import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kelto_harness import BUILD, HomeTestCase  # noqa: E402

FFMPEG = shutil.which("ffmpeg")
LAME = shutil.which("lame")


def make_clip(path, *args):
    subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-y", *args, str(path)], check=True, timeout=120)


def picture_and_tone(video_codec, audio_codec):
    return ["-f", "lavfi", "-i", "testsrc=size=161x121:rate=10:duration=1", "-f", "lavfi",
            "-i", "sine=frequency=440:duration=1", "-ac", "2", "-c:v", video_codec, "-c:a", audio_codec, "-shortest"]


def probe(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", str(path)],
                          capture_output=True, text=True, check=True, timeout=60)
    return json.loads(done.stdout)


def streams(probed, kind):
    return [s for s in probed["streams"] if s["codec_type"] == kind]


class MediaActions(HomeTestCase):
    def setUp(self):
        super().setUp()
        self.media = self.root / "media"
        self.media.mkdir()
        self.webm = self.media / "clip.webm"
        self.wav = self.media / "voice.wav"
        make_clip(self.webm, *picture_and_tone("libvpx", "libopus"))
        make_clip(self.wav, "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2", "-c:a", "pcm_s16le")

    def act(self, action, paths, target=None, wrap=None):
        """Runs one request headless; returns (outputs, None) or (None, error)."""
        request, report = self.root / "request.json", self.root / "report.json"
        request.write_text(json.dumps({"action": action, "paths": [str(p) for p in paths], "target": target,
                                       "outputDir": None, "report": str(report)}))
        command = [str(BUILD / "kelto"), "--headless-action", str(request)]
        done = subprocess.run(wrap(command) if wrap else command, capture_output=True, text=True, env=self.env,
                              timeout=300)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        result = json.loads(report.read_text())
        if result["ok"]:
            self.assertEqual(result["outcome"]["message"], "outcomeSaved")
            return [Path(p) for p in result["outcome"]["outputs"]], None
        return None, result["error"]

    def test_conversions(self):
        outputs, _ = self.act("convert", [self.webm], "MP4")
        self.assertEqual(outputs, [self.media / "clip.mp4"])
        probed = probe(outputs[0])
        video, audio = streams(probed, "video"), streams(probed, "audio")
        self.assertEqual((video[0]["codec_name"], video[0]["pix_fmt"]), ("h264", "yuv420p"))
        self.assertEqual((video[0]["width"], video[0]["height"]), (160, 120))
        self.assertEqual(audio[0]["codec_name"], "aac")

        self.assertEqual(self.act("convert", [self.webm], "mkv"), (None, "Unsupported media format: mkv"))
        self.assertEqual(self.act("convert", [self.webm]), (None, "No target format selected."))

        outputs, _ = self.act("convert", [self.wav], "mp3")
        self.assertEqual(outputs, [self.media / "voice.mp3"])
        self.assertEqual(probe(outputs[0])["streams"][0]["codec_name"], "mp3")

        outputs, _ = self.act("convert", [self.webm], "gif")
        gif = probe(outputs[0])["streams"][0]
        self.assertEqual((gif["codec_name"], gif["width"]), ("gif", 480))
        self.assertLessEqual(outputs[0].stat().st_size, 8_388_608)

    def test_edits(self):
        talk = self.media / "talk.MKV"
        make_clip(talk, *picture_and_tone("libx264", "aac"))
        outputs, _ = self.act("mute", [talk])
        self.assertEqual(outputs, [self.media / "talk (muted).mkv"])
        muted = probe(outputs[0])
        self.assertEqual([s["codec_name"] for s in muted["streams"]], ["h264"])

        outputs, _ = self.act("mono", [self.wav])
        self.assertEqual(outputs, [self.media / "voice (mono).m4a"])
        mono = streams(probe(outputs[0]), "audio")[0]
        self.assertEqual((mono["codec_name"], mono["channels"]), ("aac", 1))

        outputs, _ = self.act("frame", [self.webm])
        self.assertEqual(outputs, [self.media / "clip (frame).png"])
        frame = probe(outputs[0])["streams"][0]
        self.assertEqual((frame["codec_name"], frame["width"], frame["height"]), ("png", 161, 121))

        outputs, _ = self.act("resize720", [self.webm])
        self.assertEqual(outputs, [self.media / "clip (720p).mp4"])
        resized = streams(probe(outputs[0]), "video")[0]
        self.assertEqual((resized["codec_name"], resized["height"], resized["width"] % 2), ("h264", 720, 0))

        outputs, _ = self.act("compress", [self.wav, self.webm])
        self.assertEqual(outputs, [self.media / "voice (compressed).m4a", self.media / "clip (compressed).mp4"])
        self.assertEqual([s["codec_type"] for s in probe(outputs[0])["streams"]], ["audio"])
        small = streams(probe(outputs[1]), "video")[0]
        self.assertEqual((small["codec_name"], small["width"], small["height"]), ("h264", 160, 120))
        self.assertLess(outputs[1].stat().st_size, 1_000_000)

    def test_mute_of_a_video_and_an_image_stops_at_the_image(self):
        image = self.media / "still.png"
        make_clip(image, "-f", "lavfi", "-i", "color=c=red:size=8x8", "-frames:v", "1")
        self.assertEqual(self.act("mute", [self.webm, image]), (None, "Unsupported action: mute"))
        self.assertTrue((self.media / "clip (muted).webm").exists())

    def fake_ffmpeg_without_mp3(self, with_lame):
        bin_dir = self.root / "bin"
        bin_dir.mkdir(exist_ok=True)
        script = bin_dir / "ffmpeg"
        script.write_text('#!/bin/sh\nfor a; do [ "$a" = -encoders ] && { echo " A....D aac  AAC"; exit 0; }; done\n'
                          f'exec {FFMPEG} "$@"\n')
        script.chmod(0o755)
        self.env["PATH"] = f"{bin_dir}:{self.env['PATH']}"

    def test_mp3_goes_through_lame_when_ffmpeg_has_no_mp3_encoder(self):
        self.fake_ffmpeg_without_mp3(True)
        outputs, error = self.act("convert", [self.webm], "mp3")
        self.assertIsNone(error)
        mp3 = probe(outputs[0])["streams"][0]
        self.assertEqual((mp3["codec_name"], mp3["bit_rate"]), ("mp3", "192000"))
        self.assertEqual(list((self.root / "tmp").iterdir()), [])

    def test_mp3_without_lame_says_what_is_missing(self):
        self.fake_ffmpeg_without_mp3(False)
        # LAME lives in /usr/bin, one of the folders the locator searches besides PATH: a private
        # mount namespace hides it from this run alone.
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("hiding LAME needs root and unshare")
        hide = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                f'mount --bind /dev/null {LAME} && exec "$@"', "hide-lame"]
        outputs, error = self.act("convert", [self.webm], "mp3", wrap=lambda command: hide + command)
        self.assertEqual(error, "MP3 export needs an FFmpeg build with libmp3lame, or LAME on your PATH.")
        self.assertFalse((self.media / "clip.mp3").exists())


if __name__ == "__main__":
    import unittest
    unittest.main()
