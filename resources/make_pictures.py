#!/usr/bin/python3
"""Draws the main window's pictures into resources/pictures/ (run from anywhere; deterministic).

The top band strip and its image buttons (each with a hover picture), the small images of the
folder tree, the file list and the status bar, and the thumbnail progress strip. Everything is
drawn at four times its size and scaled down, which gives smooth edges without a vector renderer.
"""
import os
from PIL import Image, ImageDraw, ImageFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")
S = 4  # supersampling

BLUE = (44, 92, 160)
BLUE_DARK = (25, 55, 105)
FOLDER = (232, 184, 72)
FOLDER_DARK = (176, 128, 32)
GREY = (120, 124, 130)
PAPER = (250, 250, 246)


def canvas(w, h, bg=(0, 0, 0, 0)):
    img = Image.new("RGBA", (w * S, h * S), bg)
    return img, ImageDraw.Draw(img)


def save(img, name, w, h):
    img.resize((w, h), Image.LANCZOS).save(os.path.join(OUT, name + ".png"), optimize=True)


def box(d, x0, y0, x1, y1, fill, outline=None, width=1, radius=0):
    r = [x0 * S, y0 * S, x1 * S - 1, y1 * S - 1]
    d.rounded_rectangle(r, radius=radius * S, fill=fill, outline=outline, width=width * S)


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size * S)
    return ImageFont.load_default()


# ---- small images, 16 x 16 ----

def folder(open_):
    img, d = canvas(16, 16)
    box(d, 1, 3, 7, 6, FOLDER_DARK, radius=1)
    box(d, 1, 4, 15, 14, FOLDER, FOLDER_DARK, radius=1)
    if open_:
        d.polygon([(3 * S, 7 * S), (16 * S, 7 * S), (14 * S, 14 * S), (1 * S, 14 * S)],
                  fill=(250, 214, 120), outline=FOLDER_DARK)
    return img


def drive(kind):
    img, d = canvas(16, 16)
    if kind == "cd":
        d.ellipse([1 * S, 1 * S, 15 * S, 15 * S], fill=(214, 218, 226), outline=GREY, width=S)
        d.ellipse([5 * S, 5 * S, 11 * S, 11 * S], fill=(170, 200, 235), outline=GREY, width=S)
        d.ellipse([7 * S, 7 * S, 9 * S, 9 * S], fill=(255, 255, 255))
        return img
    if kind == "disk":
        box(d, 2, 1, 14, 15, (60, 70, 90), radius=1)
        box(d, 4, 1, 12, 6, (200, 204, 210))
        box(d, 4, 9, 12, 15, PAPER)
        return img
    box(d, 1, 5, 15, 13, (196, 200, 208), GREY, radius=2)
    box(d, 2, 10, 14, 12, (150, 155, 165))
    d.ellipse([11 * S, 6 * S, 13 * S, 8 * S], fill=(60, 190, 80))
    if kind == "netdrive":
        d.line([8 * S, 13 * S, 8 * S, 15 * S], fill=GREY, width=S)
        d.line([3 * S, 15 * S, 13 * S, 15 * S], fill=GREY, width=S)
    return img


def document(fold_colour, mark=None):
    img, d = canvas(16, 16)
    d.polygon([(3 * S, 1 * S), (10 * S, 1 * S), (13 * S, 4 * S), (13 * S, 15 * S), (3 * S, 15 * S)],
              fill=PAPER, outline=GREY)
    box(d, 5, 7, 11, 13, fold_colour)
    d.polygon([(5 * S, 13 * S), (8 * S, 9 * S), (11 * S, 13 * S)], fill=(90, 150, 80))
    if mark:
        d.ellipse([9 * S, 0, 16 * S, 7 * S], fill=mark, outline=(255, 255, 255), width=S)
    return img


def tree_icon():
    img, d = canvas(16, 16)
    for y, x in ((2, 1), (7, 5), (12, 5)):
        box(d, x, y, x + 6, y + 3, FOLDER, FOLDER_DARK)
    d.line([3 * S, 5 * S, 3 * S, 13 * S], fill=GREY, width=S)
    d.line([3 * S, 8 * S, 5 * S, 8 * S], fill=GREY, width=S)
    d.line([3 * S, 13 * S, 5 * S, 13 * S], fill=GREY, width=S)
    return img


def list_icon():
    img, d = canvas(16, 16)
    for y in (2, 6, 10):
        box(d, 1, y, 4, y + 3, BLUE)
        box(d, 6, y + 1, 15, y + 2, GREY)
    return img


