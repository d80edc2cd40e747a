"""Writes the bundled sample: a small classification network and a picture.

Usage: make_sample.py OUTDIR
  OUTDIR/sample_network.onnx  Conv-BN-Relu-MaxPool-Conv-Relu-GAP-Flatten-Gemm,
                              input 1x3x32x32, ten classes, fixed weights
  OUTDIR/sample_picture.png   a 64x48 colour picture
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper
from PIL import Image


def tensor(name, array):
    return numpy_helper.from_array(array.astype(np.float32), name)


def sample_network():
    rng = np.random.RandomState(2026)
    initializers = [
        tensor("conv1_w", rng.standard_normal((8, 3, 3, 3)) * 0.3),
        tensor("conv1_b", rng.standard_normal(8) * 0.1),
        tensor("bn_scale", 1.0 + rng.standard_normal(8) * 0.1),
        tensor("bn_bias", rng.standard_normal(8) * 0.1),
        tensor("bn_mean", rng.standard_normal(8) * 0.1),
        tensor("bn_var", 1.0 + np.abs(rng.standard_normal(8)) * 0.1),
        tensor("conv2_w", rng.standard_normal((16, 8, 3, 3)) * 0.2),
        tensor("conv2_b", rng.standard_normal(16) * 0.1),
        tensor("fc_w", rng.standard_normal((10, 16)) * 0.5),
        tensor("fc_b", rng.standard_normal(10) * 0.1),
    ]
    nodes = [
        helper.make_node("Conv", ["image", "conv1_w", "conv1_b"], ["c1"],
                         kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
        helper.make_node("BatchNormalization",
                         ["c1", "bn_scale", "bn_bias", "bn_mean", "bn_var"], ["b1"]),
        helper.make_node("Relu", ["b1"], ["r1"]),
        helper.make_node("MaxPool", ["r1"], ["p1"], kernel_shape=[2, 2], strides=[2, 2]),
        helper.make_node("Conv", ["p1", "conv2_w", "conv2_b"], ["c2"],
                         kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
        helper.make_node("Relu", ["c2"], ["r2"]),
        helper.make_node("GlobalAveragePool", ["r2"], ["g"]),
        helper.make_node("Flatten", ["g"], ["f"], axis=1),
        helper.make_node("Gemm", ["f", "fc_w", "fc_b"], ["scores"], transB=1),
    ]
    graph = helper.make_graph(
        nodes, "kova_sample",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 32, 32])],
        [helper.make_tensor_value_info("scores", TensorProto.FLOAT, [1, 10])],
        initializers)
    return helper.make_model(graph, ir_version=6, producer_name="kova-sample",
                             opset_imports=[helper.make_opsetid("", 7)])


def conv2d(x, w, b=None, pads=(0, 0, 0, 0), strides=(1, 1), group=1):
    """Direct float64 convolution of a 1xCxHxW tensor; pads are top, left, bottom, right."""
    x = np.pad(np.asarray(x, np.float64)[0], ((0, 0), (pads[0], pads[2]), (pads[1], pads[3])))
    w = np.asarray(w, np.float64)
    m, cg, kh, kw = w.shape
    # Every window at once: channels x rows x columns x kernel rows x kernel columns.
    windows = np.lib.stride_tricks.sliding_window_view(x, (kh, kw), axis=(1, 2))[:, ::strides[0], ::strides[1]]
    per_group = m // group
    y = np.concatenate([np.einsum("ochw,cijhw->oij", w[g * per_group:(g + 1) * per_group],
                                  windows[g * cg:(g + 1) * cg]) for g in range(group)])
    if b is not None:
        y += np.asarray(b, np.float64)[:, None, None]
    return y[None]


def sample_scores(image):
    """The sample network's ten scores for a 1x3x32x32 image, in float64."""
    weights = {t.name: numpy_helper.to_array(t).astype(np.float64) for t in sample_network().graph.initializer}
    per_channel = lambda name: weights[name][None, :, None, None]
    c1 = conv2d(image, weights["conv1_w"], weights["conv1_b"], (1, 1, 1, 1))
    b1 = (c1 - per_channel("bn_mean")) / np.sqrt(per_channel("bn_var") + 1e-5) * per_channel("bn_scale") \
        + per_channel("bn_bias")
    r1 = np.maximum(b1, 0)
    p1 = r1.reshape(1, 8, 16, 2, 16, 2).max(axis=(3, 5))
    r2 = np.maximum(conv2d(p1, weights["conv2_w"], weights["conv2_b"], (1, 1, 1, 1)), 0)
    return r2.mean(axis=(2, 3)) @ weights["fc_w"].T + weights["fc_b"]


def sample_picture():
    y, x = np.mgrid[0:48, 0:64]
    pixels = np.stack([x * 4, y * 5, (x + y) * 2], axis=-1).clip(0, 255).astype(np.uint8)
    return Image.fromarray(pixels, "RGB")


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "sample_network.onnx"), "wb") as f:
        f.write(sample_network().SerializeToString())
    sample_picture().save(os.path.join(outdir, "sample_picture.png"))


if __name__ == "__main__":
    main(sys.argv[1])
