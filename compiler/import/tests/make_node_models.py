"""Turns onnx's node test models into models the reader can import: the
first graph input stays the network input, every further input becomes an
initializer holding the test's own input data.

Usage: make_node_models.py OUTDIR
"""
import os
import sys

import onnx

NODE_TESTS = "/usr/share/libonnx-testdata/data/node"


def convert(case_dir):
    model = onnx.load(os.path.join(case_dir, "model.onnx"))
    graph = model.graph
    inputs = list(graph.input)
    for k, value in enumerate(inputs[1:], start=1):
        path = os.path.join(case_dir, "test_data_set_0", "input_%d.pb" % k)
        if not os.path.exists(path):
            return None
        tensor = onnx.TensorProto()
        with open(path, "rb") as f:
            tensor.ParseFromString(f.read())
        tensor.name = value.name
        graph.initializer.append(tensor)
    # Before IR 4 every initializer is listed among the graph inputs too.
    if model.ir_version >= 4:
        del graph.input[1:]
    return model


def main(outdir):
    for name in sorted(os.listdir(NODE_TESTS)):
        model = convert(os.path.join(NODE_TESTS, name))
        if model is None:
            continue
        with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
            f.write(model.SerializeToString())


if __name__ == "__main__":
    main(sys.argv[1])
