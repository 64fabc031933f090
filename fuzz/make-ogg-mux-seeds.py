#!/usr/bin/env python3
"""Writes the multiplexed Ogg seeds of the input-file corpus from two of its Vorbis seeds: two
Vorbis streams, Vorbis beside an Ogg FLAC stream, and a Skeleton with two Vorbis streams, each
with pages repeated and damaged copies of pages, as fuzzing found them breaking the decoder. Also
a chain whose middle link has headers and no audio, and a stream with empty pages (no segments)
among its pages."""
import os
import struct

corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "files")


def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


TABLE = crc_table()


def sealed(page):
    page = bytearray(page)
    page[22:26] = b"\0\0\0\0"
    c = 0
    for byte in page:
        c = ((c << 8) & 0xFFFFFFFF) ^ TABLE[((c >> 24) & 0xFF) ^ byte]
    page[22:26] = struct.pack("<I", c)
    return bytes(page)


def pages_of(data):
    pages, offset = [], 0
    while offset < len(data):
        segments = data[offset + 26]
        size = 27 + segments + sum(data[offset + 27:offset + 27 + segments])
        pages.append(data[offset:offset + size])
        offset += size
    return pages


def with_serial(pages, serial):
    return [sealed(p[:14] + struct.pack("<I", serial) + p[18:]) for p in pages]


def page(serial, sequence, packet, flags=0, granule=0):
    lacing = [255] * (len(packet) // 255) + [len(packet) % 255]
    header = b"OggS\0" + bytes([flags]) + struct.pack("<qII", granule, serial, sequence) + b"\0\0\0\0"
    return sealed(header + bytes([len(lacing)]) + bytes(lacing) + packet)


def damaged(p):
    return p[:-1] + bytes([p[-1] ^ 0x5A])


def multiplexed(*streams):
    starts = [[p for p in s if p[5] & 2] for s in streams]
    rests = [[p for p in s if not p[5] & 2] for s in streams]
    out = [p for s in starts for p in s]
    for i in range(max(len(r) for r in rests)):
        out += [r[i] for r in rests if i < len(r)]
    return out


def read(name):
    with open(os.path.join(corpus, name), "rb") as f:
        return pages_of(f.read())


def write(name, pages):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(b"".join(pages))


mono = read("ogg-mono.ogg")
other = with_serial(mono, 0x1234)
flac = [page(0x4321, 0, b"\x7fFLAC\x01\x00\x00\x01fLaC" + bytes(38), flags=2)] + [
    page(0x4321, n, bytes((n * 7 + i) & 0xFF for i in range(300)), flags=4 if n == 3 else 0, granule=n)
    for n in range(1, 4)]
skeleton = [page(0x5678, 0, b"fishead\0\x03\0\0\0" + bytes(52), flags=2), page(0x5678, 1, b"", flags=4)]

two = multiplexed(mono, other)
write("ogg-mux-two-vorbis.ogg", two[:4] + [damaged(two[4]), two[4], two[3], two[5], two[4]])
beside_flac = multiplexed(mono, flac)
write("ogg-mux-vorbis-flac.ogg", beside_flac[:3] + [damaged(beside_flac[3])] + beside_flac[3:] + [beside_flac[2]])
with_skeleton = multiplexed(skeleton, other, mono)
write("ogg-mux-skeleton-two-vorbis.ogg", with_skeleton[:5] + [damaged(with_skeleton[6])] + with_skeleton[5:] + [with_skeleton[5]])

# Three links, the middle one of headers alone: opening it by granules once leaked.
write("ogg-chain-empty-link.ogg", mono + with_serial(mono[:2], 0x2222) + with_serial(mono, 0x3333))


def renumbered(p, sequence):
    return sealed(p[:18] + struct.pack("<I", sequence) + p[22:])


# Pages that carry nothing after the headers, some with a granule and some without.
empties = [sealed(b"OggS\0\0" + struct.pack("<qII", -1 if n % 2 else 0, struct.unpack("<I", mono[0][14:18])[0], 2 + n)
                  + b"\0\0\0\0\0") for n in range(20)]
write("ogg-empty-pages.ogg", mono[:2] + empties + [renumbered(mono[2], 22)])
