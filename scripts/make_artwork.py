#!/usr/bin/env python3
"""Draws the launcher's eight pictures and its icon into Resources/, and the
eight pictures again at twice the pixels into Resources/2x/.

Everything is drawn here with anti-aliased shapes (signed distances give each
pixel its coverage), except the words, which ImageMagick's `convert` renders
as a grey coverage mask from a Debian font (DejaVu Serif for the name,
WenQuanYi Micro Hei for the Chinese tip); the mask is read back and painted in
Python. PNGs are written with zlib: 8-bit RGBA, straight alpha. The output is
the same on every run with the same fonts and ImageMagick.

Sizes are in texture pixels. The launcher draws 1024/480 texture pixels per
design point and its 1070 x 569 window shows 480 x 255.25 points, so one
texture pixel covers about 1.045 window pixels:

  background.png                1024 x 546  covers the visible area, centred
  common_icon_guanbi.png          40 x 40   close button
  common_icon_guanbi_sel.png      40 x 40   close button, pressed
  common_btn_smallest.png         40 x 40   minimise button
  gift_tips.png                  varies x 32 tip above the progress bar
  progress_bg.png                760 x 18   bar track
  progress_fore.png              752 x 12   bar fill, centred on the track
  gift.png                        56 x 56   gift at the bar's right end
  icon/lornfell_<N>.png           N x N     the launcher's icon, N = 16, 24, 32,
                                            48, 64, 128, 256 (window icon;
                                            desktop entries name the 256)
  2x/<the eight above>           2w x 2h    for windows whose content scale is
                                            above 1

Each picture is described once, in units of the 1x pixel grid; the 2x set is
drawn from the same description at scale 2 (SCALE), not enlarged: shapes are
evaluated per 2x pixel and smoothed over one 2x pixel, the words are rendered
at twice the size, blurs have twice the radius, stars and the dither fall on
2x pixels. A 2x picture is exactly twice its 1x one in both sides (the words
are laid out with their 1x size, so gift_tips.png's width too), and drawing
the 2x set leaves the 1x pixels as they were. The icon is drawn at 1x only.

Usage: make_artwork.py [OUTPUT_FOLDER]   (default: Resources/ of this checkout;
                                        the 2x set goes to OUTPUT_FOLDER/2x/)
       make_artwork.py --mock FILE.png  also writes a 1070 x 569 picture of the
                                        window composed from the pieces
       make_artwork.py --icon FILE.ico [FOLDER]
                                        writes only the Windows program icon
                                        (src/win32/Lornfell.ico) from the
                                        icon PNGs in FOLDER/icon/ (default:
                                        Resources/), so both hold the same
                                        pixels
"""
import contextlib
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

TIP_TEXT = "下载安装完成后，即可领取新手礼包"

# Palette shared by the set: slate dusk above, warm paper below, teal and gold
# for everything that belongs to the install.
PAPER_TOP = (247, 244, 237)
PAPER_BOTTOM = (236, 231, 221)
TEAL = (38, 146, 132)
TEAL_LIGHT = (74, 184, 164)
TEAL_DARK = (22, 96, 88)
GOLD = (240, 184, 76)
GOLD_DARK = (196, 136, 44)
INK = (255, 250, 240)

# Window geometry, for the mock only.
WINDOW_W, WINDOW_H = 1070, 569
VIEW_SCALE = 1070 / 480  # window pixels per design point (Cover policy)
CONTENT_SCALE = 1024 / 480  # texture pixels per design point
VISIBLE_H = 569 / VIEW_SCALE
VISIBLE_ORIGIN_Y = (320 - VISIBLE_H) / 2


