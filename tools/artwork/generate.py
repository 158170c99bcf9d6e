#!/usr/bin/python3
"""Draws every picture and binary resource the demo carries into resources/.

Run with the system Python (it needs Pillow):

    /usr/bin/python3 tools/artwork/generate.py [output dir]

The build only uses the committed outputs, so this script is run by hand
whenever the artwork changes. It is deterministic: no clock, no unseeded
randomness, so a rerun rewrites the same bytes and git shows no change.
"""

import io
import math
import os
import random
import struct
import subprocess
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

import pages

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# --------------------------------------------------------------------------
# Fonts

def font_file(pattern):
    """Asks fontconfig for the file behind a font pattern."""
    path = subprocess.run(["fc-match", "-f", "%{file}", pattern],
                          check=True, capture_output=True, text=True).stdout
    if not path or not os.path.exists(path):
        raise SystemExit(f"fontconfig found no file for {pattern!r}")
    return path


def font(pattern, size):
    return ImageFont.truetype(font_file(pattern), size)


# --------------------------------------------------------------------------
# Small drawing helpers shared by the pictures

def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    """Colour t of the way from c1 to c2."""
    return tuple(int(round(lerp(x, y, t))) for x, y in zip(c1, c2))


def shade(colour, amount):
    """Lightens (amount > 0) towards white or darkens (amount < 0) towards black."""
    if amount >= 0:
        return mix(colour, (255, 255, 255), amount)
    return mix(colour, (0, 0, 0), -amount)


def polygon_mask(size, points):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).polygon(points, fill=255)
    return mask


def paint(canvas, colour, mask, opacity=1.0):
    """Lays a flat colour over canvas through a coverage mask."""
    if opacity < 1.0:
        mask = mask.point(lambda v: int(v * opacity))
    canvas.paste(Image.new("RGB", canvas.size, colour), (0, 0), mask)


def drop_shadow(canvas, mask, offset, blur, opacity):
    shifted = ImageChops.offset(mask, *offset).filter(ImageFilter.GaussianBlur(blur))
    paint(canvas, (40, 40, 50), shifted, opacity)


def centroid(points):
    """Area centroid of a simple polygon."""
    area = cx = cy = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        cross = x0 * y1 - x1 * y0
        area += cross
        cx += (x0 + x1) * cross
        cy += (y0 + y1) * cross
    area *= 0.5
    return cx / (6 * area), cy / (6 * area)


def signed_area(points):
    return 0.5 * sum(x0 * y1 - x1 * y0
                     for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))


def line_intersection(p, d, q, e):
    """Where the line p + t d meets the line q + u e."""
    det = d[0] * e[1] - d[1] * e[0]
    t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / det
    return p[0] + t * d[0], p[1] + t * d[1]


def inset_polygon(points, distance):
    """Moves every edge of a convex polygon inwards by distance, keeping its angles."""
    inward = 1 if signed_area(points) > 0 else -1
    count = len(points)
    shifted = []
    for i in range(count):
        a, b = points[i], points[(i + 1) % count]
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy)
        nx, ny = -dy / length * inward, dx / length * inward
        shifted.append(((a[0] + nx * distance, a[1] + ny * distance), (dx, dy)))
    return [line_intersection(*shifted[i - 1], *shifted[i]) for i in range(count)]


def text_centred(draw, centre, text, fnt, fill, shadow=None):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=fnt)
    x = centre[0] - (left + right) / 2
    y = centre[1] - (top + bottom) / 2
    if shadow:
        draw.text((x + 1, y + 1), text, font=fnt, fill=shadow)
    draw.text((x, y), text, font=fnt, fill=fill)


def noise_tile(size, seed, blur):
    """A greyscale noise square from a seeded generator, softened a little."""
    rng = random.Random(seed)
    tile = Image.frombytes("L", (size, size), rng.randbytes(size * size))
    return tile.filter(ImageFilter.GaussianBlur(blur))


def tiled(tile, size):
    out = Image.new(tile.mode, size)
    for y in range(0, size[1], tile.size[1]):
        for x in range(0, size[0], tile.size[0]):
            out.paste(tile, (x, y))
    return out


def save_jpeg(image, path, quality, dpi):
    image.save(path, "JPEG", quality=quality, subsampling=2, dpi=(dpi, dpi),
               progressive=False, optimize=False)


def jpeg_bytes(image, quality, dpi):
    buffer = io.BytesIO()
    save_jpeg(image, buffer, quality, dpi)
    return buffer.getvalue()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


