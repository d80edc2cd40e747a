"""Writes the small ONNX models the reader's loading tests use.

Usage: make_reader_models.py OUTDIR
"""
import os
import sys

from onnx import TensorProto, helper


def relu_model(ir_version, opset):
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 4, 5])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 3, 4, 5])
    graph = helper.make_graph([helper.make_node("Relu", ["x"], ["y"])], "relu", [x], [y])
    return helper.make_model(graph, ir_version=ir_version,
                             opset_imports=[helper.make_opsetid("", opset)],
                             producer_name="kova-tests")


def main(outdir):
    models = {
        "relu_ir6_opset7.onnx": relu_model(6, 7),
        "relu_ir7_opset11.onnx": relu_model(7, 11),
        "relu_ir9_opset13.onnx": relu_model(9, 13),
    }
    for name, model in models.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(model.SerializeToString())


if __name__ == "__main__":
    main(sys.argv[1])