# ---------------------------------------------------------------- canvas


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def gradient(stops, t):
    """stops: [(position, (r, g, b)), ...] in ascending position."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, smoothstep(p0, p1, t))
    return stops[-1][1]


# Pixels per picture unit of what is being drawn: 1 for the set in Resources/,
# 2 for Resources/2x/. Every picture is described once in units (the 1x pixel
# grid); the canvas, the shapes' anti-aliasing, the words and the blurs turn
# units into pixels with this, so the 2x set is drawn, not enlarged.
SCALE = 1


@contextlib.contextmanager
def drawing_scale(scale):
    global SCALE
    previous, SCALE = SCALE, scale
    try:
        yield
    finally:
        SCALE = previous


class Canvas:
    """Premultiplied RGBA in floats from 0 to 255, width x height units of
    SCALE x SCALE pixels each; w and h are in pixels. blend() takes pixels;
    fill() and its callbacks take units."""

    def __init__(self, width, height):
        self.scale = SCALE
        self.w = width * SCALE
        self.h = height * SCALE
        self.px = [0.0] * (self.w * self.h * 4)

    def blend(self, x, y, colour, alpha):
        """Paints straight colour (r, g, b) with opacity alpha over the pixel."""
        if alpha <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        if alpha > 1.0:
            alpha = 1.0
        i = (y * self.w + x) * 4
        px = self.px
        keep = 1.0 - alpha
        px[i] = colour[0] * alpha + px[i] * keep
        px[i + 1] = colour[1] * alpha + px[i + 1] * keep
        px[i + 2] = colour[2] * alpha + px[i + 2] * keep
        px[i + 3] = 255.0 * alpha + px[i + 3] * keep

    def fill(self, coverage, paint, box=None, opacity=1.0):
        """coverage(x, y) -> 0..1 at the pixel centre; paint(x, y) -> (r, g, b)
        or (r, g, b, a) with a from 0 to 1; box, x and y in units."""
        s = self.scale
        unit = 1.0 / s  # exact for 1 and 2, so the 1x pixels stay what they were
        x0, y0, x1, y1 = box if box else (0, 0, self.w * unit, self.h * unit)
        x0 = max(0, int(math.floor(x0 * s)))
        y0 = max(0, int(math.floor(y0 * s)))
        x1 = min(self.w, int(math.ceil(x1 * s)))
        y1 = min(self.h, int(math.ceil(y1 * s)))
        for y in range(y0, y1):
            cy = (y + 0.5) * unit
            for x in range(x0, x1):
                cx = (x + 0.5) * unit
                c = coverage(cx, cy)
                if c <= 0.0:
                    continue
                colour = paint(cx, cy)
                a = c * opacity * (colour[3] if len(colour) > 3 else 1.0)
                self.blend(x, y, colour, a)

    def straight_bytes(self, dither=False):
        """8-bit straight RGBA rows; an ordered dither hides gradient bands."""
        bayer = (0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5)
        rows = []
        px = self.px
        for y in range(self.h):
            row = bytearray(self.w * 4)
            for x in range(self.w):
                i = (y * self.w + x) * 4
                a = px[i + 3]
                offset = (bayer[(y % 4) * 4 + x % 4] + 0.5) / 16.0 - 0.5 if dither else 0.0
                if a <= 0.0:
                    continue
                for k in range(3):
                    v = int(math.floor(px[i + k] * 255.0 / a + 0.5 + offset))
                    row[x * 4 + k] = 0 if v < 0 else (255 if v > 255 else v)
                v = int(math.floor(a + 0.5))
                row[x * 4 + 3] = 255 if v > 255 else v
            rows.append(bytes(row))
        return rows


# ---------------------------------------------------------------- shapes


def cover(distance):
    """Coverage of a pixel whose centre is `distance` units outside an edge:
    the edge is smoothed over one pixel at the current scale."""
    return clamp01(0.5 - distance * SCALE)


def rounded_rect(cx, cy, half_w, half_h, radius):
    def d(x, y):
        qx = abs(x - cx) - half_w + radius
        qy = abs(y - cy) - half_h + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return d


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = clamp01(((x - ax) * dx + (y - ay) * dy) / length2)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0

    return d


def ellipse(cx, cy, rx, ry, angle):
    ca, sa = math.cos(angle), math.sin(angle)

    def d(x, y):
        px, py = x - cx, y - cy
        u = (px * ca + py * sa) / rx
        v = (-px * sa + py * ca) / ry
        return (math.hypot(u, v) - 1.0) * min(rx, ry)

    return d


def inside(d):
    return lambda x, y: cover(d(x, y))


def minus(a, b):
    """Coverage of shape a without shape b."""
    return lambda x, y: min(cover(a(x, y)), 1.0 - cover(b(x, y)))


def solid(colour, alpha=1.0):
    value = (colour[0], colour[1], colour[2], alpha)
    return lambda x, y: value


def vertical(top, bottom, y0, y1, alpha=1.0):
    def paint(x, y):
        c = mix(top, bottom, clamp01((y - y0) / (y1 - y0)))
        return (c[0], c[1], c[2], alpha)

    return paint


def box_blur(mask, w, h, radius, passes=3):
    """Separable box blur of a coverage list, a few passes for a soft edge."""
    for _ in range(passes):
        for horizontal in (True, False):
            out = [0.0] * (w * h)
            n, m = (w, h) if horizontal else (h, w)
            size = 2 * radius + 1
            for j in range(m):
                def at(k):
                    k = 0 if k < 0 else (n - 1 if k >= n else k)
                    return mask[j * w + k] if horizontal else mask[k * w + j]

                total = sum(at(k) for k in range(-radius, radius + 1))
                for k in range(n):
                    idx = j * w + k if horizontal else k * w + j
                    out[idx] = total / size
                    total += at(k + radius + 1) - at(k - radius)
            mask = out
    return mask


# ---------------------------------------------------------------- PNG files


def write_png(path, width, height, rows):
    """RGBA 8-bit; each row takes the filter with the smallest sum of bytes."""

    def paeth(a, b, c):
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        if pa <= pb and pa <= pc:
            return a
        return b if pb <= pc else c

    raw = bytearray()
    previous = bytes(width * 4)
    for row in rows:
        candidates = []
        sub = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 255 for i in range(len(row)))
        up = bytes((row[i] - previous[i]) & 255 for i in range(len(row)))
        pae = bytes(
            (row[i] - paeth(row[i - 4] if i >= 4 else 0, previous[i], previous[i - 4] if i >= 4 else 0)) & 255
            for i in range(len(row))
        )
        for kind, data in ((0, row), (1, sub), (2, up), (4, pae)):
            score = sum(b if b < 128 else 256 - b for b in data)
            candidates.append((score, kind, data))
        _, kind, data = min(candidates, key=lambda c: (c[0], c[1]))
        raw.append(kind)
        raw += data
        previous = row

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def read_png(path):
    """Reads an 8-bit grey, grey+alpha, RGB or RGBA PNG without interlacing;
    returns (width, height, rows of RGBA bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos = 8
    idat = bytearray()
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace:
        raise ValueError("%s: unsupported PNG (depth %d, colour type %d)" % (path, depth, colour_type))
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        previous = line
        rgba = bytearray(width * 4)
        for x in range(width):
            px = line[x * channels : (x + 1) * channels]
            if channels == 1:
                rgba[x * 4 : x * 4 + 4] = bytes((px[0], px[0], px[0], 255))
            elif channels == 2:
                rgba[x * 4 : x * 4 + 4] = bytes((px[0], px[0], px[0], px[1]))
            elif channels == 3:
                rgba[x * 4 : x * 4 + 4] = bytes((px[0], px[1], px[2], 255))
            else:
                rgba[x * 4 : x * 4 + 4] = px
        rows.append(bytes(rgba))
    return width, height, rows


def save(canvas, path, dither=False):
    write_png(path, canvas.w, canvas.h, canvas.straight_bytes(dither))


# ---------------------------------------------------------------- text


class Mask:
    """A coverage mask of w x h pixels at the scale it was drawn for, trimmed
    to its ink. layout_w x layout_h is the same mask's size at 1x, in units:
    pictures lay words out with that, so a 2x picture comes out exactly twice
    its 1x one whatever the font's hinting does at the larger size."""

    def __init__(self, width, height, values, layout=None, scale=None):
        self.w, self.h, self.v = width, height, values
        self.scale = SCALE if scale is None else scale
        self.layout_w, self.layout_h = layout if layout else (width, height)

    def padded(self, pad):
        """pad units of nothing on every side (room for a blur)."""
        p = pad * self.scale
        w, h = self.w + 2 * p, self.h + 2 * p
        values = [0.0] * (w * h)
        for y in range(self.h):
            values[(y + p) * w + p : (y + p) * w + p + self.w] = self.v[y * self.w : (y + 1) * self.w]
        return Mask(w, h, values, (self.layout_w + 2 * pad, self.layout_h + 2 * pad), self.scale)

    def blurred(self, radius):
        """The mask softened over radius units."""
        values = box_blur(self.v, self.w, self.h, radius * self.scale)
        return Mask(self.w, self.h, values, (self.layout_w, self.layout_h), self.scale)


def text_mask(text, font, pixel_size, kerning=0.0):
    """The words at the current scale (pixel_size and kerning in units, so
    ImageMagick renders them at SCALE times the size), laid out at 1x."""
    mask = render_text(text, font, pixel_size * SCALE, kerning * SCALE)
    if SCALE == 1:
        return mask
    layout = render_text(text, font, pixel_size, kerning)
    return Mask(mask.w, mask.h, mask.v, (layout.w, layout.h))


def render_text(text, font, pixel_size, kerning):
    """White text on black rendered by ImageMagick, read back as coverage."""
    convert = shutil.which("convert")
    if convert is None:
        sys.exit("make_artwork: ImageMagick's convert is needed (apt-get install imagemagick)")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "text.png")
        subprocess.run(
            [convert, "-density", "72", "-background", "black", "-fill", "white", "-font", font,
             "-pointsize", "%g" % pixel_size, "-kerning", "%g" % kerning, "label:" + text,
             "-colorspace", "sRGB", "-depth", "8", "PNG24:" + out],
            check=True,
        )
        width, height, rows = read_png(out)
    values = [rows[y][x * 4] / 255.0 for y in range(height) for x in range(width)]
    xs = [x for x in range(width) if any(values[y * width + x] > 0.0 for y in range(height))]
    ys = [y for y in range(height) if any(values[y * width + x] > 0.0 for x in range(width))]
    x0, x1, y0, y1 = xs[0], xs[-1] + 1, ys[0], ys[-1] + 1
    trimmed = [values[y * width + x] for y in range(y0, y1) for x in range(x0, x1)]
    return Mask(x1 - x0, y1 - y0, trimmed)