# --------------------------------------------------------------------------
# background.jpg: the presentation window's picture

BG_SIZE = (799, 597)
SCALE = 2  # drawn at twice the size and reduced, which smooths every edge

# Each module's tile: its label, colour and the hotspot rectangle
# (left, top, width, height) the window lays over it.
PETALS = [
    ("Graduação", (236, 184, 20), (424, 120, 161, 153)),
    ("Modelagem", (30, 60, 150), (312, 240, 161, 177)),
    ("Encaixe", (200, 36, 36), (608, 176, 161, 169)),
    ("Custos", (40, 150, 70), (440, 384, 169, 177)),
    ("Risco", (60, 160, 220), (608, 352, 177, 169)),
]
CENTRE_TILE = ("Zudodi CAD Têxtil", (128, 132, 138), (512, 280, 121, 81))
TILE_MARGIN = 7  # keeps a tile, bevel and all, this far inside its rectangle


def s(value):
    return value * SCALE


def draw_cloth(canvas):
    """White and light-grey wavy threads over a pale ground, like cloth."""
    draw = ImageDraw.Draw(canvas)
    width, height = canvas.size
    for row, y0 in enumerate(range(-s(30), height + s(30), s(5))):
        phase = row * 0.37
        colour = (255, 255, 255) if row % 2 else (226, 228, 232)
        if row % 7 == 3:
            colour = (214, 217, 222)
        points = []
        for x in range(0, width + s(8), s(4)):
            wave = (math.sin(x / s(58) + phase) * s(4)
                    + math.sin(x / s(23) + phase * 2.1) * s(1.2))
            points.append((x, y0 + wave + x * 0.06))
        draw.line(points, fill=colour, width=s(2))


def draw_drape(canvas):
    """Broad soft folds, light and shade, so the threads read as hanging cloth."""
    width, height = canvas.size
    for k, (offset, depth) in enumerate([(-s(120), 0.06), (s(160), 0.05), (s(430), 0.06),
                                         (s(700), 0.04), (s(960), 0.05)]):
        fold = Image.new("L", canvas.size, 0)
        band = [(offset, 0), (offset + s(70), 0), (offset - s(140), height), (offset - s(210), height)]
        ImageDraw.Draw(fold).polygon(band, fill=255)
        fold = fold.filter(ImageFilter.GaussianBlur(s(28)))
        paint(canvas, (150, 154, 164) if k % 2 == 0 else (255, 255, 255), fold, depth * 2)


def wave_polygon(width, height, base, amplitude, period, phase, slope):
    points = [(0, height)]
    for x in range(0, width + s(4), s(4)):
        y = base - slope * x + amplitude * math.sin(x / period + phase)
        points.append((x, y))
    points.append((width, height))
    return points


def right_edge_polygon(width, height, top, phase, reach):
    points = [(width, top)]
    for y in range(top, height + s(4), s(4)):
        t = (y - top) / (height - top)
        depth = s(3) + reach * t * t + s(3) * math.sin(y / s(31) + phase) * t
        points.append((width - depth, y))
    points.append((width, height))
    return points


def draw_waves(canvas):
    """Light-blue swells along the bottom and up the right edge."""
    w, h = canvas.size
    layers = [
        ((200, 225, 246), wave_polygon(w, h, s(566), s(9), s(70), 0.4, 0.06),
         right_edge_polygon(w, h, s(150), 0.0, s(40))),
        ((168, 206, 240), wave_polygon(w, h, s(584), s(7), s(52), 2.0, 0.06),
         right_edge_polygon(w, h, s(250), 1.3, s(30))),
        ((134, 184, 230), wave_polygon(w, h, s(604), s(6), s(40), 4.1, 0.06),
         right_edge_polygon(w, h, s(380), 2.6, s(20))),
    ]
    for colour, bottom, side in layers:
        mask = polygon_mask(canvas.size, bottom)
        ImageDraw.Draw(mask).polygon(side, fill=255)
        drop_shadow(canvas, mask, (0, -s(2)), s(3), 0.10)
        paint(canvas, colour, mask)
        crest = Image.new("L", canvas.size, 0)
        ImageDraw.Draw(crest).line(bottom[1:-1], fill=255, width=s(2))
        ImageDraw.Draw(crest).line(side[1:-1], fill=255, width=s(2))
        paint(canvas, (236, 245, 252), crest, 0.8)


