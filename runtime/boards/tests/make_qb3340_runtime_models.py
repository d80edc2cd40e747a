"""Writes ONNX networks with several results for the QB3340 family and
numpy's answers for them (float64), to run through the runtime. The
single-result networks come from the emulator's own fixtures.

Usage: make_qb3340_runtime_models.py OUTDIR
  OUTDIR/NAME.onnx    the network, one input "x"
  OUTDIR/NAME.in      its input, float32, C x H x W
  OUTDIR/NAME.out     numpy's results one after another, float64, each
                      C x H x W, in the order of the nodes that make them
  OUTDIR/cases.txt    per network: NAME, input C H W, the number of
                      results, then C H W of each
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "emulator", "tests"))
from make_emulator_models import conv, const, pool, randn, sigmoid  # noqa: E402


def graph_model(nodes, input_shape, outputs, initializers=()):
    graph = helper.make_graph(
        nodes, "kova_qb3340_runtime",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1] + list(input_shape))],
        [helper.make_tensor_value_info(name, TensorProto.FLOAT, [1] + list(shape))
         for name, shape in outputs],
        list(initializers))
    return helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)])


def cases():
    n = helper.make_node
    # A scaled input read by two branches: a map and a vector result.
    x = randn([3, 6, 7])
    a = x * 1.5
    s = sigmoid(a)
    g = np.abs(a).mean(axis=(1, 2), keepdims=True)
    nodes = [n("Mul", ["x", "k"], ["a"]), n("Sigmoid", ["a"], ["s"]), n("Abs", ["a"], ["b"]),
             n("GlobalAveragePool", ["b"], ["g"])]
    yield ("map_and_vector", graph_model(nodes, [3, 6, 7], [("s", s.shape), ("g", g.shape)],
                                         [const("k", 1.5)]), x, [s, g])
    # A convolution read by three branches: three results of three sizes.
    x = randn([3, 6, 8])
    w = randn([8, 3, 3, 3], 0.3)
    b = randn(8)
    c = np.maximum(conv(x, w, b, (1, 1), [1, 1, 1, 1]), 0)
    p = pool(c, [2, 2], [2, 2], [0, 0, 0, 0], "max")
    m = c.mean(axis=(1, 2), keepdims=True)
    s = sigmoid(c)
    nodes = [n("Conv", ["x", "w", "b"], ["v"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
             n("Relu", ["v"], ["c"]),
             n("MaxPool", ["c"], ["p"], kernel_shape=[2, 2], strides=[2, 2]),
             n("GlobalAveragePool", ["c"], ["m"]),
             n("Sigmoid", ["c"], ["s"])]
    yield ("conv_three_branches",
           graph_model(nodes, [3, 6, 8], [("p", p.shape), ("m", m.shape), ("s", s.shape)],
                       [const("w", w), const("b", b)]),
           x, [p, m, s])
    # Results come in the order of the nodes that make them, whatever order
    # the graph declares its outputs in.
    x = randn([2, 6, 6])
    a = x * 0.5
    p = pool(a, [2, 2], [2, 2], [0, 0, 0, 0], "max")
    s = sigmoid(a)
    nodes = [n("Mul", ["x", "k"], ["a"]), n("MaxPool", ["a"], ["p"], kernel_shape=[2, 2], strides=[2, 2]),
             n("Sigmoid", ["a"], ["s"])]
    yield ("results_in_node_order",
           graph_model(nodes, [2, 6, 6], [("s", s.shape), ("p", p.shape)], [const("k", 0.5)]), x, [p, s])


def main(outdir):
    lines = []
    for name, onnx_model, x, results in cases():
        with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
            f.write(onnx_model.SerializeToString())
        x.astype(np.float32).tofile(os.path.join(outdir, name + ".in"))
        fields = [name] + ["%d" % d for d in x.shape] + ["%d" % len(results)]
        np.concatenate([r.astype(np.float64).ravel() for r in results]).tofile(
            os.path.join(outdir, name + ".out"))
        for result in results:
            fields += ["%d" % d for d in result.shape]
        lines.append(" ".join(fields))
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
