#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<name>/.

Every file is made here from scratch: settings files, light-source files,
tiny BMP pictures of every depth and compression the reader takes, tiny
wave files, and chromulet-wallpaper's history files. Run it again after changing it; it replaces the corpora."""

import math
import os
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write_corpus(name, files):
    folder = os.path.join(CORPUS, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for file_name, content in files.items():
        if isinstance(content, str):
            content = content.encode("latin-1")
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(content)


# --- settings files ("Chromulet.dat") -------------------------------------

SETTINGS = {
    "defaults": " 15 20  2  7  1  1  1",
    "lines": "5\n10\n3\n2\n1\n0\n1\n",
    "two-values": "12 30",
    "empty": "",
    "hex-forms": "$0F x14 X2 0x7 0X1 $ff 0xFFFFFFFF",
    "signs": "+15 -1 300 -2147483648 2147483647 -0 +0",
    "overflow": "15 20 2 2147483648 -2147483649 1 1",
    "invalid": "15 2x0 2 7 1a 1 $g",
    "long-run": "1" * 40 + " 20 2 7 1 1 1",
    "ctrl-z": " 15 20\x1a  2  7  1  1  1",
    "control-codes": "\x01 15\x1f20\t2\r\n7\x0b1\x0c1\x001",
    "wide-values": " 15 20  2 120 596  1  1",
    "high-bytes": "15 \xff\xfe 2 7 1 1 1",
    # a value across the reader's 4 KiB buffer
    "buffer-boundary": " " * 4093 + "123456 20 2 7 1 1 1",
}

# --- light-source files ----------------------------------------------------

SOURCES = {
    "one": "-0.001 10 20 200 0 100\n",
    "comments": "# light sources: falloff x y red green blue\n\n  # indented comment\n"
                "-1e-3 1 2 3 4 5\n\t-0x1.8p-10\t-5\t7\t255\t0\t254\r\n",
    "edges": "-0 -2147483648 2147483647 0 255 0\n0 0 0 255 255 255\n"
             "-1.7976931348623157e308 3 3 1 1 1\n-4.9e-324 2 2 9 9 9\n",
    "signs": "-2.5e-5 +4 -4 +255 +0 0\n",
    "bad-field": "-0.1 1 2 3 4\n",
    "positive": "0.5 1 1 1 1 1\n",
    "not-finite": "-inf 1 1 1 1 1\nnan 1 1 1 1 1\n",
    "range": "-0.1 1 1 256 0 0\n-0.1 2147483648 0 0 0 0\n",
    "no-newline": "-0.25 5 3 100 150 200",
    "many": "".join("-%r %d %d %d %d %d\n" % (10.0 ** (n - 1) / (16 * 16 + 12 * 12), n % 11, n % 7,
                                          (n * 37) % 255, (n * 91) % 255, (n * 53) % 255)
                    for n in range(1, 51)),
    "too-many": "-0.01 1 1 1 1 1\n" * 51,
}

# --- BMP pictures ----------------------------------------------------------

WIDTH, HEIGHT = 5, 3


def palette(count):
    return [((i * 67) % 256, (i * 151) % 256, (i * 29 + 40) % 256) for i in range(count)]


def pack_palette(colours, entry=4):
    out = b""
    for r, g, b in colours:
        out += bytes([b, g, r]) + (b"\0" if entry == 4 else b"")
    return out


def row_bytes(values, bpp):
    """One row of pixel values (indices or packed pixels), padded to 4 bytes."""
    out = bytearray()
    if bpp < 8:
        per_byte = 8 // bpp
        for i in range(0, len(values), per_byte):
            byte = 0
            for j, v in enumerate(values[i:i + per_byte]):
                byte |= v << (8 - bpp * (j + 1))
            out.append(byte)
    else:
        for v in values:
            out += v.to_bytes(bpp // 8, "little")
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def info_header(size, width, height, bpp, compression, image_size, colours_used, extra=b""):
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bpp, compression, image_size,
                         2835, 2835, colours_used, 0)
    return header + extra + b"\0" * (size - 40 - len(extra))


def bmp_file(dib, table, pixels):
    offset = 14 + len(dib) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + dib + table + pixels


def uncompressed(bpp, header_size=40, top_down=False, masks=None, colours=None):
    colours = colours if colours is not None else (palette(1 << bpp) if bpp <= 8 else [])
    rows = []
    for y in range(HEIGHT):
        values = []
        for x in range(WIDTH):
            if bpp <= 8:
                values.append((x + y * WIDTH) % len(colours))
            elif bpp == 24:
                values.append(((x * 50) << 16) | ((y * 80) << 8) | (x * y * 20))
            else:
                values.append((x * 0x1234567 + y * 0x89ABCD) & ((1 << bpp) - 1))
        rows.append(row_bytes(values, bpp))
    pixels = b"".join(rows)
    compression = 3 if masks else 0
    extra = struct.pack("<III", *masks) if masks and header_size > 40 else b""
    table = struct.pack("<III", *masks) if masks and header_size == 40 else b""
    table += pack_palette(colours)
    dib = info_header(header_size, WIDTH, -HEIGHT if top_down else HEIGHT, bpp, compression,
                      len(pixels), len(colours) if bpp <= 8 else 0, extra)
    return bmp_file(dib, table, pixels)


def core_header(bpp):
    colours = palette(1 << bpp) if bpp <= 8 else []
    rows = b"".join(row_bytes([(x + y) % max(len(colours), 1) if bpp <= 8 else x * 0x10203 + y
                               for x in range(WIDTH)], bpp) for y in range(HEIGHT))
    dib = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, bpp)
    return bmp_file(dib, pack_palette(colours, entry=3), rows)