def plain_patch(canvas, box, opacity):
    """Quietens the ground under text the program draws at run time."""
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([s(v) for v in box], radius=s(6), fill=255)
    paint(canvas, (252, 252, 253), mask.filter(ImageFilter.GaussianBlur(s(4))), opacity)


def draw_headline(canvas):
    draw = ImageDraw.Draw(canvas)
    fnt = font("Liberation Sans:bold:italic", s(25))
    text = "Clique no módulo que deseja conhecer"
    origin = (s(14), s(9))
    draw.text((origin[0] + s(1), origin[1] + s(1)), text, font=fnt, fill=(200, 202, 206))
    draw.text(origin, text, font=fnt, fill=(68, 68, 72))
    bottom = draw.textbbox(origin, text, font=fnt)[3]
    assert bottom < s(44), "the headline runs into the button column"


def draw_logo(canvas):
    """Blue disc with the brand letters over a green name band."""
    draw = ImageDraw.Draw(canvas)
    band = [s(660), s(80), s(789), s(109)]
    band_mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(band_mask).rounded_rectangle(band, radius=s(6), fill=255)
    drop_shadow(canvas, band_mask, (s(2), s(2)), s(2), 0.35)
    for i in range(band[1], band[3]):
        t = (i - band[1]) / (band[3] - band[1])
        row = Image.new("L", canvas.size, 0)
        ImageDraw.Draw(row).rectangle([band[0], i, band[2], i], fill=255)
        paint(canvas, mix((70, 176, 80), (24, 120, 44), t), ImageChops.multiply(row, band_mask))
    text_centred(draw, (s(724.5), s(96.5)), "Zudodi Sistemas",
                 font("Liberation Sans:bold", s(15)), (255, 255, 255), shadow=(10, 70, 20))
    draw_disc(canvas, (s(724.5), s(47)), s(31))


def draw_disc(canvas, centre, radius):
    cx, cy = centre
    disc = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(disc).ellipse([cx - radius, cy - radius, cx + radius, cy + radius], fill=255)
    drop_shadow(canvas, disc, (s(2), s(3)), s(3), 0.4)
    draw = ImageDraw.Draw(canvas)
    steps = 40
    for i in range(steps):
        t = i / steps
        r = radius * (1 - t)
        ox, oy = -radius * 0.35 * t, -radius * 0.35 * t
        draw.ellipse([cx + ox - r, cy + oy - r, cx + ox + r, cy + oy + r],
                     fill=mix((16, 54, 150), (90, 150, 236), t))
    draw.ellipse([cx - radius, cy - radius, cx + radius, cy + radius],
                 outline=(230, 238, 250), width=s(2))
    text_centred(draw, (cx - s(1), cy), "ZS", font("Liberation Sans:bold:italic", s(32)),
                 (255, 255, 255), shadow=(10, 30, 90))


def pentagon_in_rect(rect, direction):
    """A pentagon pointing along `direction`, stretched to fill rect less the margin."""
    left, top, width, height = rect
    raw = [(math.cos(direction + k * 2 * math.pi / 5), math.sin(direction + k * 2 * math.pi / 5))
           for k in range(5)]
    xs, ys = [p[0] for p in raw], [p[1] for p in raw]
    inner_w, inner_h = width - 2 * TILE_MARGIN, height - 2 * TILE_MARGIN
    sx, sy = inner_w / (max(xs) - min(xs)), inner_h / (max(ys) - min(ys))
    return [(s(left + TILE_MARGIN + (x - min(xs)) * sx), s(top + TILE_MARGIN + (y - min(ys)) * sy))
            for x, y in raw]


def chamfered_rect(rect, cut):
    left, top, width, height = rect
    l, t = left + TILE_MARGIN - 2, top + TILE_MARGIN - 2
    r, b = left + width - TILE_MARGIN + 2, top + height - TILE_MARGIN + 2
    return [(s(x), s(y)) for x, y in
            [(l + cut, t), (r - cut, t), (r, t + cut), (r, b - cut),
             (r - cut, b), (l + cut, b), (l, b - cut), (l, t + cut)]]


def rect_centre(rect):
    return rect[0] + rect[2] / 2, rect[1] + rect[3] / 2


def tile_outline(rect):
    cx, cy = rect_centre(CENTRE_TILE[2])
    px, py = rect_centre(rect)
    return pentagon_in_rect(rect, math.atan2(py - cy, px - cx))


