#!/usr/bin/env python3
"""Checks the committed resource files byte by byte.

    python3 tests/resources/check_resources.py <resources dir>

Standard library only, so it runs where Pillow is missing. Prints one line
per file that passes and stops with a non-zero exit status at the first
property that does not hold.
"""

import os
import struct
import sys
import zlib


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def expect(name, actual, wanted):
    require(actual == wanted, f"{name} is {actual!r}, expected {wanted!r}")


def read(directory, name):
    path = os.path.join(directory, name)
    require(os.path.isfile(path), "file is missing")
    with open(path, "rb") as f:
        return f.read()


# --------------------------------------------------------------------------
# JPEG

BASELINE_SOF = 0xC0
OTHER_SOF = {0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}
STANDALONE = {0x01} | set(range(0xD0, 0xD8))


def skip_entropy_data(data, pos):
    """Returns the position of the marker that ends a scan's coded data."""
    while True:
        pos = data.find(b"\xff", pos)
        require(pos >= 0 and pos + 1 < len(data), "scan data runs to the end of the file")
        following = data[pos + 1]
        if following == 0x00 or 0xD0 <= following <= 0xD7:
            pos += 2  # stuffed byte or restart marker: still inside the scan
        elif following == 0xFF:
            pos += 1
        else:
            return pos


def jpeg_segments(data):
    """Yields (marker, payload) up to and including EOI, which must end the file."""
    require(data[:2] == b"\xff\xd8", "does not start with SOI")
    pos = 2
    while True:
        require(pos + 1 < len(data) and data[pos] == 0xFF, f"no marker at offset {pos}")
        while data[pos + 1] == 0xFF:
            pos += 1
        marker = data[pos + 1]
        pos += 2
        if marker == 0xD9:
            require(pos == len(data), f"{len(data) - pos} bytes after EOI")
            yield marker, b""
            return
        if marker in STANDALONE:
            yield marker, b""
            continue
        require(pos + 2 <= len(data), "truncated segment length")
        length = struct.unpack(">H", data[pos:pos + 2])[0]
        payload = data[pos + 2:pos + length]
        require(length >= 2 and len(payload) == length - 2, f"truncated segment {marker:#04x}")
        pos += length
        yield marker, payload
        if marker == 0xDA:
            pos = skip_entropy_data(data, pos)


def check_jfif(payload, dpi):
    require(payload[:5] == b"JFIF\0", "APP0 is not a JFIF header")
    expect("JFIF APP0 length", len(payload) + 2, 16)
    major, minor, units, xd, yd, tw, th = struct.unpack(">BBBHHBB", payload[5:14])
    expect("JFIF version", (major, minor), (1, 1))
    expect("density units (1 = dots per inch)", units, 1)
    expect("density", (xd, yd), (dpi, dpi))
    expect("thumbnail size", (tw, th), (0, 0))


def check_sof0(payload, width, height):
    precision, h, w, count = struct.unpack(">BHHB", payload[:6])
    expect("sample precision", precision, 8)
    expect("picture size", (w, h), (width, height))
    expect("component count", count, 3)
    components = [tuple(payload[6 + 3 * i:9 + 3 * i]) for i in range(count)]
    expect("component ids (YCbCr)", [c[0] for c in components], [1, 2, 3])
    expect("sampling factors (4:2:0)", [c[1] for c in components], [0x22, 0x11, 0x11])


def check_jpeg(data, width, height, dpi):
    segments = list(jpeg_segments(data))
    require(segments[0][0] == 0xE0, "the first segment after SOI is not APP0")
    check_jfif(segments[0][1], dpi)
    frames = 0
    scans = 0
    for marker, payload in segments[1:]:
        require(not 0xE0 <= marker <= 0xEF, f"extra APP{marker - 0xE0} segment")
        require(marker not in OTHER_SOF, f"frame type {marker:#04x} is not baseline")
        if marker == BASELINE_SOF:
            frames += 1
            check_sof0(payload, width, height)
        if marker == 0xDA:
            require(frames == 1, "scan before the frame header")
            scans += 1
    expect("baseline frame headers", frames, 1)
    expect("scans", scans, 1)
    return (f"{width} x {height} baseline JPEG, JFIF 1.01, {dpi} x {dpi} dpi, "
            f"YCbCr 4:2:0, 1 scan, no other APP segment, {len(data)} bytes")


