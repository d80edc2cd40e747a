"""Writes the declared-outputs table: networks whose graph outputs are read
by activations or by other layers, networks with layers that reach no
declared output, LSTMs that leave outputs unnamed, Concats at the QB3340
engine's limit of ten sources and a transposed convolution, each with
numpy's float64 answers and what each family's compiler must do with it:
run it and return exactly the declared outputs, in the order of the nodes
that make them ("runs"), or refuse it with a text naming the node
("refused TEXT").

Usage: make_declared_outputs.py OUTDIR
  OUTDIR/NAME.onnx, NAME.in, NAME.out, cases.txt and expectations.txt (the
  QB3340 family) as make_qb3340_table.py writes them, and
  expectations_qb5590.txt: the same lines for the QB5590 family.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qb3340_network_builder import CASES, Network, source, write_cases  # noqa: E402

# What each family must do, by network.
EXPECTED = {}

ACTIVATED_OUTPUT = "refused reads graph output"


def case(qb3340, qb5590):
    """Registers a network with what each family must do with it."""
    def register(build):
        def named():
            net, *rest = build()
            # Names the refusals can show.
            for k, node in enumerate(net.nodes):
                node.name = "%s_%d" % (node.op_type.lower(), k)
            return (net, *rest)
        named.__name__ = build.__name__
        # numpy's answers are written where either family runs it.
        runs = "runs" if "runs" in (qb3340, qb5590) else qb3340
        CASES.append((build.__name__, runs, named))
        EXPECTED[build.__name__] = (qb3340, qb5590)
        return build
    return register


def both(expectation):
    return case(expectation, expectation)


# A graph output that an activation also reads: the unactivated values are
# a result of their own, so the activation cannot fold into the layer.

@both(ACTIVATED_OUTPUT)
def conv_output_read_by_relu():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    return net, [c, net.relu(c)]


@both(ACTIVATED_OUTPUT)
def conv_output_read_by_relu_listed_last():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    return net, [net.relu(c), c]


@both(ACTIVATED_OUTPUT)
def conv_output_read_by_leaky_relu():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    return net, [c, net.leaky(c, 0.2)]


@both(ACTIVATED_OUTPUT)
def gemm_output_read_by_relu():
    net = source([2, 4, 4])
    g = net.gemm(net.flatten("x"), 6)
    return net, [net.relu(g), g]


@both(ACTIVATED_OUTPUT)
def add_output_read_by_leaky_relu():
    net = source([3, 6, 8])
    a = net.binary("Add", net.conv("x", 4, 1), net.conv("x", 4, 3, pads=1))
    return net, [a, net.leaky(a, 0.1)]


@both(ACTIVATED_OUTPUT)
def add_output_read_by_relu_listed_last():
    net = source([3, 6, 8])
    a = net.binary("Add", net.conv("x", 4, 1), net.conv("x", 4, 3, pads=1))
    return net, [net.relu(a), a]


@both("runs")
def conv_output_read_by_a_convolution():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    return net, [c, net.conv(c, 2, 1)]


@both("runs")
def conv_output_read_by_a_convolution_listed_last():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    d = net.conv(c, 2, 1)
    return net, [d, c], [c, d]


@both("runs")
def activated_output_read_by_a_convolution():
    net = source([3, 6, 8])
    r = net.relu(net.conv("x", 4, 3, pads=1))
    d = net.conv(r, 2, 1)
    return net, [d, r], [r, d]


# Layers that reach no declared output are left out.

@both("runs")
def dead_end_before_the_output():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    net.sigmoid(net.conv(c, 2, 1))
    return net, [net.relu(net.conv(c, 3, 1))]


@both("runs")
def dead_end_reading_the_output():
    net = source([3, 6, 8])
    c = net.relu(net.conv("x", 4, 3, pads=1))
    net.pool(net.conv(c, 2, 1), "max", 2, 2)
    return net, [c]


@both("runs")
def dead_ends_beside_two_outputs():
    net = source([3, 8, 8])
    a = net.conv("x", 4, 1)
    net.abs(net.conv("x", 2, 1))
    b = net.pool(a, "max", 2, 2)
    net.sigmoid(b)
    return net, [b, a], [a, b]


@both("runs")
def final_softmax_left_to_the_host():
    net = source([2, 4, 4])
    g = net.gemm(net.flatten("x"), 5)
    v = net.values[g]
    p = net.add("Softmax", [g], np.exp(v - v.max()) / np.exp(v - v.max()).sum(), axis=1)
    return net, [p], [g]


# An LSTM returns the outputs its graph declares, in the order Y, Y_h,
# Y_c, none that it leaves unnamed; the QB5590 family runs no LSTM.

def lstm_declaring(declared):
    net = Network(np.zeros([3, 1, 2]))
    net.values["x"] = net.randn([3, 1, 2])
    outputs = net.lstm("x", 3)
    node = net.nodes[-1]
    for k in range(3):
        if k not in declared:
            node.output[k] = ""
    return net, [outputs[k] for k in declared]


@case("runs", "refused Unsupported operation")
def lstm_without_y():
    return lstm_declaring([1, 2])


@case("runs", "refused Unsupported operation")
def lstm_without_y_h():
    return lstm_declaring([0, 2])


@case("runs", "refused Unsupported operation")
def lstm_without_y_c():
    return lstm_declaring([0, 1])


@case("runs", "refused Unsupported operation")
def lstm_declaring_y_alone():
    net = Network(np.zeros([3, 1, 2]))
    net.values["x"] = net.randn([3, 1, 2])
    y, _, _ = net.lstm("x", 3)
    return net, [y]


# An LSTM none of whose outputs the graph declares, one of them reaching a
# declared output through a layer the kit drops: that one alone is returned.

def lstm_output_through(op, k):
    net = Network(np.zeros([3, 1, 2]))
    net.values["x"] = net.randn([3, 1, 2])
    state = net.lstm("x", 3)[k]
    return net, [net.add(op, [state], net.values[state])]


@case("runs", "refused Unsupported operation")
def lstm_y_through_identity():
    return lstm_output_through("Identity", 0)


@case("runs", "refused Unsupported operation")
def lstm_y_through_dropout():
    return lstm_output_through("Dropout", 0)


@case("runs", "refused Unsupported operation")
def lstm_y_through_squeeze():
    net = Network(np.zeros([3, 1, 2]))
    net.values["x"] = net.randn([3, 1, 2])
    y = net.lstm("x", 3)[0]
    # Y as PyTorch exports it: steps x batch x hidden.
    return net, [net.add("Squeeze", [y], net.values[y][:, 0], axes=[1])]


@case("runs", "refused Unsupported operation")
def lstm_bidirectional_y_h_through_dropout():
    # Y_h is no first output: the Dropout links to the LSTM only by the
    # declared output traced back.
    net = Network(np.zeros([4, 1, 3]))
    net.values["x"] = net.randn([4, 1, 3])
    y_h = net.lstm("x", 5, direction="bidirectional")[1]
    return net, [net.add("Dropout", [y_h], net.values[y_h])]


@case("runs", "refused Unsupported operation")
def lstm_y_c_through_identity():
    return lstm_output_through("Identity", 2)


# The QB3340 engine links at most ten sources per block, a channel Concat's
# sources counted in its place.

def concat_of(net, count):
    return net.concat([net.conv("x", 1, 1) for _ in range(count)], 0)


@both("runs")
def concat_of_ten():
    net = source([2, 4, 6])
    return net, [net.conv(concat_of(net, 10), 2, 1)]


@case("refused Too many sources for Concat Block: 11", "runs")
def concat_of_eleven():
    net = source([2, 4, 6])
    return net, [net.conv(concat_of(net, 11), 2, 1)]


@both("runs")
def two_concats_of_five_joined():
    net = source([2, 4, 6])
    joined = net.concat([concat_of(net, 5), concat_of(net, 5)], 0)
    return net, [net.conv(joined, 2, 1)]


@case("refused Too many sources for Concat Block: 12", "runs")
def two_concats_of_six_joined():
    net = source([2, 4, 6])
    joined = net.concat([concat_of(net, 6), concat_of(net, 6)], 0)
    return net, [net.conv(joined, 2, 1)]


# A transposed convolution: layers on the QB5590 family, none on the QB3340.

@case("refused Unsupported layer ConvTranspose for the QB3340 family "
      "(node 'convtranspose_1', ConvTranspose, index 1", "runs")
def conv_transpose_2x2_stride_2():
    net = source([3, 4, 6])
    c = net.conv("x", 4, 3, pads=1)
    w, b = net.randn([4, 2, 2, 2], 0.3), net.randn(2)
    x = net.values[c]
    y = np.zeros([2, 8, 12])
    for i in range(4):
        for j in range(6):
            y[:, 2 * i:2 * i + 2, 2 * j:2 * j + 2] += np.einsum("c,cokl->okl", x[:, i, j], w)
    d = net.add("ConvTranspose", [c, net.const(w), net.const(b)], y + b[:, None, None],
                kernel_shape=[2, 2], strides=[2, 2])
    return net, [d]


if __name__ == "__main__":
    write_cases(sys.argv[1])
    for family, file_name in enumerate(("expectations.txt", "expectations_qb5590.txt")):
        with open(os.path.join(sys.argv[1], file_name), "w") as f:
            f.write("".join("%s %s\n" % (name, EXPECTED[name][family]) for name, _, _ in CASES))
