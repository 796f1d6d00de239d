#!/usr/bin/env python3
"""Writes the program's sound files and its 32 x 32 icon.

Run once by hand after a change; the outputs are kept in the repository:
  resources/资源数据/音效/*.WAV|*.wav   short tones, 16-bit mono PCM
  resources/mervo_icon.png             the program icon (32 x 32, RGBA)
  main/shell/program_icon.cpp          the same PNG bytes, built into the program
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

RATE = 22050

# file name -> list of (frequency in Hz, duration in seconds)
SOUNDS = {
    "启动.WAV": [(523.25, 0.09), (659.25, 0.09), (783.99, 0.14)],
    "删除成功.WAV": [(659.25, 0.10), (440.00, 0.16)],
    "添加成功.WAV": [(587.33, 0.08), (880.00, 0.14)],
    "加载.wav": [(698.46, 0.10)],
    "设置成功.WAV": [(783.99, 0.08), (1046.50, 0.12)],
    "正在升级.wav": [(440.00, 0.08), (554.37, 0.08), (659.25, 0.08), (880.00, 0.12)],
}


def tone_samples(notes):
    samples = []
    for freq, seconds in notes:
        n = int(RATE * seconds)
        fade = max(1, int(RATE * 0.01))
        for i in range(n):
            envelope = min(1.0, i / fade, (n - 1 - i) / fade)
            value = 0.45 * envelope * math.sin(2 * math.pi * freq * i / RATE)
            samples.append(int(value * 32767))
    return samples


def write_wav(path, notes):
    samples = tone_samples(notes)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def icon_pixels():
    """A blue rounded square with a white cross."""
    size = 32
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            # rounded square, radius 6, one pixel margin
            cx = min(max(x, 7), 24)
            cy = min(max(y, 7), 24)
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= 36 and 1 <= x <= 30 and 1 <= y <= 30
            cross = (12 <= x <= 19 and 6 <= y <= 25) or (6 <= x <= 25 and 12 <= y <= 19)
            if not inside:
                row += bytes((0, 0, 0, 0))
            elif cross:
                row += bytes((255, 255, 255, 255))
            else:
                row += bytes((30, 110, 200, 255))
        rows.append(bytes(row))
    return size, rows


def png_bytes():
    size, rows = icon_pixels()
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def write_icon_source(path, data):
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    text = (
        "// The program's 32 x 32 icon (PNG), written by resources/make_resources.py.\n"
        '#include "main/shell/program_icon.h"\n\n'
        "#include <QPixmap>\n\n"
        "namespace {\n"
        "const unsigned char icon_png[] = {\n" + "\n".join(lines) + "\n};\n"
        "}  // namespace\n\n"
        "namespace shell {\n\n"
        "QIcon program_icon() {\n"
        "    QPixmap pixmap;\n"
        "    pixmap.loadFromData(icon_png, sizeof icon_png, \"PNG\");\n"
        "    return QIcon(pixmap);\n"
        "}\n\n"
        "}  // namespace shell\n"
    )
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    sound_dir = os.path.join(HERE, "资源数据", "音效")
    os.makedirs(sound_dir, exist_ok=True)
    for name, notes in SOUNDS.items():
        write_wav(os.path.join(sound_dir, name), notes)
    data = png_bytes()
    with open(os.path.join(HERE, "mervo_icon.png"), "wb") as f:
        f.write(data)
    write_icon_source(os.path.join(ROOT, "main", "shell", "program_icon.cpp"), data)


if __name__ == "__main__":
    main()