# --------------------------------------------------------------------------
# exit.bmp

BLUE = (0, 0, 255)
EXIT_BOX = (11, 15, 68, 68)  # left, top, right, bottom, inclusive


def parse_bmp8(data):
    """Returns the picture as rows of RGB tuples, top row first."""
    expect("file size", len(data), 7478)
    magic, size, _, _, offset = struct.unpack("<2sIHHI", data[:14])
    expect("signature", magic, b"BM")
    expect("header file size", size, 7478)
    expect("pixel offset", offset, 1078)
    (header_size, width, height, planes, bits, compression, image_size,
     _, _, used, _) = struct.unpack("<IiiHHIIiiII", data[14:54])
    expect("info header size", header_size, 40)
    expect("width, height", (width, height), (80, 80))
    expect("planes, bits per pixel", (planes, bits), (1, 8))
    expect("compression (BI_RGB)", compression, 0)
    expect("image size", image_size, 6400)
    require(used in (0, 256), f"colours used is {used}, expected 0 or 256")
    table = [(data[i + 2], data[i + 1], data[i]) for i in range(54, 1078, 4)]
    require(all(data[i + 3] == 0 for i in range(54, 1078, 4)), "colour table reserved byte not 0")
    rows = [[table[b] for b in data[1078 + 80 * r:1078 + 80 * (r + 1)]] for r in range(80)]
    return rows[::-1]


def enclosed_blue(pixels):
    """Blue pixels that the border cannot reach through blue: holes in the sign."""
    seen = set()
    stack = [(x, y) for y in range(80) for x in range(80)
             if (x in (0, 79) or y in (0, 79)) and pixels[y][x] == BLUE]
    while stack:
        x, y = stack.pop()
        if (x, y) in seen or not (0 <= x < 80 and 0 <= y < 80) or pixels[y][x] != BLUE:
            continue
        seen.add((x, y))
        stack += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    return [(x, y) for y in range(80) for x in range(80)
            if pixels[y][x] == BLUE and (x, y) not in seen]


def is_red(c):
    return c[0] > 2 * max(c[1], c[2])


def is_dark(c):
    return max(c) < 60


def check_exit_bmp(data):
    pixels = parse_bmp8(data)
    colours = {c for row in pixels for c in row}
    expect("distinct colours", len(colours), 31)
    expect("bottom-left pixel (the key colour)", pixels[79][0], BLUE)
    sign = [(x, y) for y in range(80) for x in range(80) if pixels[y][x] != BLUE]
    box = (min(x for x, _ in sign), min(y for _, y in sign),
           max(x for x, _ in sign), max(y for _, y in sign))
    expect("bounding box of the sign (x0, y0, x1, y1)", box, EXIT_BOX)
    holes = enclosed_blue(pixels)
    require(not holes, f"key-blue pixels inside the sign at {holes[:4]}")
    bluish = sorted(c for c in colours if c != BLUE and c[2] > max(c[0], c[1]))
    require(not bluish, f"edge colours blended towards the blue: {bluish[:4]}")
    counts = {}
    for x, y in sign:
        counts[pixels[y][x]] = counts.get(pixels[y][x], 0) + 1
    require(is_red(max(counts, key=counts.get)), "the commonest sign colour is not red")
    require(counts.get((255, 255, 255), 0) >= 60, "too little white for the lettering")
    left_column = [pixels[y][box[0]] for y in range(80) if pixels[y][box[0]] != BLUE]
    bottom_row = [pixels[box[3]][x] for x in range(80) if pixels[box[3]][x] != BLUE]
    require(all(map(is_dark, left_column + bottom_row)), "the shadow is not at the lower left")
    top_row = [pixels[box[1]][x] for x in range(80) if pixels[box[1]][x] != BLUE]
    require(all(map(is_red, top_row)), "the sign's top edge is not red")
    return (f"80 x 80 8-bit BMP, {len(data)} bytes, {len(colours)} colours, "
            f"glyph box x {box[0]}..{box[2]} y {box[1]}..{box[3]}, key blue at bottom left")


