#!/usr/bin/env python3
"""The resource checker passes the committed files and rejects damaged copies.

    python3 tests/resources/test_check_resources.py [resources dir]

Each case below spoils one property of one file the way a careless edit or
a different encoder would, and expects the checker to name that file and
that property.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_resources.py")
RESOURCES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "resources")


def patch(data, offset, new):
    return data[:offset] + new + data[offset + len(new):]


def replace_once(data, old, new):
    assert data.count(old) >= 1, f"fixture lacks {old!r}"
    return data.replace(old, new, 1)


# --- JPEG damage

def jpeg_density_96(data):
    return patch(data, 14, struct.pack(">HH", 96, 96))


def jpeg_with_exif(data):
    app1 = b"\xff\xe1" + struct.pack(">H", 8) + b"Exif\0\0"
    return data[:20] + app1 + data[20:]


def jpeg_progressive(data):
    return replace_once(data, b"\xff\xc0", b"\xff\xc2")


def jpeg_422(data):
    sof = data.index(b"\xff\xc0")
    return patch(data, sof + 11, b"\x21")  # luminance 2 x 1


def jpeg_without_eoi(data):
    return data[:-2]


def jpeg_two_scans(data):
    sos = data.index(b"\xff\xda")
    return data[:-2] + data[sos:]


# --- exit.bmp damage

def bmp_offset(x, y):
    return 1078 + (79 - y) * 80 + x


def bmp_index(data, x, y):
    return data[bmp_offset(x, y)]


def bmp_top_edge_index(data):
    """Palette index of the first sign pixel on the top row: an edge blend."""
    key = bmp_index(data, 0, 79)
    return next(bmp_index(data, x, 15) for x in range(80) if bmp_index(data, x, 15) != key)


def bmp_hole_in_sign(data):
    return patch(data, bmp_offset(40, 40), bytes([bmp_index(data, 0, 79)]))


def bmp_speck_outside_box(data):
    return patch(data, bmp_offset(70, 40), bytes([bmp_index(data, 40, 40)]))


def bmp_bluish_edge(data):
    # Turn an edge blend into a red-blue mix: the fault of blending towards the key.
    index = bmp_top_edge_index(data)
    return patch(data, 54 + 4 * index, bytes([180, 0, 120, 0]))


def bmp_merged_colours(data):
    index = bmp_top_edge_index(data)
    other = bmp_index(data, 40, 40)
    return patch(data, 54 + 4 * index, data[54 + 4 * other:58 + 4 * other])


def bmp_top_down(data):
    return patch(data, 22, struct.pack("<i", -80))


# --- icon damage

ICON_PIXELS = 22 + 40 + 64
ICON_MASK = ICON_PIXELS + 512


def icon_coloured_transparent_pixel(data):
    top_left = ICON_PIXELS + 31 * 16  # the top row is stored last
    return patch(data, top_left, bytes([data[top_left] | 0x90]))


def icon_palette_swapped(data):
    red, blue = 22 + 40 + 4 * 9, 22 + 40 + 4 * 12
    return patch(patch(data, red, data[blue:blue + 4]), blue, data[red:red + 4])


def icon_all_opaque(data):
    return patch(data, ICON_MASK, bytes(128))


def icon_entry_bit_count_8(data):
    return patch(data, 6 + 6, struct.pack("<H", 8))


def png_rgba(rows):
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_transparent_corner_opaque(data):
    # Re-encoded clean, so only the pixel itself is wrong.
    rows = [[0] * 128 for _ in range(32)]
    rows[0][0:4] = [0, 0, 0, 255]
    return png_rgba(rows)


def png_bad_crc(data):
    first_data_byte = data.index(b"IDAT") + 4
    return patch(data, first_data_byte, bytes([data[first_data_byte] ^ 1]))


# --- version.bin damage

def utf16(text):
    return text.encode("utf-16-le")


def version_product_version(data):
    return replace_once(data, utf16("1.0.0.0"), utf16("1.0.0.2"))


def version_renamed_key(data):
    return replace_once(data, utf16("InternalName"), utf16("InternalNamf"))


def version_root_too_long(data):
    return patch(data, 0, struct.pack("<H", len(data) + 4))


def version_short_value_length(data):
    key = data.index(utf16("CompanyName"))
    return patch(data, key - 4, struct.pack("<H", 15))


def version_file_version_ls(data):
    signature = data.index(struct.pack("<I", 0xFEEF04BD))
    return patch(data, signature + 12, struct.pack("<I", 2))


def version_translation(data):
    return replace_once(data, struct.pack("<HH", 0x0416, 0x04E4), struct.pack("<HH", 0x0409, 0x04E4))


# --- desktop entry damage

def desktop_exec(data):
    return replace_once(data, b"Exec=zudodi-cad-demo", b"Exec=zudodi")


def desktop_two_main_categories(data):
    return replace_once(data, b"Categories=Education;", b"Categories=Education;Graphics;")


def desktop_portuguese_comment_only(data):
    start = data.index(b"Comment=")
    end = data.index(b"\n", start) + 1
    return replace_once(data[:start] + data[end:], b"Comment[pt_BR]=", b"Comment=")


def desktop_untranslated_generic_name(data):
    start = data.index(b"GenericName[pt_BR]=")
    end = data.index(b"\n", start) + 1
    return data[:start] + data[end:]


DAMAGES = [
    ("background.jpg", jpeg_density_96, "density"),
    ("background.jpg", jpeg_with_exif, "extra APP1"),
    ("background.jpg", jpeg_progressive, "not baseline"),
    ("background.jpg", jpeg_without_eoi, "runs to the end"),
    ("background.jpg", jpeg_two_scans, "scans"),
    ("resumo1.jpg", jpeg_422, "4:2:0"),
    ("resumo2.jpg", jpeg_density_96, None),  # 96 is right here: must pass
    ("exit.bmp", bmp_hole_in_sign, "inside the sign"),
    ("exit.bmp", bmp_speck_outside_box, "bounding box"),
    ("exit.bmp", bmp_bluish_edge, "towards the blue"),
    ("exit.bmp", bmp_merged_colours, "distinct colours"),
    ("exit.bmp", bmp_top_down, "width, height"),
    ("mainicon.ico", icon_coloured_transparent_pixel, "transparent pixel (0, 0)"),
    ("mainicon.ico", icon_palette_swapped, "palette"),
    ("mainicon.ico", icon_all_opaque, "colours of opaque pixels"),
    ("mainicon.ico", icon_entry_bit_count_8, "ICONDIRENTRY"),
    ("mainicon-32.png", png_transparent_corner_opaque, "alpha at (0, 0)"),
    ("mainicon-32.png", png_bad_crc, "CRC"),
    ("version.bin", version_product_version, "ProductVersion value"),
    ("version.bin", version_renamed_key, "'InternalNamf'"),
    ("version.bin", version_root_too_long, "past its parent"),
    ("version.bin", version_short_value_length, "FAILED version.bin"),
    ("version.bin", version_file_version_ls, "VS_FIXEDFILEINFO"),
    ("version.bin", version_translation, "Translation"),
    ("zudodi-cad-demo.desktop", desktop_exec, "Exec"),
    ("zudodi-cad-demo.desktop", desktop_two_main_categories, "main categories"),
    ("zudodi-cad-demo.desktop", desktop_portuguese_comment_only, "Comment"),
    ("zudodi-cad-demo.desktop", desktop_untranslated_generic_name, "GenericName[pt_BR] is missing"),
]


def run_checker(directory):
    return subprocess.run([sys.executable, CHECKER, directory], capture_output=True, text=True)


class CheckerTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="check-resources-")
        self.copy = os.path.join(self.work, "resources")
        shutil.copytree(RESOURCES, self.copy)

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_committed_files_pass(self):
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout.splitlines()), 8, result.stdout)

    def test_missing_file_fails(self):
        os.remove(os.path.join(self.copy, "exit.bmp"))
        result = run_checker(self.copy)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("FAILED exit.bmp: file is missing", result.stderr)

    def test_each_damage_is_caught(self):
        for name, damage, message in DAMAGES:
            with self.subTest(file=name, damage=damage.__name__):
                path = os.path.join(self.copy, name)
                with open(path, "rb") as f:
                    pristine = f.read()
                with open(path, "wb") as f:
                    f.write(damage(pristine))
                result = run_checker(self.copy)
                with open(path, "wb") as f:
                    f.write(pristine)
                if message is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    continue
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(f"FAILED {name}", result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        RESOURCES = sys.argv.pop(1)
    unittest.main()