def draw_tile_body(canvas, outline, colour):
    """Shadow and thickness: the tile stands a few pixels off the cloth."""
    mask = polygon_mask(canvas.size, outline)
    drop_shadow(canvas, mask, (s(5), s(7)), s(5), 0.45)
    side = shade(colour, -0.55)
    for k in range(s(4), 0, -1):
        paint(canvas, side, ImageChops.offset(mask, k, k))


def draw_bevel(canvas, outline, inner, colour):
    """One facet per edge, lit from the upper left."""
    draw = ImageDraw.Draw(canvas)
    light = (-0.6, -0.8)
    count = len(outline)
    for i in range(count):
        a, b = outline[i], outline[(i + 1) % count]
        ex, ey = b[0] - a[0], b[1] - a[1]
        length = math.hypot(ex, ey)
        # Outward normal of an edge of a polygon listed clockwise on screen.
        nx, ny = ey / length, -ex / length
        lit = nx * light[0] + ny * light[1]
        draw.polygon([a, b, inner[(i + 1) % count], inner[i]], fill=shade(colour, 0.45 * lit))


def draw_face(canvas, inner, colour, seed):
    """The flat top: a soft vertical gradient with a woven grain and speckle."""
    mask = polygon_mask(canvas.size, inner)
    top = min(p[1] for p in inner)
    bottom = max(p[1] for p in inner)
    left = int(min(p[0] for p in inner))
    right = int(max(p[0] for p in inner)) + 1
    face = Image.new("RGB", canvas.size)
    face_draw = ImageDraw.Draw(face)
    for y in range(int(top), int(bottom) + 1):
        t = (y - top) / max(1, bottom - top)
        face_draw.line([(left, y), (right, y)], fill=shade(colour, 0.18 - 0.30 * t))
    canvas.paste(face, (0, 0), mask)
    grain = tiled(noise_tile(64, seed, 0.8), canvas.size)
    paint(canvas, shade(colour, -0.5), ImageChops.multiply(grain.point(lambda v: max(0, v - 128) * 2), mask), 0.35)
    weave = Image.new("L", canvas.size, 0)
    weave_draw = ImageDraw.Draw(weave)
    for d in range(-canvas.size[1], canvas.size[0], s(4)):
        weave_draw.line([(d, 0), (d + canvas.size[1], canvas.size[1])], fill=60, width=1)
    paint(canvas, shade(colour, 0.5), ImageChops.multiply(weave, mask), 0.6)


def draw_gloss(canvas, inner):
    """A faint sheen over the upper part of the face."""
    mask = polygon_mask(canvas.size, inner)
    xs, ys = [p[0] for p in inner], [p[1] for p in inner]
    sheen = Image.new("L", canvas.size, 0)
    w, h = max(xs) - min(xs), max(ys) - min(ys)
    ImageDraw.Draw(sheen).ellipse([min(xs) - w * 0.2, min(ys) - h * 0.55,
                                   max(xs) + w * 0.1, min(ys) + h * 0.45], fill=70)
    sheen = sheen.filter(ImageFilter.GaussianBlur(s(6)))
    paint(canvas, (255, 255, 255), ImageChops.multiply(sheen, mask))


def draw_tile(canvas, outline, colour, lines, seed, font_size):
    inner = inset_polygon(outline, s(6))
    draw_tile_body(canvas, outline, colour)
    draw_bevel(canvas, outline, inner, colour)
    draw_face(canvas, inner, colour, seed)
    draw_gloss(canvas, inner)
    draw = ImageDraw.Draw(canvas)
    fnt = font("Liberation Sans:bold", s(font_size))
    cx, cy = centroid(outline)
    line_height = s(font_size + 3)
    for i, text in enumerate(lines):
        y = cy + (i - (len(lines) - 1) / 2) * line_height
        text_centred(draw, (cx, y), text, fnt, (255, 255, 255), shadow=shade(colour, -0.7))
    return polygon_mask(canvas.size, outline)


def draw_halo(canvas):
    """A soft light pool that gathers the tiles into one flower."""
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).ellipse([s(330), s(130), s(790), s(560)], fill=200)
    paint(canvas, (255, 255, 255), mask.filter(ImageFilter.GaussianBlur(s(30))), 0.8)


