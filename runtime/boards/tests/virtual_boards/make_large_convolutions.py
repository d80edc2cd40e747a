"""Two networks of the same shape and different weights, each two 3 x 3
convolutions over 64 and 256 channels of 24 x 24, and numpy's float64
results. Each call has three tiles of positions, so a frame reads the weight
columns its cluster keeps, and many channels, so the vector cores' products
take most of the frame.

Usage: make_large_convolutions.py OUTDIR
Writes large_convolution_<k>.onnx and .output.bin (24 x 24 x 64) for k = 0
and 1, and their common input (input.bin, 24 x 24 x 64), little-endian
float32.
"""
import sys
from pathlib import Path

import numpy as np
from onnx import helper

root = Path(__file__).resolve().parents[4]
sys.path.insert(0, str(root / "runtime" / "simulator" / "tests" / "fixtures"))
sys.path.insert(0, str(root / "examples"))
from fixture_writer import FixtureFolder, floats, interleaved  # noqa: E402
from make_sample import conv2d  # noqa: E402

SIDE, CHANNELS, HIDDEN = 24, 64, 256
folder = FixtureFolder(sys.argv[1])
rng = np.random.default_rng(5590)
x = rng.uniform(-1.0, 1.0, size=(1, CHANNELS, SIDE, SIDE)).astype(np.float32)
folder.save("input", interleaved(x[0]))
for k in range(2):
    w1 = (rng.standard_normal((HIDDEN, CHANNELS, 3, 3)) / np.sqrt(9 * CHANNELS)).astype(np.float32)
    w2 = (rng.standard_normal((CHANNELS, HIDDEN, 3, 3)) / np.sqrt(9 * HIDDEN)).astype(np.float32)
    nodes = [helper.make_node("Conv", ["x", "w1"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
             helper.make_node("Relu", ["c"], ["r"]),
             helper.make_node("Conv", ["r", "w2"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1])]
    folder.model(f"large_convolution_{k}", nodes, x.shape, x.shape, [floats("w1", w1), floats("w2", w2)])
    y = conv2d(np.maximum(conv2d(x, w1, None, (1, 1, 1, 1)), 0), w2, None, (1, 1, 1, 1))
    folder.save(f"large_convolution_{k}.output", y[0].transpose(1, 2, 0))
