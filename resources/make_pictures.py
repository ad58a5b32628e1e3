#!/usr/bin/python3
"""Draws the two embedded pictures of the window:

DefaultImage.png (1024 x 768, with alpha): shown on the render area until a
picture is loaded; it tells a newcomer the three ways of bringing one in.
HourGlass.png (310 x 232, with alpha): a white hourglass on a grey rounded
rectangle, shown while a conversion is pending.

Needs the Debian package python3-pil; uses the application font beside it.
"""
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "VAGRounded-Light.ttf")
SCALE = 4  # draw large, then shrink, for smooth edges


def font(size):
    return ImageFont.truetype(FONT, size * SCALE)


def s(*values):
    return [v * SCALE for v in values]


def draw_file_icon(d, x, y, colour):
    # A sheet with a folded corner and an arrow falling onto it.
    d.rounded_rectangle(s(x, y + 14, x + 46, y + 74), radius=6 * SCALE, outline=colour, width=4 * SCALE)
    d.polygon(s(x + 30, y + 14, x + 46, y + 30, x + 30, y + 30), fill=colour)
    d.line(s(x + 23, y - 6, x + 23, y + 40), fill=colour, width=5 * SCALE)
    d.polygon(s(x + 11, y + 30, x + 35, y + 30, x + 23, y + 48), fill=colour)


def draw_clipboard_icon(d, x, y, colour):
    d.rounded_rectangle(s(x, y + 6, x + 48, y + 74), radius=7 * SCALE, outline=colour, width=4 * SCALE)
    d.rounded_rectangle(s(x + 12, y, x + 36, y + 14), radius=4 * SCALE, fill=colour)
    for row in range(3):
        d.line(s(x + 11, y + 32 + row * 13, x + 37, y + 32 + row * 13), fill=colour, width=4 * SCALE)


def draw_camera_icon(d, x, y, colour):
    d.rounded_rectangle(s(x - 6, y + 20, x + 56, y + 70), radius=8 * SCALE, outline=colour, width=4 * SCALE)
    d.rounded_rectangle(s(x + 12, y + 10, x + 36, y + 22), radius=3 * SCALE, fill=colour)
    d.ellipse(s(x + 11, y + 29, x + 39, y + 57), outline=colour, width=4 * SCALE)
    d.ellipse(s(x + 21, y + 39, x + 29, y + 47), fill=colour)


def default_image():
    w, h = 1024, 768
    image = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    # A soft dark panel; its corners stay transparent.
    d.rounded_rectangle(s(24, 24, w - 24, h - 24), radius=36 * SCALE, fill=(40, 46, 56, 235))
    accent = (120, 200, 255, 255)
    text = (235, 238, 242, 255)
    dim = (170, 178, 190, 255)

    title = font(64)
    d.text((w * SCALE // 2, 110 * SCALE), "ZEMui", font=title, fill=text, anchor="mm")
    d.text((w * SCALE // 2, 172 * SCALE), "Bring in a picture to see it as an MSX screen", font=font(26),
           fill=dim, anchor="mm")

    rows = [
        (draw_file_icon, "Drop a picture file onto this window",
         "PNG, JPEG, ZEM, SC and SR files, and more"),
        (draw_clipboard_icon, "Paste a picture from the clipboard",
         "Ctrl+V or the Paste button"),
        (draw_camera_icon, "Take stills from a camera",
         "the Capture from camera... button"),
    ]
    top = 250
    for i, (icon, headline, detail) in enumerate(rows):
        y = top + i * 130
        d.rounded_rectangle(s(120, y - 10, w - 120, y + 100), radius=22 * SCALE, fill=(54, 62, 75, 255))
        icon(d, 168, y + 6, accent)
        d.text((270 * SCALE, (y + 30) * SCALE), headline, font=font(30), fill=text, anchor="lm")
        d.text((270 * SCALE, (y + 68) * SCALE), detail, font=font(22), fill=dim, anchor="lm")

    d.text((w * SCALE // 2, 680 * SCALE),
           "Then choose the screen, palette and dithering on the right: the preview follows every change.",
           font=font(20), fill=dim, anchor="mm")
    return image.resize((w, h), Image.LANCZOS)


def hourglass_image():
    w, h = 310, 232
    image = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    d.rounded_rectangle(s(0, 0, w - 1, h - 1), radius=32 * SCALE, fill=(96, 96, 96, 220))
    white = (255, 255, 255, 255)
    cx, top, bottom = w // 2, 36, h - 36
    half = 46
    # Top and bottom bars.
    d.rounded_rectangle(s(cx - half - 10, top - 8, cx + half + 10, top + 4), radius=5 * SCALE, fill=white)
    d.rounded_rectangle(s(cx - half - 10, bottom - 4, cx + half + 10, bottom + 8), radius=5 * SCALE, fill=white)
    # The glass, and the sand in both halves.
    mid = (top + bottom) // 2
    outline = [(cx - half, top + 4), (cx + half, top + 4), (cx + 6, mid), (cx + half, bottom - 4),
               (cx - half, bottom - 4), (cx - 6, mid)]
    d.line(s(*[c for p in outline + outline[:1] for c in p]), fill=white, width=6 * SCALE, joint="curve")
    d.polygon(s(cx - 30, top + 26, cx + 30, top + 26, cx + 4, mid - 6, cx - 4, mid - 6), fill=white)
    d.polygon(s(cx - 3, mid, cx + 3, mid, cx + 3, bottom - 30, cx - 3, bottom - 30), fill=white)
    d.polygon(s(cx, bottom - 34, cx + 36, bottom - 6, cx - 36, bottom - 6), fill=white)
    return image.resize((w, h), Image.LANCZOS)


default_image().save(os.path.join(HERE, "DefaultImage.png"), optimize=True)
hourglass_image().save(os.path.join(HERE, "HourGlass.png"), optimize=True)