def draw_flower(canvas):
    """The five module petals around the product's centre tile."""
    draw_halo(canvas)
    faces = []
    for seed, (label, colour, rect) in enumerate(PETALS[:2]):
        faces.append(draw_tile(canvas, tile_outline(rect), colour, [label], seed, 20))
    name, colour, rect = CENTRE_TILE
    faces.append(draw_tile(canvas, chamfered_rect(rect, 12), colour, ["Zudodi CAD", "Têxtil"], 9, 17))
    for seed, (label, colour, rect) in enumerate(PETALS[2:], start=2):
        faces.append(draw_tile(canvas, tile_outline(rect), colour, [label], seed, 20))
    for i in range(len(faces)):
        for j in range(i + 1, len(faces)):
            overlap = ImageChops.multiply(faces[i], faces[j]).getbbox()
            assert overlap is None, f"tiles {i} and {j} overlap at {overlap}"


def ruler_layer():
    """A wooden ruler with centimetre numbers, drawn flat for rotating."""
    length, depth = s(250), s(30)
    layer = Image.new("RGBA", (length + s(8), depth + s(8)), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    wood = (214, 168, 104)
    draw.rounded_rectangle([0, 0, length, depth], radius=s(3), fill=wood, outline=(150, 104, 54), width=s(1))
    for k in range(9):
        y = s(4) + k * s(3)
        points = [(x, y + s(1.2) * math.sin(x / s(19) + k)) for x in range(s(2), length - s(1), s(4))]
        draw.line(points, fill=shade(wood, -0.12 if k % 2 else 0.10), width=1)
    numbers = font("Liberation Sans", s(8))
    for mm in range(3, 244, 2):
        x = s(4) + mm * SCALE
        tick = s(9) if mm % 10 == 3 else s(5) if mm % 10 == 8 else s(3)
        draw.line([(x, 0), (x, tick)], fill=(60, 40, 20), width=1)
        if mm % 20 == 3 and mm > 3:
            draw.text((x, s(12)), str((mm - 3) // 10), font=numbers, fill=(60, 40, 20), anchor="mt")
    return layer


def scissors_layer():
    """Steel scissors, opened a little, pointing right."""
    layer = Image.new("RGBA", (s(200), s(90)), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    px, py = s(86), s(45)
    steel, edge, glint = (156, 160, 166), (84, 88, 96), (222, 226, 232)
    for sign in (-1, 1):
        tip = (px + s(108), py + sign * s(20))
        blade = [(px - s(8), py - sign * s(3)), (px + s(8), py + sign * s(9)),
                 (px + s(60), py + sign * s(17)), tip,
                 (px + s(60), py + sign * s(8)), (px + s(10), py - sign * s(1))]
        draw.polygon(blade, fill=steel, outline=edge, width=s(1))
        draw.line([(px + s(10), py + sign * s(7)), (px + s(60), py + sign * s(14)), tip],
                  fill=glint, width=s(1))
        ring = (px - s(58), py - sign * s(19))
        box = [ring[0] - s(22), ring[1] - s(13), ring[0] + s(22), ring[1] + s(13)]
        arm = [(ring[0] + s(18), ring[1] + sign * s(5)), (px - s(4), py - sign * s(2))]
        draw.line(arm, fill=edge, width=s(9))
        draw.ellipse(box, outline=edge, width=s(8))
        draw.line(arm, fill=steel, width=s(6))
        inner = [box[0] + s(1.5), box[1] + s(1.5), box[2] - s(1.5), box[3] - s(1.5)]
        draw.ellipse(inner, outline=steel, width=s(5))
        draw.arc(inner, 200, 300, fill=glint, width=s(1))
    draw.ellipse([px - s(5), py - s(5), px + s(5), py + s(5)],
                 fill=(200, 204, 210), outline=(70, 74, 80), width=s(1))
    draw.line([(px - s(3), py), (px + s(3), py)], fill=(90, 94, 100), width=s(1))
    return layer


def place(canvas, layer, angle, position):
    """Rotates a drawn object and sets it on the canvas with its shadow."""
    turned = layer.rotate(angle, resample=Image.BICUBIC, expand=True)
    alpha = turned.getchannel("A")
    shadow = Image.new("L", canvas.size, 0)
    shadow.paste(alpha, (position[0] + s(4), position[1] + s(5)))
    paint(canvas, (40, 40, 50), shadow.filter(ImageFilter.GaussianBlur(s(4))), 0.35)
    canvas.paste(turned.convert("RGB"), position, alpha)


def draw_tools(canvas):
    place(canvas, ruler_layer(), 4, (s(16), s(530)))
    place(canvas, scissors_layer(), 10, (s(60), s(462)))


def render_background():
    canvas = Image.new("RGB", (s(BG_SIZE[0]), s(BG_SIZE[1])), (244, 245, 247))
    draw_cloth(canvas)
    draw_drape(canvas)
    draw_waves(canvas)
    plain_patch(canvas, (644, 116, 795, 142), 0.85)
    plain_patch(canvas, (4, 46, 206, 463), 0.35)
    draw_headline(canvas)
    draw_logo(canvas)
    draw_flower(canvas)
    draw_tools(canvas)
    return canvas.resize(BG_SIZE, Image.LANCZOS)


def write_background(out_dir, target=127 * 1024):
    image = render_background()
    best = min(range(60, 96), key=lambda q: abs(len(jpeg_bytes(image, q, 100)) - target))
    write_bytes(os.path.join(out_dir, "background.jpg"), jpeg_bytes(image, best, 100))
    return f"background.jpg quality {best}"


# --------------------------------------------------------------------------
# exit.bmp: the exit button's stop-sign glyph, 8-bit with a blue key colour

EXIT_SIZE = 80
KEY_BLUE = (0, 0, 255)
SIGN_RED = (206, 22, 30)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# The sign covers x 16..68, y 15..65; its shadow is the same octagon moved
# 5 left and 3 down, so the two together span x 11..68, y 15..68.
SIGN_BOX = (16, 15, 69, 66)
SHADOW_SHIFT = (-5, 3)
SUPER = 8


def octagon(box, inset=0.0):
    left, top, right, bottom = (box[0] + inset, box[1] + inset, box[2] - inset, box[3] - inset)
    cut_x = (right - left) * 0.2929
    cut_y = (bottom - top) * 0.2929
    return [(left + cut_x, top), (right - cut_x, top), (right, top + cut_y), (right, bottom - cut_y),
            (right - cut_x, bottom), (left + cut_x, bottom), (left, bottom - cut_y), (left, top + cut_y)]


def coverage(draw_shape):
    """Renders a shape 8x over and averages it down: per-pixel coverage 0..255."""
    big = Image.new("L", (EXIT_SIZE * SUPER, EXIT_SIZE * SUPER), 0)
    draw_shape(ImageDraw.Draw(big), SUPER)
    return big.resize((EXIT_SIZE, EXIT_SIZE), Image.BOX)


def sign_layers():
    def sign(draw, k):
        draw.polygon([(x * k, y * k) for x, y in octagon(SIGN_BOX)], fill=255)

    def shadow(draw, k):
        box = (SIGN_BOX[0] + SHADOW_SHIFT[0], SIGN_BOX[1] + SHADOW_SHIFT[1],
               SIGN_BOX[2] + SHADOW_SHIFT[0], SIGN_BOX[3] + SHADOW_SHIFT[1])
        draw.polygon([(x * k, y * k) for x, y in octagon(box)], fill=255)

    def white(draw, k):
        draw.polygon([(x * k, y * k) for x, y in octagon(SIGN_BOX, 2.4)], fill=255)
        draw.polygon([(x * k, y * k) for x, y in octagon(SIGN_BOX, 4.0)], fill=0)
        fnt = font("Liberation Sans:bold", 17 * k)
        centre = ((SIGN_BOX[0] + SIGN_BOX[2]) / 2 * k, (SIGN_BOX[1] + SIGN_BOX[3]) / 2 * k)
        draw.text(centre, "SAIR", font=fnt, fill=255, anchor="mm")

    return coverage(sign), coverage(shadow), coverage(white)


def quantise(value, levels):
    """Snaps a 0..255 coverage to one of levels + 2 steps (0, levels between, 1)."""
    return round(value / 255 * (levels + 1)) / (levels + 1)


def exit_pixel(sign, shadow, white, levels):
    """One pixel's colour; edges fade to black, never towards the key blue."""
    white_levels, edge_levels = levels
    if sign < 40 and shadow < 128:
        return KEY_BLUE
    if sign < 40:
        return BLACK
    face = mix(SIGN_RED, WHITE, quantise(white, white_levels))
    return mix(BLACK, face, quantise(sign, edge_levels))


def exit_pixels(levels):
    sign, shadow, white = sign_layers()
    return [exit_pixel(a, b, c, levels)
            for a, b, c in zip(sign.getdata(), shadow.getdata(), white.getdata())]


def exit_bmp_bytes():
    # 31 colours: blue, black, red, white and 27 blends between them. Split
    # the blends so every one of them actually occurs in the drawing.
    for edge_levels in range(13, 0, -1):
        pixels = exit_pixels((27 - edge_levels, edge_levels))
        if len(set(pixels)) == 31:
            break
    else:
        raise SystemExit("no blend split gives the stop sign exactly 31 colours")
    palette = sorted(set(pixels), key=lambda c: (c != KEY_BLUE, c))
    index = {c: i for i, c in enumerate(palette)}
    rows = [bytes(index[p] for p in pixels[y * EXIT_SIZE:(y + 1) * EXIT_SIZE])
            for y in range(EXIT_SIZE)]
    colour_table = b"".join(struct.pack("<4B", c[2], c[1], c[0], 0) for c in palette)
    colour_table += b"\0" * (1024 - len(colour_table))
    pixel_bytes = b"".join(reversed(rows))  # bottom-up
    offset = 14 + 40 + 1024
    info = struct.pack("<IiiHHIIiiII", 40, EXIT_SIZE, EXIT_SIZE, 1, 8, 0, len(pixel_bytes),
                       2835, 2835, 256, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_bytes), 0, 0, offset)
    return header + info + colour_table + pixel_bytes


def write_exit(out_dir):
    write_bytes(os.path.join(out_dir, "exit.bmp"), exit_bmp_bytes())
    return "exit.bmp"


# --------------------------------------------------------------------------
# mainicon.ico and mainicon-32.png: "ZS" in red with a blue shadow

SYSTEM_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
ICON_RED, ICON_BLUE = 9, 12
ICON_SHADOW = (1, -1)  # right and up


def icon_letters():
    """The letters as a hard 32 x 32 mask: 16 colours leave no room for smoothing."""
    fnt = font("Liberation Sans:bold", 200)
    big = Image.new("L", (400, 240), 0)
    ImageDraw.Draw(big).text((10, 0), "ZS", font=fnt, fill=255)
    big = big.crop(big.getbbox())
    letters = big.resize((28, 24), Image.BOX).point(lambda v: 255 if v >= 120 else 0)
    mask = Image.new("L", (32, 32), 0)
    mask.paste(letters, (1, 5))
    return mask


def icon_indices():
    letters = icon_letters()
    shadow = ImageChops.offset(letters, *ICON_SHADOW)
    grid = []
    for y in range(32):
        row = []
        for x in range(32):
            if letters.getpixel((x, y)):
                row.append(ICON_RED)
            elif shadow.getpixel((x, y)):
                row.append(ICON_BLUE)
            else:
                row.append(None)  # transparent
        grid.append(row)
    return grid


def icon_image_bytes(grid):
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, 640, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in SYSTEM_PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(grid):  # bottom-up
        indices = [i or 0 for i in row]
        colour_rows.append(bytes((indices[x] << 4) | indices[x + 1] for x in range(0, 32, 2)))
        bits = 0
        for cell in row:
            bits = (bits << 1) | (cell is None)
        mask_rows.append(bits.to_bytes(4, "big"))
    return info + palette + b"".join(colour_rows) + b"".join(mask_rows)


def icon_bytes(grid):
    image = icon_image_bytes(grid)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22)
    return directory + entry + image


def icon_png_bytes(grid):
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    for y, row in enumerate(grid):
        for x, cell in enumerate(row):
            if cell is not None:
                image.putpixel((x, y), SYSTEM_PALETTE[cell] + (255,))
    buffer = io.BytesIO()
    image.save(buffer, "PNG")
    return buffer.getvalue()


def write_icon(out_dir):
    grid = icon_indices()
    write_bytes(os.path.join(out_dir, "mainicon.ico"), icon_bytes(grid))
    write_bytes(os.path.join(out_dir, "mainicon-32.png"), icon_png_bytes(grid))
    return "mainicon.ico, mainicon-32.png"


# --------------------------------------------------------------------------
# version.bin: the version block as a resource compiler lays it out

STRING_TABLE_KEY = "041604E4"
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
TRANSLATION = (0x0416, 0x04E4)


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def utf16z(text):
    return (text + "\0").encode("utf-16-le")


def version_node(key, value, value_length, text, children=()):
    """One node: header, key, padding, value, padding, children.

    wLength stops at the node's last byte; the padding after it belongs to
    whatever follows, which is why each child is padded before the next.
    """
    body = pad4(struct.pack("<HHH", 0, 0, 0) + utf16z(key)) + value
    if children:
        body = pad4(body) + b"".join(pad4(c) for c in children[:-1]) + children[-1]
    return struct.pack("<HHH", len(body), value_length, 1 if text else 0) + body[6:]


def fixed_file_info():
    return struct.pack("<13I", 0xFEEF04BD, 0x00010000, 0x00010000, 0x00000001,
                       0x00010000, 0x00000001, 0x3F, 0, 4, 1, 0, 0, 0)


def version_bytes():
    strings = [version_node(k, utf16z(v), len(v) + 1, True) for k, v in VERSION_STRINGS]
    table = version_node(STRING_TABLE_KEY, b"", 0, True, strings)
    string_info = version_node("StringFileInfo", b"", 0, True, [table])
    var = version_node("Translation", struct.pack("<HH", *TRANSLATION), 4, False)
    var_info = version_node("VarFileInfo", b"", 0, True, [var])
    return version_node("VS_VERSION_INFO", fixed_file_info(), 52, False, [string_info, var_info])


def write_version(out_dir):
    write_bytes(os.path.join(out_dir, "version.bin"), version_bytes())
    return "version.bin"


# --------------------------------------------------------------------------
# resumo1.jpg and resumo2.jpg: the summary window's two pages

PAGE_MARGIN = 22
INDENT = 28  # first line of each paragraph


def justified_lines(paragraph, fnt, width):
    """Greedy line breaking; the first line is shorter by the indent."""
    words = [w for w in paragraph.split(" ") if w]  # split() would break at no-break spaces
    lines, current = [], []
    for word in words:
        room = width - (INDENT if not lines else 0)
        if current and fnt.getlength(" ".join(current + [word])) > room:
            lines.append(current)
            current = [word]
        else:
            current.append(word)
    lines.append(current)
    return lines


def draw_justified_line(draw, words, x, y, width, fnt, last):
    if last or len(words) == 1:
        draw.text((x, y), " ".join(words), font=fnt, fill=(0, 0, 0))
        return
    gap = (width - sum(fnt.getlength(w) for w in words)) / (len(words) - 1)
    for word in words:
        draw.text((round(x), y), word, font=fnt, fill=(0, 0, 0))
        x += fnt.getlength(word) + gap


def layout_page(paragraphs, size, font_size, spacing):
    """Sets the paragraphs justified; returns the page and the y where text ended."""
    fnt = font("Liberation Serif", font_size)
    page = Image.new("RGB", size, (255, 255, 255))
    draw = ImageDraw.Draw(page)
    width = size[0] - 2 * PAGE_MARGIN
    line_height = round(font_size * spacing)
    y = PAGE_MARGIN - 2
    for paragraph in paragraphs:
        lines = justified_lines(paragraph, fnt, width)
        for i, words in enumerate(lines):
            indent = INDENT if i == 0 else 0
            draw_justified_line(draw, words, PAGE_MARGIN + indent, y, width - indent, fnt,
                                i == len(lines) - 1)
            y += line_height
        y += round(font_size * 0.5)
    return page, y


def render_page(paragraphs, size):
    """The largest type (17 px down to 15 px), then the airiest leading, that fits."""
    for font_size in (17, 16, 15):
        for spacing in (1.5, 1.4, 1.3, 1.2):
            page, end = layout_page(paragraphs, size, font_size, spacing)
            if end <= size[1] - PAGE_MARGIN:
                return page, f"{font_size} px type, leading {spacing}"
    raise SystemExit(f"the text does not fit a {size[0]} x {size[1]} page")


def write_pages(out_dir):
    notes = []
    for name, paragraphs, size in (("resumo1.jpg", pages.INTRODUCAO, (673, 482)),
                                   ("resumo2.jpg", pages.FINALIDADE, (634, 568))):
        page, setting = render_page(paragraphs, size)
        write_bytes(os.path.join(out_dir, name), jpeg_bytes(page, 90, 96))
        notes.append(f"{name} {setting}")
    return ", ".join(notes)


# --------------------------------------------------------------------------
# zudodi-cad-demo.desktop

DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name=Zudodi CAD Demo
GenericName=Demonstração de CAD têxtil
Comment=Vídeos de apresentação do Zudodi CAD Têxtil
Exec=zudodi-cad-demo
Icon=zudodi-cad-demo
Terminal=false
Categories=Education;Graphics;
"""


def write_desktop(out_dir):
    write_bytes(os.path.join(out_dir, "zudodi-cad-demo.desktop"), DESKTOP_ENTRY.encode("utf-8"))
    return "zudodi-cad-demo.desktop"


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(REPO_ROOT, "resources")
    os.makedirs(out_dir, exist_ok=True)
    for step in (write_exit, write_icon, write_version, write_desktop, write_pages, write_background):
        print("wrote", step(out_dir))


if __name__ == "__main__":
    main(sys.argv)
