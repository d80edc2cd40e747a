"""Writes the pictures the image converter tests decode and, beside each, what
Pillow makes of it: the decoded RGB bytes, or the cropped and scaled RGB bytes
for the scaling cases. Usage: make_picture_fixtures.py OUTDIR"""

import random
import struct
import sys
import zlib
from pathlib import Path

from PIL import Image, ImageDraw

OUT = Path(sys.argv[1])
random.seed(7)


def write_expected(name, image):
    (OUT / f"{name}.rgb").write_bytes(image.convert("RGB").tobytes())


def flat_shapes(width, height):
    """Flat coloured shapes with sharp edges: any wrong crop, filter or
    sampling offset shows along the edges."""
    image = Image.new("RGB", (width, height), (30, 90, 160))
    draw = ImageDraw.Draw(image)
    for _ in range(40):
        x0, y0 = random.randrange(width), random.randrange(height)
        x1, y1 = x0 + random.randrange(8, width // 3), y0 + random.randrange(8, height // 3)
        colour = tuple(random.randrange(256) for _ in range(3))
        kind = random.randrange(3)
        if kind == 0:
            draw.rectangle((x0, y0, x1, y1), fill=colour)
        elif kind == 1:
            draw.ellipse((x0, y0, x1, y1), fill=colour)
        else:
            draw.polygon([(x0, y0), (x1, y0 + 5), ((x0 + x1) // 2, y1)], fill=colour)
    # A frame of single-pixel lines on the crop's borders and the picture's.
    draw.rectangle((0, 0, width - 1, height - 1), outline=(250, 250, 0))
    return image


def scaled_case(name, width, height, box):
    image = flat_shapes(width, height)
    image.save(OUT / f"{name}.png")
    write_expected(name, image.resize((224, 224), Image.BICUBIC, box=box))


def natural(width, height):
    """Gradients, shapes and noise: the kind of content lossy coders meet."""
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 255) // width, (y * 255) // height, ((x + y) * 7) % 256)
                   for y in range(height) for x in range(width)])
    draw = ImageDraw.Draw(image)
    draw.ellipse((5, 5, width // 2, height // 2), fill=(200, 40, 60))
    draw.rectangle((width // 2, height // 3, width - 4, height - 6), fill=(20, 180, 90))
    for _ in range(width * height // 20):
        image.putpixel((random.randrange(width), random.randrange(height)),
                       tuple(random.randrange(256) for _ in range(3)))
    return image


def png_16bit_rgb(path, width, height):
    """Pillow writes no 16-bit RGB PNG, so this one is assembled by hand."""
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(struct.pack(">HHH", random.randrange(65536),
                                             random.randrange(65536), random.randrange(65536))
                                 for _ in range(width))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" +
                     chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def format_matrix():
    base = natural(61, 47)
    rgba = base.copy()
    rgba.putalpha(Image.linear_gradient("L").resize(base.size))
    palette = base.quantize(64)
    cases = {
        "bmp24.bmp": (base, {}),
        "bmp8.bmp": (palette, {}),
        "bmp1.bmp": (base.convert("1"), {}),
        "gif.gif": (palette, {}),
        "jpeg_baseline.jpg": (base, {"quality": 90}),
        "jpeg_progressive.jpg": (base, {"quality": 90, "progressive": True}),
        "png_rgb.png": (base, {}),
        "png_rgba.png": (rgba, {}),
        "png_palette.png": (palette, {}),
        "tiff_raw.tif": (base, {"compression": "raw"}),
        "tiff_lzw.tif": (base, {"compression": "tiff_lzw"}),
    }
    for name, (image, options) in cases.items():
        image.save(OUT / name, **options)
    png_16bit_rgb(OUT / "png_rgb16.png", 23, 17)
    # Two frames: the converter reads the first, as Pillow does on opening.
    second = base.transpose(Image.ROTATE_180).quantize(64)
    palette.save(OUT / "gif_animated.gif", save_all=True, append_images=[second], duration=100)
    for name in list(cases) + ["png_rgb16.png", "gif_animated.gif"]:
        with Image.open(OUT / name) as decoded:
            write_expected(name, decoded)


def damaged():
    (OUT / "random.bin").write_bytes(bytes(random.randrange(256) for _ in range(4096)))
    # Run-length coded BMP, which the decoders here do not read.
    bmp = bytearray((OUT / "bmp8.bmp").read_bytes())
    bmp[30:34] = struct.pack("<I", 1)
    (OUT / "bmp_rle8.bmp").write_bytes(bmp)
    whole = (OUT / "jpeg_baseline.jpg").read_bytes()
    (OUT / "truncated.jpg").write_bytes(whole[:len(whole) // 2])
    # A Huffman table declaring 512 symbols, where a table holds 256.
    table = whole.index(b"\xff\xc4") + 5
    (OUT / "oversized_huffman.jpg").write_bytes(whole[:table] + b"\x20" * 16 + whole[table + 16:])


OUT.mkdir(parents=True, exist_ok=True)
scaled_case("landscape_640x480", 640, 480, (80, 0, 560, 480))
scaled_case("portrait_480x640", 480, 640, (0, 80, 480, 560))
noise = Image.frombytes("RGB", (224, 224), bytes(random.randrange(256) for _ in range(224 * 224 * 3)))
noise.save(OUT / "noise_224x224.png")
write_expected("noise_224x224", noise)
format_matrix()
damaged()
