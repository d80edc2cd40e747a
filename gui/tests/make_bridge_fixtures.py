"""Small ONNX networks for the GUI's runtime bridge tests, with inputs and the
outputs numpy computes for them (float64, stored as float32, NCHW).

conv_relu.onnx: a 1x1 convolution with bias (3 -> 2 channels) and Relu on a
6 x 4 picture; conv_relu_input.bin and conv_relu_expected.bin.
two_inputs.onnx: the sum of two inputs, which the GUI must refuse.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def save(model, path):
    onnx.checker.check_model(model)
    onnx.save(model, path)


def conv_relu(out):
    rng = np.random.default_rng(20)
    weights = rng.uniform(-1, 1, (2, 3, 1, 1)).astype(np.float32)
    bias = np.array([0.25, -0.5], np.float32)
    picture = rng.uniform(0, 1, (1, 3, 4, 6)).astype(np.float32)
    graph = helper.make_graph(
        [helper.make_node("Conv", ["x", "w", "b"], ["c"]), helper.make_node("Relu", ["c"], ["y"])],
        "conv_relu",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 4, 6])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 2, 4, 6])],
        [numpy_helper.from_array(weights, "w"), numpy_helper.from_array(bias, "b")])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)]),
         os.path.join(out, "conv_relu.onnx"))
    sums = np.einsum("oc,nchw->nohw", weights[:, :, 0, 0].astype(np.float64),
                     picture.astype(np.float64)) + bias.astype(np.float64)[None, :, None, None]
    picture.tofile(os.path.join(out, "conv_relu_input.bin"))
    np.maximum(sums, 0).astype(np.float32).tofile(os.path.join(out, "conv_relu_expected.bin"))


def two_inputs(out):
    shape = [1, 3, 4, 4]
    graph = helper.make_graph(
        [helper.make_node("Add", ["a", "b"], ["y"])], "two_inputs",
        [helper.make_tensor_value_info(name, TensorProto.FLOAT, shape) for name in ("a", "b")],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, shape)])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)]),
         os.path.join(out, "two_inputs.onnx"))


def main(out):
    conv_relu(out)
    two_inputs(out)


if __name__ == "__main__":
    main(sys.argv[1])
