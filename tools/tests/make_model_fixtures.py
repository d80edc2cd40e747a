"""Writes a small ONNX network for the compiler console tests.

Usage: make_model_fixtures.py OUTDIR
  OUTDIR/conv_relu.onnx  Conv 3x3 (3 to 4 channels) then Relu on 1x3x8x8
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
weights = numpy_helper.from_array(
    np.random.RandomState(5).standard_normal((4, 3, 3, 3)).astype(np.float32), "w")
graph = helper.make_graph(
    [helper.make_node("Conv", ["x", "w"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
     helper.make_node("Relu", ["c"], ["y"])],
    "conv_relu",
    [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 8, 8])],
    [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 4, 8, 8])],
    [weights])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 7)])
model.ir_version = 6
with open(os.path.join(out, "conv_relu.onnx"), "wb") as f:
    f.write(model.SerializeToString())