def run_length(bpp):
    colours = palette(16 if bpp == 4 else 256)
    if bpp == 8:
        data = bytes([3, 7, 0, 3, 1, 2, 9, 0,       # run of 3, literal of 3 (padded)
                      0, 0,                         # end of line
                      0, 2, 1, 1,                   # move right 1, up 1
                      2, 200, 0, 0,
                      5, 17,
                      0, 1])                        # end of bitmap
    else:
        data = bytes([4, 0x12, 0, 3, 0x34, 0x50,    # run of 4, literal of 3 (padded)
                      0, 0,
                      0, 2, 2, 0,
                      3, 0xAB, 0, 0,
                      5, 0xCD,
                      0, 1])
    dib = info_header(40, WIDTH, HEIGHT, bpp, 1 if bpp == 8 else 2, len(data), len(colours))
    return bmp_file(dib, pack_palette(colours), data)


PICTURES = {
    "1bit.bmp": uncompressed(1),
    "4bit.bmp": uncompressed(4),
    "8bit.bmp": uncompressed(8),
    "8bit-short-palette.bmp": uncompressed(8, colours=palette(5)),
    "16bit-555.bmp": uncompressed(16),
    "16bit-565-bitfields.bmp": uncompressed(16, masks=(0xF800, 0x07E0, 0x001F)),
    "24bit.bmp": uncompressed(24),
    "24bit-top-down.bmp": uncompressed(24, top_down=True),
    "32bit.bmp": uncompressed(32),
    "32bit-bitfields-v4.bmp": uncompressed(32, header_size=108, masks=(0x3FF00000, 0x000FFC00, 0x000003FF)),
    "24bit-v5.bmp": uncompressed(24, header_size=124),
    "8bit-v5.bmp": uncompressed(8, header_size=124, colours=palette(20)),
    "core-8bit.bmp": core_header(8),
    "core-24bit.bmp": core_header(24),
    "rle8.bmp": run_length(8),
    "rle4.bmp": run_length(4),
}

# --- wave files ------------------------------------------------------------

RATE = 8000


def chunk(code, body):
    return code + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wave(fmt, data, extra_chunks=b""):
    body = b"WAVE" + chunk(b"fmt ", fmt) + extra_chunks + chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def pcm_fmt(tag, channels, bits, rate=RATE, extra=None):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    return fmt if extra is None else fmt + struct.pack("<H", len(extra)) + extra


def samples(count, bits, channels):
    out = bytearray()
    for i in range(count):
        for c in range(channels):
            v = math.sin(i * (0.3 + 0.2 * c))
            if bits == 8:
                out.append(int(128 + 100 * v))
            elif bits == 16:
                out += struct.pack("<h", int(20000 * v))
            elif bits == 24:
                out += struct.pack("<i", int(2000000 * v))[:3]
            else:
                out += struct.pack("<f", 0.6 * v)
    return bytes(out)