# --------------------------------------------------------------------------
# mainicon.ico and mainicon-32.png

SYSTEM_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
RED, BLUE_INDEX = 9, 12


def parse_icon(data):
    """Returns 32 rows (top first) of palette indices, None where transparent."""
    expect("file size", len(data), 22 + 744)
    expect("ICONDIR (reserved, type, count)", struct.unpack("<HHH", data[:6]), (0, 1, 1))
    entry = struct.unpack("<BBBBHHII", data[6:22])
    expect("ICONDIRENTRY", entry, (32, 32, 16, 0, 1, 4, 744, 22))
    info = struct.unpack("<IiiHHIIiiII", data[22:62])
    expect("BITMAPINFOHEADER size, width, height, planes, bits, compression, image size",
           info[:7], (40, 32, 64, 1, 4, 0, 640))
    palette = [(data[i + 2], data[i + 1], data[i]) for i in range(62, 126, 4)]
    expect("palette", palette, SYSTEM_PALETTE)
    require(all(data[i + 3] == 0 for i in range(62, 126, 4)), "palette reserved byte not 0")
    colour, mask = data[126:638], data[638:766]
    rows = []
    for r in range(32):
        nibbles = [n for b in colour[16 * r:16 * r + 16] for n in (b >> 4, b & 15)]
        bits = int.from_bytes(mask[4 * r:4 * r + 4], "big")
        transparent = [(bits >> (31 - x)) & 1 for x in range(32)]
        for x in range(32):
            require(not transparent[x] or nibbles[x] == 0,
                    f"transparent pixel ({x}, {31 - r}) has colour index {nibbles[x]}")
        rows.append([None if transparent[x] else nibbles[x] for x in range(32)])
    return rows[::-1]


def has_red_below_left(grid, x, y):
    return any(0 <= x - d and y + d < 32 and grid[y + d][x - d] == RED for d in (1, 2))


def check_icon(data):
    grid = parse_icon(data)
    opaque = {c for row in grid for c in row if c is not None}
    expect("colours of opaque pixels", opaque, {RED, BLUE_INDEX})
    for y, row in enumerate(grid):
        for x, cell in enumerate(row):
            require(cell != BLUE_INDEX or has_red_below_left(grid, x, y),
                    f"blue pixel ({x}, {y}) is not a shadow up and right of the red")
    red = [(x, y) for y in range(32) for x in range(32) if grid[y][x] == RED]
    width = max(x for x, _ in red) - min(x for x, _ in red) + 1
    height = max(y for _, y in red) - min(y for _, y in red) + 1
    require(width >= 24 and height >= 18, f"the letters span only {width} x {height}")
    return grid, (f"1 image 32 x 32 4-bit, {len(data)} bytes, standard palette, "
                  f"{len(red)} red + {sum(r.count(BLUE_INDEX) for r in grid)} blue pixels, "
                  f"letters {width} x {height}")


