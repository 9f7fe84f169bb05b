"""The PNG files the tests look into: the size from the header, the pixels through ImageMagick."""
import shutil
import struct
import subprocess

# Debian's ImageMagick 6 under its own name, so that no other program called convert is picked.
CONVERT = shutil.which("convert-im6.q16") or shutil.which("convert")


def size(data):
    """(width, height) from the header of the PNG bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def rgba(data):
    """(width, height, pixels): pixels holds width * height * 4 bytes, red, green, blue, alpha."""
    width, height = size(data)
    done = subprocess.run([CONVERT, "png:-", "-depth", "8", "rgba:-"], input=data, capture_output=True, check=True)
    if len(done.stdout) != width * height * 4:
        raise ValueError(f"{len(done.stdout)} bytes of pixels for {width} x {height}")
    return width, height, done.stdout