def thumbs_icon():
    img, d = canvas(16, 16)
    for y in (1, 9):
        for x in (1, 9):
            box(d, x, y, x + 6, y + 6, (170, 200, 235), BLUE)
    return img


def pin_icon():
    img, d = canvas(16, 16)
    d.ellipse([1 * S, 1 * S, 11 * S, 11 * S], outline=BLUE_DARK, width=2 * S)
    d.line([9 * S, 9 * S, 15 * S, 15 * S], fill=BLUE_DARK, width=3 * S)
    return img


# ---- the top band ----

def band(w, h):
    img, d = canvas(w, h)
    top, bottom = (236, 240, 247), (200, 210, 226)
    for y in range(h * S):
        t = y / (h * S - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        d.line([0, y, w * S, y], fill=c)
    d.line([0, (h - 1) * S, w * S, (h - 1) * S], fill=(150, 160, 180), width=S)
    return img, d


def strip():
    w, h = 2000, 46
    img, d = band(w, h)
    # The program's mark and name in the band's left part.
    box(d, 8, 8, 38, 38, BLUE, BLUE_DARK, radius=6)
    box(d, 13, 13, 33, 29, (170, 200, 235), radius=2)
    d.polygon([(13 * S, 29 * S), (21 * S, 19 * S), (27 * S, 25 * S), (30 * S, 22 * S), (33 * S, 29 * S)],
              fill=(80, 140, 70))
    d.ellipse([27 * S, 14 * S, 31 * S, 18 * S], fill=(250, 214, 120))
    d.text((44 * S, 13 * S), "Corvane8", font=font(15), fill=BLUE_DARK)
    save(img, "strip", w, h)


def button(name, draw, w=48, h=44, hover=False):
    img, d = band(w, h)
    if hover:
        box(d, 1, 1, w - 1, h - 2, (255, 255, 255, 0), (110, 140, 200), radius=4)
        overlay = Image.new("RGBA", img.size, (255, 255, 255, 90))
        mask = Image.new("L", img.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle([2 * S, 2 * S, (w - 2) * S, (h - 3) * S], radius=4 * S, fill=255)
        img.paste(overlay, (0, 0), mask)
        d = ImageDraw.Draw(img)
    draw(d, w, h)
    save(img, name + ("_hover" if hover else ""), w, h)


def label(d, w, text):
    f = font(8)
    tw = d.textlength(text, font=f)
    d.text(((w * S - tw) / 2, 31 * S), text, font=f, fill=BLUE_DARK)


def b_file(d, w, h):
    d.polygon([(16 * S, 4 * S), (28 * S, 4 * S), (33 * S, 9 * S), (33 * S, 28 * S), (16 * S, 28 * S)],
              fill=PAPER, outline=GREY, width=S)
    for y in (12, 16, 20, 24):
        d.line([19 * S, y * S, 30 * S, y * S], fill=(150, 160, 180), width=S)
    label(d, w, "File")


def b_edit(d, w, h):
    box(d, 14, 6, 32, 27, PAPER, GREY)
    d.polygon([(20 * S, 24 * S), (32 * S, 8 * S), (36 * S, 11 * S), (24 * S, 27 * S), (19 * S, 28 * S)],
              fill=FOLDER, outline=FOLDER_DARK)
    label(d, w, "Edit")


def b_view(d, w, h):
    box(d, 12, 5, 36, 28, PAPER, GREY)
    box(d, 13, 6, 19, 27, (214, 222, 236))
    box(d, 20, 6, 29, 27, (170, 200, 235))
    box(d, 30, 6, 35, 27, (214, 222, 236))
    label(d, w, "View")


def b_zoom(d, w, h):
    d.ellipse([12 * S, 4 * S, 30 * S, 22 * S], fill=(235, 242, 252), outline=BLUE_DARK, width=2 * S)
    d.line([27 * S, 19 * S, 35 * S, 27 * S], fill=BLUE_DARK, width=3 * S)
    d.line([16 * S, 13 * S, 20 * S, 13 * S], fill=BLUE_DARK, width=S)
    d.line([22 * S, 13 * S, 26 * S, 13 * S], fill=BLUE_DARK, width=S)
    d.line([24 * S, 11 * S, 24 * S, 15 * S], fill=BLUE_DARK, width=S)
    label(d, w, "- Zoom +")


def b_refresh(d, w, h):
    d.arc([14 * S, 5 * S, 34 * S, 25 * S], 200, 520, fill=(60, 150, 70), width=3 * S)
    d.polygon([(30 * S, 3 * S), (36 * S, 10 * S), (28 * S, 11 * S)], fill=(60, 150, 70))
    label(d, w, "Refresh")


def b_options(d, w, h):
    d.ellipse([15 * S, 6 * S, 33 * S, 24 * S], fill=(170, 176, 188), outline=(90, 96, 108), width=S)
    for i in range(8):
        import math
        a = i * math.pi / 4
        x, y = 24 + 10 * math.cos(a), 15 + 10 * math.sin(a)
        d.ellipse([(x - 2.5) * S, (y - 2.5) * S, (x + 2.5) * S, (y + 2.5) * S], fill=(170, 176, 188))
    d.ellipse([20 * S, 11 * S, 28 * S, 19 * S], fill=(236, 240, 247), outline=(90, 96, 108), width=S)
    label(d, w, "Options")


def b_help(d, w, h):
    d.ellipse([13 * S, 4 * S, 35 * S, 26 * S], fill=BLUE, outline=BLUE_DARK, width=S)
    f = font(15)
    tw = d.textlength("?", font=f)
    d.text(((48 * S - tw) / 2, 5 * S), "?", font=f, fill=(255, 255, 255))
    label(d, w, "Help")


def b_about(d, w, h):
    box(d, 8, 6, 60, 28, BLUE, BLUE_DARK, radius=5)
    f = font(12)
    tw = d.textlength("C8", font=f)
    d.text(((w * S - tw) / 2, 8 * S), "C8", font=f, fill=(255, 255, 255))
    label(d, w, "Corvane8")


def progress():
    w, h = 185, 13
    img, d = canvas(w, h)
    top, bottom = (120, 190, 120), (40, 130, 60)
    for y in range(h * S):
        t = y / (h * S - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        d.line([0, y, w * S, y], fill=c)
    for x in range(0, w, 8):
        d.line([x * S, 0, x * S, h * S], fill=(30, 100, 45), width=S)
    save(img, "progress", w, h)


# ---- the options dialog's side picture ----

def options_side():
    w, h = 32, 360
    img, d = canvas(w, h)
    top, bottom = BLUE, BLUE_DARK
    for y in range(h * S):
        t = y / (h * S - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        d.line([0, y, w * S, y], fill=c)
    # A small gear near the top, the options' sign in the band as well.
    import math
    cx, cy = 16, 22
    for i in range(8):
        a = i * math.pi / 4
        x, y = cx + 9 * math.cos(a), cy + 9 * math.sin(a)
        d.ellipse([(x - 2.5) * S, (y - 2.5) * S, (x + 2.5) * S, (y + 2.5) * S], fill=(214, 222, 236))
    d.ellipse([(cx - 8) * S, (cy - 8) * S, (cx + 8) * S, (cy + 8) * S], fill=(214, 222, 236))
    d.ellipse([(cx - 3) * S, (cy - 3) * S, (cx + 3) * S, (cy + 3) * S], fill=BLUE)
    # The program's name, read from the bottom up.
    text = Image.new("RGBA", ((h - 60) * S, w * S), (0, 0, 0, 0))
    ImageDraw.Draw(text).text((8 * S, 6 * S), "Corvane8  Options", font=font(15), fill=(236, 240, 247))
    text = text.rotate(90, expand=True)
    img.alpha_composite(text, (0, 60 * S))
    save(img, "options_side", w, h)


def main():
    os.makedirs(OUT, exist_ok=True)
    save(folder(False), "closed", 16, 16)
    save(folder(True), "open", 16, 16)
    for k in ("drive", "cd", "disk", "netdrive"):
        save(drive(k), k, 16, 16)
    save(document((170, 200, 235)), "bmp", 16, 16)
    save(document((170, 200, 235), mark=(220, 60, 50)), "dbdoc", 16, 16)
    save(document((214, 222, 236)), "docs", 16, 16)
    save(tree_icon(), "tree", 16, 16)
    save(list_icon(), "flist", 16, 16)
    save(thumbs_icon(), "thumbs", 16, 16)
    save(pin_icon(), "pin", 16, 16)
    strip()
    for i, draw in enumerate((b_file, b_edit, b_view, b_zoom, b_refresh, b_options, b_help)):
        button("tbtn%d" % i, draw)
        button("tbtn%d" % i, draw, hover=True)
    button("tbtn7", b_about, w=68)
    progress()
    options_side()


if __name__ == "__main__":
    main()