def paint_mask(canvas, mask, ox, oy, paint, opacity=1.0):
    """Paints the mask centred on its layout box, whose top left is (ox, oy)
    in units; paint takes units, as in Canvas.fill."""
    s = canvas.scale
    unit = 1.0 / s
    px = int(math.floor((ox + mask.layout_w / 2.0) * s - mask.w / 2.0 + 0.5))
    py = int(math.floor((oy + mask.layout_h / 2.0) * s - mask.h / 2.0 + 0.5))
    for y in range(mask.h):
        for x in range(mask.w):
            c = mask.v[y * mask.w + x]
            if c > 0.0:
                colour = paint((px + x + 0.5) * unit, (py + y + 0.5) * unit)
                a = colour[3] if len(colour) > 3 else 1.0
                canvas.blend(px + x, py + y, colour, c * a * opacity)


# ---------------------------------------------------------------- pictures


class Lcg:
    """A fixed pseudo-random sequence, the same on every Python."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF


def ridge(base, waves, peaks=()):
    """A hill line: row of the ridge at column x, and its slope. Waves roll;
    peaks (a, f, p) add crests, sharper at the top than a sine."""

    def height(x):
        rolling = sum(a * math.sin(x * f + p) for a, f, p in waves)
        crests = sum(a * math.sin(x * f + p) ** 4 for a, f, p in peaks)
        return base + rolling - crests

    def slope(x):
        rolling = sum(a * f * math.cos(x * f + p) for a, f, p in waves)
        crests = sum(4 * a * f * math.sin(x * f + p) ** 3 * math.cos(x * f + p) for a, f, p in peaks)
        return rolling - crests

    return height, slope


def draw_background():
    w, h = 1024, 546
    c = Canvas(w, h)
    panel_top = 432

    sky = [
        (0.00, (30, 44, 72)),
        (0.30, (58, 82, 118)),
        (0.58, (124, 140, 168)),
        (0.80, (214, 186, 168)),
        (1.00, (240, 206, 166)),
    ]
    sun_x, sun_y = 742.0, 286.0

    def dusk(x, y):
        # Taken half a unit up and left of the pixel's centre, as the 1x sky
        # has always been: its pixels stay as they are, and the 2x sky lies
        # on the same places.
        x, y = x - 0.5, y - 0.5
        glow = math.exp(-(((x - sun_x) / 300.0) ** 2 + ((y - sun_y) / 150.0) ** 2))
        return mix(gradient(sky, y / 330.0), (255, 224, 184), 0.55 * glow)

    c.fill(lambda x, y: 1.0, dusk, (0, 0, w, panel_top))

    # A few faint stars high in the dusk, away from the buttons.
    rng = Lcg(1982)
    for _ in range(70):
        sx, sy = rng.next() * w, rng.next() * 150.0
        size = 0.5 + rng.next() * 0.8
        if sx > 860 and sy < 80:
            continue
        fade = (1.0 - sy / 150.0) * (0.35 + 0.5 * rng.next())
        c.fill(inside(circle(sx, sy, size)), solid((255, 248, 230), fade), (sx - 3, sy - 3, sx + 3, sy + 3))

    # The low sun, partly behind the far fells, with a halo.
    c.fill(lambda x, y: 1.0,
           lambda x, y: (255, 236, 206, 0.45 * math.exp(-((math.hypot(x - sun_x, y - sun_y) - 26.0) / 22.0) ** 2)
                         if math.hypot(x - sun_x, y - sun_y) > 26.0 else 0.45),
           (sun_x - 110, sun_y - 110, sun_x + 110, sun_y + 110))
    c.fill(inside(circle(sun_x, sun_y, 26.0)), solid((255, 240, 214), 0.9), (sun_x - 30, sun_y - 30, sun_x + 30, sun_y + 30))

    # Fells, far to near: each paler and hazier with distance, mist at its foot.
    layers = [
        (ridge(296, [(14, 0.0061, 0.4), (6, 0.017, 2.1), (2, 0.041, 0.7)], [(22, 0.0071, 1.3)]),
         (164, 160, 186), (198, 182, 188)),
        (ridge(322, [(20, 0.0048, 2.6), (8, 0.013, 0.3), (3, 0.037, 1.9)], [(26, 0.0057, 0.2)]),
         (120, 126, 158), (162, 152, 168)),
        (ridge(356, [(24, 0.0039, 4.1), (10, 0.011, 1.2), (3, 0.029, 0.2)], [(20, 0.0066, 2.4)]),
         (82, 96, 128), (120, 122, 148)),
        (ridge(394, [(18, 0.0052, 1.0), (8, 0.015, 3.3), (3, 0.033, 2.5)], [(14, 0.0081, 0.9)]),
         (50, 66, 94), (78, 90, 116)),
    ]
    for (height, slope), top, foot in layers:
        lowest = int(min(height(x) for x in range(w))) - 2

        def coverage(x, y, height=height, slope=slope):
            return cover((height(x) - y) / math.sqrt(1.0 + slope(x) ** 2))

        c.fill(coverage, vertical(top, foot, lowest, panel_top), (0, lowest, w, panel_top))
        mist_top = lowest + 28
        c.fill(lambda x, y: 1.0, lambda x, y, m=mist_top: (236, 214, 196, 0.22 * smoothstep(m, m + 60, y)),
               (0, mist_top, w, panel_top))

    # Valley mist over the nearest fells, thickening towards the footer.
    c.fill(lambda x, y: 1.0, lambda x, y: (214, 206, 212, 0.55 * smoothstep(392, panel_top, y) ** 1.5),
           (0, 392, w, panel_top))

    # Paper footer holding the tip, the bar and the status line.
    c.fill(lambda x, y: 1.0, vertical(PAPER_TOP, PAPER_BOTTOM, panel_top, h), (0, panel_top, w, h))
    c.fill(lambda x, y: 1.0, solid((255, 255, 255), 0.8), (0, panel_top, w, panel_top + 1))
    c.fill(lambda x, y: 1.0, lambda x, y: (40, 50, 70, 0.18 * (1.0 - (y - panel_top + 4) / 4.0)),
           (0, panel_top - 4, w, panel_top))

    # The name, in warm white over the dusk with a soft shadow.
    name = text_mask("Lornfell", SERIF_BOLD, 92, kerning=6).padded(12)
    nx = (w - name.layout_w) // 2
    ny = 150 - name.layout_h // 2
    paint_mask(c, name.blurred(3), nx, ny + 4, solid((12, 18, 34)), 0.55)
    paint_mask(c, name, nx, ny, vertical((255, 251, 242), (246, 226, 196), ny + 12, ny + name.layout_h - 12))

    # A thin rule under the name.
    rule_y = ny + name.layout_h + 4
    c.fill(inside(segment(w / 2 - 120, rule_y, w / 2 + 120, rule_y, 1.6)),
           lambda x, y: (246, 230, 204, 0.75 * (1.0 - abs(x - w / 2) / 124.0)),
           (w / 2 - 124, rule_y - 3, w / 2 + 124, rule_y + 3))
    c.fill(inside(rounded_rect(w / 2, rule_y, 4, 4, 0.8)), solid((246, 230, 204), 0.9),
           (w / 2 - 6, rule_y - 6, w / 2 + 6, rule_y + 6))
    return c


def draw_round_button(glyph, fill, fill_alpha, ring_alpha):
    size = 40
    c = Canvas(size, size)
    centre = size / 2.0
    c.fill(inside(circle(centre, centre + 1.0, 17.5)), solid((0, 0, 0), 0.18))
    c.fill(inside(circle(centre, centre, 17.5)), solid(fill, fill_alpha))
    c.fill(inside(ring(centre, centre, 16.9, 1.2)), solid((255, 255, 255), ring_alpha))
    for shape in glyph(centre):
        c.fill(inside(shape), solid((255, 255, 255)))
    return c


def cross(centre):
    arm = 6.2
    return [
        segment(centre - arm, centre - arm, centre + arm, centre + arm, 2.6),
        segment(centre - arm, centre + arm, centre + arm, centre - arm, 2.6),
    ]


def dash(centre):
    return [segment(centre - 7.0, centre, centre + 7.0, centre, 2.6)]


def draw_track():
    w, h = 760, 18
    c = Canvas(w, h)
    outer = rounded_rect(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, h / 2 - 0.5)
    inner = rounded_rect(w / 2, h / 2, w / 2 - 1.5, h / 2 - 1.5, h / 2 - 1.5)
    c.fill(inside(outer), solid((176, 168, 156)))
    c.fill(inside(inner), vertical((200, 194, 184), (222, 217, 208), 1, h - 1))
    # Inner shadow along the top edge: the track reads as a groove.
    c.fill(inside(inner), lambda x, y: (120, 110, 96, 0.25 * (1.0 - smoothstep(1.5, 6.0, y))))
    return c


def draw_fill():
    w, h = 752, 12
    c = Canvas(w, h)
    body = rounded_rect(w / 2, h / 2, w / 2, h / 2, h / 2)
    c.fill(inside(body), vertical(TEAL_LIGHT, TEAL, 0, h))
    highlight = rounded_rect(w / 2, 3.2, w / 2 - 5, 1.2, 1.2)
    c.fill(inside(highlight), solid((255, 255, 255), 0.35))
    c.fill(inside(minus(body, rounded_rect(w / 2, h / 2, w / 2 - 0.8, h / 2 - 0.8, h / 2 - 0.8))),
           solid(TEAL_DARK, 0.5))
    return c


def draw_gift_box(c, ox, oy, s, outline=True):
    """A wrapped present in a 56 x 56 cell scaled by s, top left at (ox, oy)."""

    def at(x, y):
        return ox + x * s, oy + y * s

    def rect(x0, y0, x1, y1, r):
        cx, cy = at((x0 + x1) / 2, (y0 + y1) / 2)
        return rounded_rect(cx, cy, (x1 - x0) / 2 * s, (y1 - y0) / 2 * s, r * s)

    def grow(d, by):
        return lambda x, y: d(x, y) - by * s

    body = rect(9, 27, 47, 52, 3)
    lid = rect(6, 19, 50, 29, 3)
    band_v = rect(24.5, 19, 31.5, 52, 0.5)
    lcx, lcy = at(20.5, 13.5)
    rcx, rcy = at(35.5, 13.5)
    loop_l = ellipse(lcx, lcy, 8.5 * s, 5.5 * s, 0.42)
    loop_r = ellipse(rcx, rcy, 8.5 * s, 5.5 * s, -0.42)
    hole_l = ellipse(lcx + 0.8 * s, lcy + 0.6 * s, 4.6 * s, 2.2 * s, 0.42)
    hole_r = ellipse(rcx - 0.8 * s, rcy + 0.6 * s, 4.6 * s, 2.2 * s, -0.42)
    kx, ky = at(28, 17.5)
    knot = rounded_rect(kx, ky, 4 * s, 3.6 * s, 2 * s)

    if outline:
        sx, sy = at(28, 53.5)
        c.fill(inside(ellipse(sx, sy, 21 * s, 2.6 * s, 0.0)), solid((60, 50, 40), 0.18))
        for shape in (body, lid, loop_l, loop_r, knot):
            c.fill(inside(grow(shape, 1.1)), solid(TEAL_DARK, 0.9))
    y_top, y_bottom = at(0, 27)[1], at(0, 52)[1]
    c.fill(inside(body), vertical(TEAL, TEAL_DARK, y_top, y_bottom))
    c.fill(inside(lid), vertical(TEAL_LIGHT, TEAL, at(0, 19)[1], at(0, 29)[1]))
    c.fill(inside(rect(9, 29, 47, 31, 0)), solid(TEAL_DARK, 0.35))  # the lid's shadow on the box
    c.fill(inside(band_v), vertical(GOLD, GOLD_DARK, at(0, 19)[1], y_bottom))
    for loop, hole in ((loop_l, hole_l), (loop_r, hole_r)):
        c.fill(inside(loop), vertical(GOLD, GOLD_DARK, lcy - 6 * s, lcy + 6 * s))
        c.fill(inside(hole), solid(GOLD_DARK, 0.85))
    c.fill(inside(knot), solid(GOLD))
    if outline:
        hx, hy = at(14, 22)
        c.fill(inside(segment(hx, hy, hx + 8 * s, hy, 1.4 * s)), solid((255, 255, 255), 0.45))


def draw_gift():
    c = Canvas(56, 56)
    draw_gift_box(c, 0, 0, 1.0)
    return c


def draw_tips():
    h = 32
    text = text_mask(TIP_TEXT, CJK_FONT, 17)
    icon = 20
    pad_l, gap, pad_r = 12, 6, 16
    w = pad_l + icon + gap + text.layout_w + pad_r
    w += w % 2
    c = Canvas(w, h)
    pill = rounded_rect(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, h / 2 - 0.5)
    c.fill(inside(pill), solid((120, 170, 160), 0.55))
    c.fill(inside(rounded_rect(w / 2, h / 2, w / 2 - 1.5, h / 2 - 1.5, h / 2 - 1.5)),
           vertical((232, 244, 240), (216, 234, 228), 0, h))
    draw_gift_box(c, pad_l - 1, (h - icon) / 2 - 1.5, (icon + 2) / 56.0, outline=False)
    paint_mask(c, text, pad_l + icon + gap, (h - text.layout_h) // 2, solid((24, 86, 80)))
    return c


# ---------------------------------------------------------------- mock


def sample(canvas, u, v):
    """Bilinear sample at texture position (u, v), premultiplied, clamped."""
    x = min(max(u - 0.5, 0.0), canvas.w - 1.0)
    y = min(max(v - 0.5, 0.0), canvas.h - 1.0)
    x0, y0 = int(x), int(y)
    x1, y1 = min(x0 + 1, canvas.w - 1), min(y0 + 1, canvas.h - 1)
    fx, fy = x - x0, y - y0
    out = []
    for k in range(4):
        a = canvas.px[(y0 * canvas.w + x0) * 4 + k] * (1 - fx) + canvas.px[(y0 * canvas.w + x1) * 4 + k] * fx
        b = canvas.px[(y1 * canvas.w + x0) * 4 + k] * (1 - fx) + canvas.px[(y1 * canvas.w + x1) * 4 + k] * fx
        out.append(a * (1 - fy) + b * fy)
    return out


def place(window, sprite, px, py, anchor=(0.5, 0.5), fraction=1.0):
    """Draws a sprite whose anchor sits at design point (px, py)."""
    k = VIEW_SCALE / CONTENT_SCALE  # window pixels per texture pixel
    w, h = sprite.w * k, sprite.h * k
    left = px * VIEW_SCALE - anchor[0] * w
    top = (VISIBLE_ORIGIN_Y + VISIBLE_H - py) * VIEW_SCALE - (1 - anchor[1]) * h
    right = left + w * fraction
    for y in range(max(0, int(top)), min(window.h, int(math.ceil(top + h)))):
        for x in range(max(0, int(left)), min(window.w, int(math.ceil(right)))):
            u = (x + 0.5 - left) / k
            v = (y + 0.5 - top) / k
            if u < 0 or v < 0 or u > sprite.w or v > sprite.h or x + 0.5 > right:
                continue
            r, g, b, a = sample(sprite, u, v)
            if a > 0:
                window.blend(x, y, (r * 255 / a, g * 255 / a, b * 255 / a), a / 255)


def draw_mock(pictures, path, percent=42):
    window = Canvas(WINDOW_W, WINDOW_H)
    vw, vh, oy = 480.0, VISIBLE_H, VISIBLE_ORIGIN_Y
    bar_y = 50 / VIEW_SCALE + oy
    place(window, pictures["background.png"], vw / 2, vh / 2 + oy)
    place(window, pictures["gift_tips.png"], vw / 2, bar_y + 13)
    place(window, pictures["progress_bg.png"], vw / 2, bar_y)
    close = pictures["common_icon_guanbi.png"]
    cw, ch = close.w / CONTENT_SCALE, close.h / CONTENT_SCALE
    close_x, close_y = vw - cw / 2 - 10, oy + vh - ch / 2 - 5
    place(window, close, close_x, close_y)
    place(window, pictures["common_btn_smallest.png"], close_x - 25, close_y)
    status = text_mask("正在下载:%d%%" % percent, CJK_FONT, 8 * VIEW_SCALE)
    sx = int(vw / 2 * VIEW_SCALE - status.w / 2)
    sy = int((oy + vh - (bar_y - 10)) * VIEW_SCALE - status.h / 2)
    paint_mask(window, status, sx, sy, solid((30, 30, 30)))
    place(window, pictures["progress_fore.png"], vw / 2, bar_y, fraction=percent / 100.0)
    track = pictures["progress_bg.png"]
    gift_x = vw / 2 + track.w / CONTENT_SCALE / 2 - 2.5
    place(window, pictures["gift.png"], gift_x, bar_y + 1, anchor=(0.0, 0.5))
    save(window, path)


# ---------------------------------------------------------------- icon

# The launcher's icon: Resources/icon/lornfell_<size>.png at each size (the
# window icon, the desktop entry's Icon= at 256), and the same pictures in
# src/win32/Lornfell.ico for the Windows executable.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
ICON_FOLDER = "icon"


def icon_name(size):
    return "lornfell_%d.png" % size


def polygon(points):
    """Signed distance to a closed polygon (negative inside, even-odd)."""

    def d(x, y):
        best = float("inf")
        inside_ = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside_ = not inside_
        return -best if inside_ else best

    return d


def draw_icon(size):
    """A dusk tile with a gold sun behind two fells: the window's own scene
    reduced to three shapes so it still reads at 16 pixels. Drawn on a 64-unit
    grid for each size rather than scaled down, with the tile's edges on
    whole pixels; the rim light and the sun's halo only from 32 pixels up."""
    c = Canvas(size, size)
    s = size / 64.0
    detailed = size >= 32
    margin = 0.0 if size < 32 else round(2 * s)
    half = size / 2.0 - margin
    tile = rounded_rect(size / 2.0, size / 2.0, half, half, max(2.0, 12 * s))

    def at(points):
        return [(x * s, y * s) for x, y in points]

    def clipped(d):
        return lambda x, y: max(d(x, y), tile(x, y))

    c.fill(inside(tile), vertical((30, 44, 72), (226, 184, 160), margin, size - margin))
    sun_x, sun_y, sun_r = 42 * s, 24 * s, max(1.6, 8.5 * s)
    if detailed:
        c.fill(inside(clipped(circle(sun_x, sun_y, sun_r * 1.9))),
               lambda x, y: (255, 226, 178, 0.35 * clamp01(1.0 - (math.hypot(x - sun_x, y - sun_y) - sun_r) / sun_r)))
    c.fill(inside(clipped(circle(sun_x, sun_y, sun_r))), vertical((255, 236, 190), GOLD, sun_y - sun_r, sun_y + sun_r))
    far = polygon(at([(-4, 44), (16, 27), (27, 35), (44, 24), (68, 42), (68, 68), (-4, 68)]))
    c.fill(inside(clipped(far)), vertical((92, 100, 138), (64, 74, 106), 24 * s, 64 * s))
    near = polygon(at([(-4, 50), (21, 33), (38, 49), (50, 42), (68, 54), (68, 68), (-4, 68)]))
    c.fill(inside(clipped(near)), vertical(TEAL_LIGHT, TEAL_DARK, 33 * s, 64 * s))
    if detailed:
        # A thin light rim keeps the tile's edge on dark panels.
        rim = lambda x, y: abs(tile(x, y) + 0.5 * s) - 0.5 * s
        c.fill(inside(rim), solid((255, 250, 240), 0.22))
    return c