def png_chunks(data):
    require(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG signature")
    pos = 8
    while pos < len(data):
        require(pos + 8 <= len(data), "truncated chunk header")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        require(zlib.crc32(kind + body) == crc, f"bad CRC in chunk {kind!r}")
        yield kind, body
        pos += 12 + length


def unfilter(raw, width, bpp):
    """Undoes PNG's per-row filters; returns the rows of bytes."""
    stride = width * bpp
    rows, previous = [], bytes(stride)
    for start in range(0, len(raw), stride + 1):
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            else:
                require(kind == 0, f"unknown PNG filter {kind}")
        rows.append(bytes(line))
        previous = line
    return rows


def check_icon_png(data, grid):
    chunks = list(png_chunks(data))
    expect("first chunk", chunks[0][0], b"IHDR")
    expect("last chunk", chunks[-1][0], b"IEND")
    expect("IHDR (width, height, depth, colour type, compression, filter, interlace)",
           struct.unpack(">IIBBBBB", chunks[0][1]), (32, 32, 8, 6, 0, 0, 0))
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    expect("decompressed size", len(raw), 32 * (1 + 32 * 4))
    rows = unfilter(raw, 32, 4)
    for y in range(32):
        for x in range(32):
            rgba = tuple(rows[y][4 * x:4 * x + 4])
            cell = grid[y][x]
            wanted_alpha = 0 if cell is None else 255
            require(rgba[3] == wanted_alpha, f"alpha at ({x}, {y}) is {rgba[3]}, icon says {wanted_alpha}")
            if cell is not None:
                expect(f"colour at ({x}, {y})", rgba[:3], SYSTEM_PALETTE[cell])
    return f"32 x 32 RGBA PNG, {len(data)} bytes, same pixels and transparency as mainicon.ico"


# --------------------------------------------------------------------------
# version.bin

VERSION_STRINGS = [
    ("CompanyName", "Zudodi Sistemas"),
    ("FileDescription", "Zudodi CAD Demo"),
    ("FileVersion", "1.0.0.1"),
    ("InternalName", ""),
    ("LegalCopyright", ""),
    ("LegalTrademarks", ""),
    ("OriginalFilename", ""),
    ("ProductName", "Zudodi CAD Demo"),
    ("ProductVersion", "1.0.0.0"),
]
FIXED_FILE_INFO = (0xFEEF04BD, 0x00010000, 0x00010000, 0x00000001, 0x00010000, 0x00000001,
                   0x3F, 0, 4, 1, 0, 0, 0)


class Node:
    def __init__(self, key, value_length, kind, value, children):
        self.key, self.value_length, self.kind = key, value_length, kind
        self.value, self.children = value, children


def aligned(data, pos, limit):
    """Skips the zero padding up to the next 32-bit boundary."""
    end = min((pos + 3) & ~3, limit)
    require(data[pos:end] == bytes(end - pos), f"non-zero padding at offset {pos}")
    return end


def parse_key(data, pos, end):
    for p in range(pos, end - 1, 2):
        if data[p:p + 2] == b"\0\0":
            return data[pos:p].decode("utf-16-le"), p + 2
    raise CheckFailed(f"key at offset {pos} has no terminating NUL")


def parse_node(data, pos, limit):
    require(pos % 4 == 0, f"node at offset {pos} is not 32-bit aligned")
    require(pos + 6 <= limit, f"node header at offset {pos} runs past its parent")
    length, value_length, kind = struct.unpack("<HHH", data[pos:pos + 6])
    end = pos + length
    require(length >= 6 and end <= limit, f"node at offset {pos} claims {length} bytes, past its parent")
    require(kind in (0, 1), f"node at offset {pos} has type {kind}")
    key, cursor = parse_key(data, pos + 6, end)
    cursor = aligned(data, cursor, end)
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[cursor:cursor + value_bytes]
    require(cursor + value_bytes <= end, f"value of {key!r} runs past its node")
    cursor = aligned(data, cursor + value_bytes, end)
    children = []
    while cursor < end:
        child, cursor = parse_node(data, cursor, end)
        children.append(child)
        cursor = aligned(data, cursor, end)
    return Node(key, value_length, kind, value, children), end


def expect_node(node, key, kind, value_length, child_count):
    expect("node key", node.key, key)
    expect(f"{key} type", node.kind, kind)
    expect(f"{key} value length", node.value_length, value_length)
    expect(f"{key} children", len(node.children), child_count)


def string_value(node):
    require(node.value.endswith(b"\0\0"), f"{node.key} value lacks its NUL")
    return node.value[:-2].decode("utf-16-le")


def check_string_table(table):
    expect_node(table, "041604E4", 1, 0, len(VERSION_STRINGS))
    for node, (key, text) in zip(table.children, VERSION_STRINGS):
        expect_node(node, key, 1, len(text) + 1, 0)
        expect(f"{key} value", string_value(node), text)


def check_version(data):
    root, end = parse_node(data, 0, len(data))
    expect("root length", end, len(data))
    expect_node(root, "VS_VERSION_INFO", 0, 52, 2)
    expect("VS_FIXEDFILEINFO", struct.unpack("<13I", root.value), FIXED_FILE_INFO)
    string_info, var_info = root.children
    expect_node(string_info, "StringFileInfo", 1, 0, 1)
    check_string_table(string_info.children[0])
    expect_node(var_info, "VarFileInfo", 1, 0, 1)
    var = var_info.children[0]
    expect_node(var, "Translation", 0, 4, 0)
    expect("Translation", struct.unpack("<HH", var.value), (0x0416, 0x04E4))
    return (f"VS_VERSIONINFO, {len(data)} bytes, file and product version 1.0.0.1, "
            f"{len(VERSION_STRINGS)} strings in 041604E4, translation 0416/04E4")


# --------------------------------------------------------------------------
# zudodi-cad-demo.desktop

DESKTOP_KEYS = {
    "Type": "Application", "Name": "Zudodi CAD Demo", "Exec": "zudodi-cad-demo",
    "Icon": "zudodi-cad-demo", "Terminal": "false",
}
# The main categories of freedesktop.org's menus: an entry with two shows
# up twice in a menu.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game",
                   "Graphics", "Network", "Office", "Science", "Settings", "System", "Utility"}