def ima_adpcm(channels):
    block = 36 * channels
    per_block = (block - 4 * channels) * 8 // (4 * channels) + 1
    fmt = struct.pack("<HHIIHH", 0x11, channels, RATE, RATE * block // per_block, block, 4)
    fmt += struct.pack("<HH", 2, per_block)
    data = b""
    for _ in range(2):
        for c in range(channels):
            data += struct.pack("<hBB", 100 * c, 20, 0)
        data += bytes((i * 37) % 256 for i in range(block - 4 * channels))
    fact = chunk(b"fact", struct.pack("<I", 2 * per_block))
    return wave(fmt, data, fact)


def ms_adpcm(channels):
    coefficients = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
    block = 32 * channels
    per_block = (block - 7 * channels) * 2 // channels + 2
    extra = struct.pack("<HH", per_block, len(coefficients))
    extra += b"".join(struct.pack("<hh", a, b) for a, b in coefficients)
    fmt = struct.pack("<HHIIHH", 2, channels, RATE, RATE * block // per_block, block, 4)
    fmt += struct.pack("<H", len(extra)) + extra
    header = bytes([1] * channels) + struct.pack("<" + "h" * channels, *([16] * channels))
    header += struct.pack("<" + "h" * channels, *([5] * channels))
    header += struct.pack("<" + "h" * channels, *([-5] * channels))
    data = (header + bytes((i * 91) % 256 for i in range(block - len(header)))) * 2
    return wave(fmt, data, chunk(b"fact", struct.pack("<I", 2 * per_block)))


def extensible(channels, bits):
    guid_pcm = struct.pack("<IHH", 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    extra = struct.pack("<HI", bits, 3 if channels == 2 else 4) + guid_pcm
    return wave(pcm_fmt(0xFFFE, channels, bits, extra=extra), samples(40, bits, channels))


def law(tag):
    fmt = struct.pack("<HHIIHH", tag, 1, RATE, RATE, 1, 8)
    return wave(fmt, bytes((i * 13) % 256 for i in range(60)))


SOUNDS = {
    "8bit-mono.wav": wave(pcm_fmt(1, 1, 8), samples(64, 8, 1)),
    "8bit-stereo.wav": wave(pcm_fmt(1, 2, 8), samples(64, 8, 2)),
    "16bit-mono.wav": wave(pcm_fmt(1, 1, 16), samples(64, 16, 1)),
    "16bit-stereo.wav": wave(pcm_fmt(1, 2, 16, rate=44100), samples(64, 16, 2),
                             chunk(b"LIST", b"INFOINAM" + struct.pack("<I", 4) + b"bell")),
    "24bit-mono.wav": wave(pcm_fmt(1, 1, 24), samples(30, 24, 1)),
    "float-stereo.wav": wave(pcm_fmt(3, 2, 32), samples(30, 32, 2)),
    "extensible.wav": extensible(2, 16),
    "mulaw.wav": law(7),
    "alaw.wav": law(6),
    "ima-adpcm.wav": ima_adpcm(1),
    "ms-adpcm-stereo.wav": ms_adpcm(2),
    "truncated.wav": wave(pcm_fmt(1, 2, 16), samples(64, 16, 2))[:90],
}

# --- chromulet-wallpaper's history files -----------------------------------
# The harness's first byte chooses: 0 the file as it is, 1 each line sealed
# with its check by the harness, 2 the makings of one entry.


def history_line(body):
    return "%s %08x\n" % (body, zlib.crc32(body.encode("latin-1")))


ONE = "v1 15 20 2 - DP-1 1920x1080 17761042311384069631"
TWO = "v1 15 20 2 - HDMI-A-1 2560x1440 5 eDP-1 1366x768 6"
SPAN = "v1 3 9 255 3840x1080 DP-1 1920x1080 42 HDMI%20A 1920x1080 42"
ODD = "v1 0 0 0 - % 1x1 0 100%25%0A%FF%80 -5x16384 18446744073709551615"

HISTORY = {
    "intact": "\x00" + "".join(history_line(b) for b in (ONE, TWO, SPAN, ODD)),
    "damaged": "\x00" + history_line(ONE) + "garbage\n" + history_line(TWO)[:20] + history_line(SPAN)
               + history_line(ODD).replace("0", "1", 1) + history_line(ONE)[:-1],
    "nul-tail": "\x00" + history_line(TWO) + "\x00" * 64,
    "sealed": "\x01" + "\n".join((ONE, TWO, SPAN, ODD, "v1 015 20 2 - DP%2d1 1x1 1", "v1 1 2 3 - %41 1x1 1")),
    "entry": "\x02" + "\x0f\x14\x02\x01\x00\x0f\x00\x00\x38\x04\x00\x00" + "DP 1%\n\xff" * 3,
}

if __name__ == "__main__":
    write_corpus("settings", SETTINGS)
    write_corpus("sources", SOURCES)
    write_corpus("start_picture", PICTURES)
    write_corpus("sound", SOUNDS)
    write_corpus("history", HISTORY)