def write_ico(path, png_paths):
    """An icon file from square PNGs: 32-bit DIB images (straight alpha, with
    the AND mask that old readers want) below 256 pixels, the PNG itself at
    256 as Windows stores it."""
    images = []
    for png in png_paths:
        w, h, rows = read_png(png)
        if w != h or w > 256:
            raise ValueError("%s: %d x %d is not a square icon of at most 256 pixels" % (png, w, h))
        if w >= 256:
            with open(png, "rb") as f:
                images.append((w, f.read()))
            continue
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytearray()
        for row in reversed(rows):
            for x in range(w):
                r, g, b, a = row[x * 4 : x * 4 + 4]
                pixels += bytes((b, g, r, a))
        mask_stride = ((w + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x in range(w):
                if row[x * 4 + 3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        images.append((w, header + bytes(pixels) + bytes(mask)))
    offset = 6 + 16 * len(images)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        for size, data in images:
            f.write(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset))
            offset += len(data)
        for _, data in images:
            f.write(data)


# ---------------------------------------------------------------- main

# The set for windows whose content scale is above 1, the same names at twice
# the pixels; the launcher takes it only when all eight are there.
HIGH_DENSITY_FOLDER = "2x"


def draw_pictures(folder):
    """Draws the eight pictures at the current scale into folder."""
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "common_icon_guanbi.png": draw_round_button(cross, (16, 26, 42), 0.5, 0.55),
        "common_icon_guanbi_sel.png": draw_round_button(cross, (204, 70, 58), 0.95, 0.75),
        "common_btn_smallest.png": draw_round_button(dash, (16, 26, 42), 0.5, 0.55),
        "progress_bg.png": draw_track(),
        "progress_fore.png": draw_fill(),
        "gift.png": draw_gift(),
        "gift_tips.png": draw_tips(),
        "background.png": draw_background(),
    }
    prefix = "" if SCALE == 1 else HIGH_DENSITY_FOLDER + "/"
    for name, canvas in pictures.items():
        save(canvas, os.path.join(folder, name), dither=(name == "background.png"))
        print("%-30s %4d x %d" % (prefix + name, canvas.w, canvas.h))
    return pictures


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if "--icon" in argv:
        i = argv.index("--icon")
        path = argv[i + 1]
        rest = argv[:i] + argv[i + 2 :]
        folder = os.path.join(rest[1] if len(rest) > 1 else os.path.join(here, "..", "Resources"), ICON_FOLDER)
        pngs = [os.path.join(folder, icon_name(size)) for size in ICON_SIZES]
        missing = [png for png in pngs if not os.path.isfile(png)]
        if missing:
            sys.exit("make_artwork.py: the .ico is built from the icon's PNGs; missing %s "
                     "(run make_artwork.py without --icon first)" % ", ".join(missing))
        write_ico(path, pngs)
        print("icon:", path, "from", folder, "sizes", ", ".join(str(s) for s in ICON_SIZES))
        return
    mock = None
    if "--mock" in argv:
        i = argv.index("--mock")
        mock = argv[i + 1]
        argv = argv[:i] + argv[i + 2 :]
    out = argv[1] if len(argv) > 1 else os.path.join(here, "..", "Resources")
    os.makedirs(out, exist_ok=True)

    pictures = draw_pictures(out)
    with drawing_scale(2):
        draw_pictures(os.path.join(out, HIGH_DENSITY_FOLDER))
    os.makedirs(os.path.join(out, ICON_FOLDER), exist_ok=True)
    for size in ICON_SIZES:
        name = os.path.join(ICON_FOLDER, icon_name(size))
        save(draw_icon(size), os.path.join(out, name))
        print("%-30s %4d x %d" % (name, size, size))
    if mock:
        draw_mock(pictures, mock)
        print("mock window:", mock)


if __name__ == "__main__":
    main(sys.argv)
