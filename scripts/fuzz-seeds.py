#!/usr/bin/env python3
"""Trims the seed files scripts/fuzz copied for one target to their structure.

Camera files run to megabytes of image data, which a fuzzer would only mutate slowly:
ISO media files (CR3, HEIF, videos) keep their boxes with "mdat" emptied, other files
their first 64 KB, gzip files are unpacked. Files of 64 KB or less stay whole: a small
hostile file may do its harm in its image data; so do the video player's seeds that fit
the fuzzer's input length, coded pictures and all. Targets without sample files get a small
generated one. The HEVC target gets the NAL units of each HEIF file as its decoder is
handed them.
    scripts/fuzz-seeds.py <target> <seed folder>
"""
import gzip
import os
import struct
import sys

HEAD = 65536


def iso_boxes(data):
    """The top-level boxes of an ISO media file, or None when it is not one."""
    if len(data) < 12 or data[4:8] != b"ftyp":
        return None
    boxes, at = [], 0
    while at + 8 <= len(data):
        size = struct.unpack(">I", data[at:at + 4])[0]
        header = 8
        if size == 1 and at + 16 <= len(data):
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = len(data) - at
        if size < header:
            break
        boxes.append((data[at + 4:at + 8], data[at:at + size], header))
        at += size
    return boxes


def trimmed(data):
    if len(data) <= HEAD:
        return data
    boxes = iso_boxes(data)
    if boxes is None:
        return data[:HEAD]
    out = b""
    for kind, box, header in boxes:
        out += struct.pack(">I", 8) + b"mdat" if kind == b"mdat" else box[:1 << 18]
    return out


def length_prefixed(units):
    return b"".join(struct.pack(">I", len(unit)) + unit for unit in units)


def configuration_units(data):
    """The NAL units of every "hvcC" array in a HEIF file, in the order they stand."""
    units, at = [], data.find(b"hvcC")
    while at >= 4:
        end = min(len(data), at - 4 + struct.unpack(">I", data[at - 4:at])[0])
        place = at + 4 + 22
        arrays = data[place] if place < end else 0
        place += 1
        for _ in range(arrays):
            if place + 3 > end:
                break
            count = struct.unpack(">H", data[place + 1:place + 3])[0]
            place += 3
            for _ in range(count):
                if place + 2 > end:
                    break
                length = struct.unpack(">H", data[place:place + 2])[0]
                units.append(data[place + 2:min(end, place + 2 + length)])
                place += 2 + length
        at = data.find(b"hvcC", at + 4)
    return units


def media_units(data, most=16):
    """The first units of a HEIF file's media data, where its first item's usually stand."""
    units = []
    for kind, box, header in iso_boxes(data) or []:
        if kind != b"mdat":
            continue
        at = header
        while len(units) < most and at + 4 <= len(box):
            length = struct.unpack(">I", box[at:at + 4])[0]
            if length == 0 or at + 4 + length > len(box):
                break
            units.append(box[at + 4:at + 4 + length])
            at += 4 + length
    return units


def hevc_units_seed(data):
    """A HEIF file's parameter sets and first units, each cut to what its headers need."""
    units = configuration_units(data) + media_units(data)
    return length_prefixed(unit[:1024] for unit in units)


def x3f_seed():
    """A small X3F: header, a property list and a directory naming it."""
    header = bytearray(b"FOVb" + struct.pack("<I", 0x00020002) + bytes(20))
    header += struct.pack("<III", 640, 480, 90) + bytes(64 - 40)
    names = [("CAMMANUF", "SIGMA"), ("CAMMODEL", "SIGMA DP2"), ("ISO", "100")]
    characters, table = b"", b""
    for name, value in names:
        table += struct.pack("<I", len(characters) // 2)
        characters += (name + "\0").encode("utf-16-le")
        table += struct.pack("<I", len(characters) // 2)
        characters += (value + "\0").encode("utf-16-le")
    properties = b"SECp" + struct.pack("<IIIII", 0x00020000, len(names), 0, 0,
                                       len(characters) // 2) + table + characters
    properties_at = len(header)
    directory_at = properties_at + len(properties)
    directory = b"SECd" + struct.pack("<II", 0x00020000, 1)
    directory += struct.pack("<II", properties_at, len(properties)) + b"PROP"
    return bytes(header) + properties + directory + struct.pack("<I", directory_at)


def iptc_seed():
    """IPTC records as a camera or an editor writes them: version, caption, keywords."""
    def record(number, value):
        return b"\x1c\x02" + bytes([number]) + struct.pack(">H", len(value)) + value
    records = record(0, struct.pack(">H", 4)) + record(120, b"A caption")
    return records + b"".join(record(25, word) for word in (b"sea", b"boat", b"harbour"))


# The longest input scripts/fuzz hands a target.
MAX_LEN = 262144


def main():
    target, folder = sys.argv[1], sys.argv[2]
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as file:
            data = file.read()
        os.chmod(path, 0o644)  # copies of read-only samples
        if target == "video_file" and len(data) <= MAX_LEN:
            continue
        if name.endswith(".gz"):
            data = gzip.decompress(data)
            os.remove(path)
            path = path[:-3]
        with open(path, "wb") as file:
            file.write(hevc_units_seed(data) if target == "hevc_item_stream" else trimmed(data))
    if target in ("x3f_directory", "card_file"):
        with open(os.path.join(folder, "generated.x3f"), "wb") as file:
            file.write(x3f_seed())
    if target == "iptc":
        with open(os.path.join(folder, "records.iptc"), "wb") as file:
            file.write(iptc_seed())


if __name__ == "__main__":
    main()
