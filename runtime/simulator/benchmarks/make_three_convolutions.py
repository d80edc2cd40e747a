"""The fixed network of the convolution benchmark: three 3 x 3 convolutions
with padding 1 and ReLU, 3 -> 16 -> 32 -> 32 channels over 224 x 224.

Writes into the directory given as the only argument: three_convolutions.onnx,
its input interleaved as the host hands it over (input.bin, 224 x 224 x 4),
and for the benchmark's own direct convolution the same input planar
(input_planar.bin, 3 x 224 x 224) and the weights and biases of each layer
(w<i>.bin as N x C x 3 x 3, b<i>.bin), all little-endian float32.
"""
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
rng = np.random.default_rng(224)
SIDE = 224
CHANNELS = [3, 16, 32, 32]

x = rng.uniform(-1.0, 1.0, size=(CHANNELS[0], SIDE, SIDE)).astype(np.float32)
x.astype("<f4").tofile(out / "input_planar.bin")
hwc = x.transpose(1, 2, 0)
np.concatenate([hwc, np.zeros((SIDE, SIDE, 1), np.float32)], axis=2).astype("<f4").tofile(out / "input.bin")

nodes, initializers, previous = [], [], "x"
for i in range(3):
    w = (rng.standard_normal((CHANNELS[i + 1], CHANNELS[i], 3, 3)) / np.sqrt(9 * CHANNELS[i])).astype(np.float32)
    b = (rng.standard_normal(CHANNELS[i + 1]) * 0.1).astype(np.float32)
    w.astype("<f4").tofile(out / f"w{i}.bin")
    b.astype("<f4").tofile(out / f"b{i}.bin")
    initializers += [numpy_helper.from_array(w, f"w{i}"), numpy_helper.from_array(b, f"b{i}")]
    output = "y" if i == 2 else f"r{i}"
    nodes += [helper.make_node("Conv", [previous, f"w{i}", f"b{i}"], [f"c{i}"], kernel_shape=[3, 3],
                               pads=[1, 1, 1, 1]),
              helper.make_node("Relu", [f"c{i}"], [output])]
    previous = output

graph = helper.make_graph(nodes, "three_convolutions",
                          [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, CHANNELS[0], SIDE, SIDE])],
                          [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, CHANNELS[3], SIDE, SIDE])],
                          initializer=initializers)
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
model.ir_version = 6
onnx.checker.check_model(model)
onnx.save(model, out / "three_convolutions.onnx")