# English texts, each with its Brazilian Portuguese translation.
TRANSLATED_KEYS = ("GenericName", "Comment", "Keywords")


def check_desktop(data):
    lines = data.decode("utf-8").splitlines()
    expect("first line", lines[0], "[Desktop Entry]")
    entries = dict(line.split("=", 1) for line in lines[1:] if "=" in line and not line.startswith("#"))
    for key, value in DESKTOP_KEYS.items():
        expect(key, entries.get(key), value)
    main = [c for c in entries.get("Categories", "").split(";") if c in MAIN_CATEGORIES]
    expect("main categories", main, ["Education"])
    for key in TRANSLATED_KEYS:
        english, portuguese = entries.get(key), entries.get(f"{key}[pt_BR]")
        require(english, f"{key} is missing or empty")
        require(portuguese, f"{key}[pt_BR] is missing or empty")
        require(portuguese != english, f"{key}[pt_BR] is not translated")
    return (f"desktop entry, {len(entries)} keys, main category {main[0]}, "
            f"GenericName {entries['GenericName']!r} / [pt_BR] {entries['GenericName[pt_BR]']!r}")


# --------------------------------------------------------------------------

def run(directory):
    icon_grid = None

    def icon(data):
        nonlocal icon_grid
        icon_grid, line = check_icon(data)
        return line

    checks = [
        ("background.jpg", lambda d: check_jpeg(d, 799, 597, 100)),
        ("exit.bmp", check_exit_bmp),
        ("mainicon.ico", icon),
        ("mainicon-32.png", lambda d: check_icon_png(d, icon_grid)),
        ("version.bin", check_version),
        ("resumo1.jpg", lambda d: check_jpeg(d, 673, 482, 96)),
        ("resumo2.jpg", lambda d: check_jpeg(d, 634, 568, 96)),
        ("zudodi-cad-demo.desktop", check_desktop),
    ]
    for name, check in checks:
        try:
            print(f"{name}: {check(read(directory, name))}")
        except CheckFailed as failure:
            print(f"FAILED {name}: {failure}", file=sys.stderr)
            return 1
        except (struct.error, IndexError, KeyError, ValueError, zlib.error) as failure:
            # A file too short or garbled for the parser to walk.
            print(f"FAILED {name}: cannot parse it ({type(failure).__name__}: {failure})",
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_resources.py <resources dir>")
    sys.exit(run(sys.argv[1]))
