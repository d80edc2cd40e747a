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


def centre_box(width, height, target_width, target_height):
    """The converter's centre crop for a target's aspect ratio."""
    ratio = target_width / target_height
    crop_width, crop_height = width, height
    if width / height > ratio:
        crop_width = max(1, min(width, int(height * ratio)))
    else:
        crop_height = max(1, min(height, int(width / ratio)))
    x, y = (width - crop_width) >> 1, (height - crop_height) >> 1
    return (x, y, x + crop_width, y + crop_height)


def bmp32(path, image, fourth_bytes, alpha_mask):
    """A 32-bit BMP of the image's pixels with the given fourth bytes: without
    bit masks (a 40-byte header) or, with alpha_mask, a BITMAPV5 header with
    bit fields. Pillow writes neither with chosen fourth bytes."""
    width, height = image.size
    rgb = image.convert("RGB").tobytes()
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            i = y * width + x
            red, green, blue = rgb[3 * i:3 * i + 3]
            row += bytes((blue, green, red, fourth_bytes[i]))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    if alpha_mask:
        header = struct.pack("<IiiHHIIiiII", 124, width, height, 1, 32, 3, len(pixels),
                             2835, 2835, 0, 0)
        header += struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, alpha_mask)
        header += b"sRGB" + bytes(36) + bytes(12) + bytes(16)
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels),
                             2835, 2835, 0, 0)
    offset = 14 + len(header)
    path.write_bytes(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
                     header + pixels)


def thirty_two_bit_bmps():
    """Every third pixel's fourth byte is 0. Pillow reads the file without bit
    masks as plain RGB, and the one with an alpha mask as RGBA, whose scaling
    weights colours by alpha."""
    image = natural(61, 47)
    fourth = [0 if i % 3 == 0 else 255 for i in range(61 * 47)]
    box = centre_box(61, 47, 30, 20)
    bmp32(OUT / "bmp32_no_masks.bmp", image, fourth, 0)
    bmp32(OUT / "bmp32_v5_alpha.bmp", image, fourth, 0xFF000000)
    with Image.open(OUT / "bmp32_no_masks.bmp") as decoded:
        assert decoded.mode == "RGB"
        write_expected("bmp32_no_masks.bmp", decoded.resize((30, 20), Image.BICUBIC, box=box))
    with Image.open(OUT / "bmp32_v5_alpha.bmp") as decoded:
        assert decoded.mode == "RGBA"
        premultiplied = decoded.convert("RGBa").resize((30, 20), Image.BICUBIC, box=box)
        write_expected("bmp32_v5_alpha.bmp", premultiplied.convert("RGBA"))


def flat_pictures():
    """Flat pictures compress about as far as their formats allow, and must
    still convert."""
    image = Image.new("RGB", (2000, 2000), (255, 255, 255))
    image.save(OUT / "flat_2000.png")
    image.save(OUT / "flat_2000.jpg", quality=75)
    image.save(OUT / "flat_2000_progressive.jpg", quality=75, progressive=True)
    image.convert("P").save(OUT / "flat_2000.gif")


def with_size(data, at, size, byte_order):
    """data with the two sides written at at, as 16-bit values."""
    return data[:at] + struct.pack(byte_order + "HH", *size) + data[at + 4:]


def hostile_headers():
    """Small real pictures whose headers declare 16384 x 16384 pixels: their
    data could not fill that many."""
    huge = (16384, 16384)
    for name in ("jpeg_baseline.jpg", "jpeg_progressive.jpg"):
        whole = (OUT / name).read_bytes()
        frame = max(whole.find(b"\xff\xc0"), whole.find(b"\xff\xc2"))
        (OUT / f"huge_{name}").write_bytes(with_size(whole, frame + 5, huge, ">"))
    png = (OUT / "png_rgb.png").read_bytes()
    ihdr = struct.pack(">II", *huge) + png[24:29]
    (OUT / "huge_png.png").write_bytes(png[:16] + ihdr +
                                       struct.pack(">I", zlib.crc32(b"IHDR" + ihdr)) + png[33:])
    # A chunk declaring 2 GiB in a file of 2 KiB: the decoder made room first.
    idat = png.index(b"IDAT") - 4
    (OUT / "png_chunk_beyond_file.png").write_bytes(png[:idat] + struct.pack(">I", 0x7FFFFFF0) +
                                                    png[idat + 4:])
    gif = (OUT / "gif.gif").read_bytes()
    (OUT / "huge_gif.gif").write_bytes(with_size(gif, 6, huge, "<"))
    # The LZW TIFF's directory: its width and length entries made 16384.
    tiff = bytearray((OUT / "tiff_lzw.tif").read_bytes())
    directory = struct.unpack_from("<I", tiff, 4)[0]
    for entry in range(struct.unpack_from("<H", tiff, directory)[0]):
        at = directory + 2 + 12 * entry
        tag, kind = struct.unpack_from("<HH", tiff, at)
        if tag in (256, 257):
            struct.pack_into("<I" if kind == 4 else "<H", tiff, at + 8, 16384)
    (OUT / "huge_tiff_lzw.tif").write_bytes(bytes(tiff))
    # A JPEG whose frame no scan brings: its header, then the end of the image.
    whole = (OUT / "jpeg_baseline.jpg").read_bytes()
    (OUT / "jpeg_without_scan.jpg").write_bytes(whole[:whole.index(b"\xff\xda")] + b"\xff\xd9")


def damaged():
    (OUT / "random.bin").write_bytes(bytes(random.randrange(256) for _ in range(4096)))
    # Run-length coded BMP, which the decoders here do not read.
    bmp = bytearray((OUT / "bmp8.bmp").read_bytes())
    bmp[30:34] = struct.pack("<I", 1)
    (OUT / "bmp_rle8.bmp").write_bytes(bmp)
    # Pictures cut short, among them a BMP cut to 328 of its bytes.
    (OUT / "cut_bmp24.bmp").write_bytes((OUT / "bmp24.bmp").read_bytes()[:328])
    for name in ("bmp8.bmp", "gif.gif", "jpeg_baseline.jpg", "jpeg_progressive.jpg",
                 "png_rgb.png", "tiff_raw.tif", "tiff_lzw.tif"):
        whole = (OUT / name).read_bytes()
        (OUT / f"cut_{name}").write_bytes(whole[:len(whole) // 2])
    whole = (OUT / "jpeg_baseline.jpg").read_bytes()
    # A Huffman table declaring 512 symbols, where a table holds 256.
    table = whole.index(b"\xff\xc4") + 5
    (OUT / "oversized_huffman.jpg").write_bytes(whole[:table] + b"\x20" * 16 + whole[table + 16:])
    # A progressive JPEG whose first scan decodes its first component with DC
    # table 3, which no segment defines.
    whole = bytearray((OUT / "jpeg_progressive.jpg").read_bytes())
    whole[whole.index(b"\xff\xda") + 6] = 0x30
    (OUT / "undefined_huffman_table.jpg").write_bytes(whole)


OUT.mkdir(parents=True, exist_ok=True)
scaled_case("landscape_640x480", 640, 480, (80, 0, 560, 480))
scaled_case("portrait_480x640", 480, 640, (0, 80, 480, 560))
noise = Image.frombytes("RGB", (224, 224), bytes(random.randrange(256) for _ in range(224 * 224 * 3)))
noise.save(OUT / "noise_224x224.png")
write_expected("noise_224x224", noise)
format_matrix()
damaged()
thirty_two_bit_bmps()
flat_pictures()
hostile_headers()
