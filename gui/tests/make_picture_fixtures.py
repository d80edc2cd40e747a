"""Pictures for the GUI's picture-to-tensor tests, drawn with Pillow, and the
tensors they must give, computed with numpy in float64 and stored as float32.

Every picture of cases.txt is made of flat blocks that the network size
divides by whole factors (after the centre crop), so nearest-pixel scaling
has one right answer. Beside them: noise in each format, whole and cut short,
and headers that declare more pixels than the GUI decodes. cases.txt lists
one conversion per line:
picture width height format divider adder depth planar expected
"""
import io
import os
import struct
import sys

import numpy as np
from PIL import Image

FORMATS = {"rgb": (0, 1, 2), "rbg": (0, 2, 1), "grb": (1, 0, 2), "gbr": (1, 2, 0),
           "brg": (2, 0, 1), "bgr": (2, 1, 0), "intensity": None}
FORMAT_CODES = {name: code for code, name in enumerate(FORMATS)}


def blocks(colours, block):
    """A picture of flat blocks: colours is rows x columns x 3."""
    return np.repeat(np.repeat(np.asarray(colours, np.uint8), block, axis=0), block, axis=1)


def tensor(pixels, fmt, divider, adder, depth, planar):
    """The input tensor of a network-sized picture (height x width x 3)."""
    rgb = pixels.astype(np.float64) / divider + adder
    if FORMATS[fmt] is None:
        values = (rgb[..., 1] * 0.587 + rgb[..., 0] * 0.299 + rgb[..., 2] * 0.114)[..., None]
    else:
        values = rgb[..., list(FORMATS[fmt])]
    values = values.astype(np.float32)
    height, width, count = values.shape
    if planar:
        even = width + (width & 1)
        planes = np.zeros((count, height, even), np.float32)
        planes[:, :, :width] = values.transpose(2, 0, 1)
        return planes
    if depth in (2, 4):
        values = np.concatenate([values, np.zeros((height, width, 1), np.float32)], axis=2)
    return values


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as picture:
        picture.write(data)


def jpeg_header(width, height):
    """A small JPEG's markers up to its scan, its frame saying width x height."""
    encoded = io.BytesIO()
    Image.new("RGB", (16, 16), (9, 9, 9)).save(encoded, "JPEG")
    data = bytearray(encoded.getvalue())
    frame = data.index(b"\xff\xc0")
    struct.pack_into(">HH", data, frame + 5, height, width)
    scan = data.index(b"\xff\xda")
    return bytes(data[:scan + 2 + struct.unpack(">H", data[scan + 2:scan + 4])[0]])


def gif_header(width, height):
    """A GIF whose screen and only image are width x height, with one LZW code."""
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0, 0, 0) +
            b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) +
            b"\x08\x02\x4c\x01\x00;")


def main(out):
    rng = np.random.default_rng(19)
    cases = []

    def case(picture, network_pixels, fmt, divider, adder, depth, planar):
        height, width = network_pixels.shape[:2]
        name = "%s_%s_%d_%s.bin" % (os.path.splitext(picture)[0], fmt, depth,
                                    "planar" if planar else "interleaved")
        tensor(network_pixels, fmt, divider, adder, depth, planar).tofile(os.path.join(out, name))
        cases.append("%s %d %d %d %r %r %d %d %s" % (picture, width, height, FORMAT_CODES[fmt],
                                                     divider, adder, depth, planar, name))

    # 4 x 3 blocks of 8 x 8 pixels for a 4 x 3 input.
    colours = rng.integers(0, 256, (3, 4, 3))
    Image.fromarray(blocks(colours, 8)).save(os.path.join(out, "blocks_4x3.png"))
    network = blocks(colours, 1)
    case("blocks_4x3.png", network, "rgb", 127.5, -1.0, 4, False)
    case("blocks_4x3.png", network, "bgr", 255.0, 0.0, 3, True)
    case("blocks_4x3.png", network, "intensity", 58.0, 0.25, 2, False)
    case("blocks_4x3.png", network, "brg", 1.0, -128.0, 3, True)

    # Odd width: 5 x 3 blocks of 4 x 4 pixels.
    colours = rng.integers(0, 256, (3, 5, 3))
    Image.fromarray(blocks(colours, 4)).save(os.path.join(out, "blocks_5x3.bmp"))
    network = blocks(colours, 1)
    case("blocks_5x3.bmp", network, "gbr", 255.0, 0.0, 3, True)
    case("blocks_5x3.bmp", network, "intensity", 255.0, 0.0, 1, True)
    case("blocks_5x3.bmp", network, "rbg", 2.0, 0.5, 4, False)

    # Pictures wider and taller than the square input: bands of another
    # colour outside the centred square must not reach the tensor.
    square = rng.integers(0, 256, (2, 2, 3))
    wide = np.zeros((480, 640, 3), np.uint8)
    wide[:, :80] = (255, 0, 0)
    wide[:, 560:] = (0, 0, 255)
    wide[:, 80:560] = blocks(square, 240)
    Image.fromarray(wide).save(os.path.join(out, "wide_640x480.png"))
    case("wide_640x480.png", blocks(square, 112), "rgb", 1.0, 0.0, 4, False)

    tall = np.zeros((900, 300, 3), np.uint8)
    tall[:300] = (255, 0, 0)
    tall[600:] = (0, 0, 255)
    tall[300:600] = blocks(square, 150)
    Image.fromarray(tall).save(os.path.join(out, "tall_300x900.png"))
    case("tall_300x900.png", blocks(square, 112), "rgb", 1.0, 0.0, 4, False)

    # One flat colour, for the comparison with the image converter library.
    Image.new("RGB", (37, 23), (200, 100, 51)).save(os.path.join(out, "uniform_37x23.png"))

    # Noise in each format, whole and cut in half: the data ends before the
    # picture does.
    noise = Image.fromarray(rng.integers(0, 256, (48, 64, 3), dtype=np.uint8))
    for name, picture, kind in (("noise_64x48.png", noise, "PNG"),
                                ("noise_64x48.gif", noise, "GIF"),
                                ("noise_64x48.bmp", noise, "BMP"),
                                ("noise_64x48_palette.bmp", noise.convert("P"), "BMP"),
                                ("noise_64x48.jpg", noise, "JPEG")):
        encoded = io.BytesIO()
        picture.save(encoded, kind)
        data = encoded.getvalue()
        stem, suffix = os.path.splitext(name)
        write(out, name, data)
        write(out, stem + "_cut" + suffix, data[:len(data) // 2])

    # Headers that declare far more pixels than the files hold.
    write(out, "header_16384x16384.jpg", jpeg_header(16384, 16384))
    write(out, "header_65535x4096.gif", gif_header(65535, 4096))

    with open(os.path.join(out, "cases.txt"), "w") as listing:
        listing.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
