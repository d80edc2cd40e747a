"""Writes the small ONNX models the reader's loading tests use.

Usage: make_reader_models.py OUTDIR
"""
import os
import sys

from onnx import helper

from model_parts import info


def relu_model(ir_version, opset):
    graph = helper.make_graph([helper.make_node("Relu", ["x"], ["y"])], "relu", [info("x", [1, 3, 4, 5])],
                              [info("y", [1, 3, 4, 5])])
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
