"""Writes the QB3340 table: small networks of the shapes users meet, each
with numpy's float64 answers and what the compiler must do with it: run it
right ("runs"), refuse it with a text naming the block ("refused TEXT"), or
either of the two ("either": a sweep of layer shapes, where every shape the
compiler takes must run right).

Usage: make_qb3340_table.py OUTDIR
  OUTDIR/NAME.onnx, NAME.in, NAME.out and OUTDIR/cases.txt as in
  make_qb3340_runtime_models.py (results in node order)
  OUTDIR/expectations.txt  per network: NAME, then "runs", "either" or
                           "refused" followed by the text the refusal
                           must hold
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qb3340_network_builder import Network, case, source, write_cases  # noqa: E402

# Wrong numbers before: each now runs right or is refused.

@case("refused Wrong Input For Add Block")
def add_of_the_input():
    net = source([3, 6, 8])
    c = net.conv("x", 3, 3, pads=1)
    return net, [net.binary("Add", "x", c)]


@case("refused Wrong Input For Mul Block")
def mul_of_the_input():
    net = source([3, 6, 8])
    s = net.sigmoid("x")
    return net, [net.binary("Mul", s, "x")]


@case("runs")
def add_of_the_input_twice():
    net = source([3, 6, 8])
    return net, [net.binary("Add", "x", "x")]


@case("runs")
def maxpool_relu_moves_onto_the_convolution():
    net = source([2, 12, 12])
    c = net.conv("x", 4, 5)
    return net, [net.relu(net.pool(c, "max", 2, 2))]


@case("runs")
def maxpool_leaky_moves_onto_the_add():
    net = source([2, 8, 8])
    a = net.scale("x", 1.5)
    s = net.binary("Add", a, net.sigmoid(a))
    return net, [net.leaky(net.pool(s, "max", 2, 2), 0.2)]


@case("refused Wrong use_relu in MaxPooling Block")
def maxpool_relu_after_a_shared_convolution():
    net = source([2, 8, 8])
    c = net.conv("x", 4, 3, pads=1)
    return net, [net.relu(net.pool(c, "max", 2, 2)), net.sigmoid(c)]


@case("refused Wrong use_relu in AvgPooling Block")
def avgpool_relu():
    net = source([2, 9, 9])
    c = net.conv("x", 4, 1)
    return net, [net.relu(net.pool(c, "avg", 3, 2))]


@case("refused Wrong use_relu in Scale Block")
def batch_norm_relu():
    net = source([3, 5, 6])
    return net, [net.relu(net.batch_norm("x"))]


@case("refused Wrong use_relu in Add Block")
def add_prelu():
    net = source([3, 5, 6])
    a = net.scale("x", 1.5)
    return net, [net.prelu(net.binary("Add", a, net.sigmoid(a)))]


@case("refused Wrong use_relu in Mul Block")
def mul_prelu():
    net = source([3, 5, 6])
    a = net.scale("x", 1.5)
    return net, [net.prelu(net.binary("Mul", a, net.sigmoid(a)))]


@case("refused Wrong use_relu in Convolution Block")
def conv_relu6():
    net = source([3, 6, 6])
    return net, [net.clip(net.conv("x", 4, 3, pads=1), 0.0, 6.0)]


@case("runs")
def conv_to_one_pixel_then_dense():
    net = source([3, 5, 5])
    c = net.conv("x", 24, 5)
    return net, [net.gemm(net.flatten(c), 10)]


@case("runs")
def conv_to_one_pixel_is_the_result():
    net = source([3, 5, 5])
    return net, [net.conv("x", 70, 5)]


@case("runs")
def maxpool_to_one_pixel_then_dense():
    net = source([3, 4, 4])
    c = net.conv("x", 66, 3, pads=1)
    p = net.pool(c, "max", 2, 2)
    q = net.pool(p, "max", 2, 2)
    return net, [net.gemm(net.flatten(q), 7)]


@case("runs")
def maxpool_to_one_pixel_is_the_result():
    net = source([65, 2, 2])
    return net, [net.pool("x", "max", 2, 2)]


@case("runs")
def width_concat_of_equal_halves():
    net = source([2, 3, 5])
    a = net.abs("x")
    return net, [net.concat([a, net.sigmoid(a)], 2)]


@case("refused Wrong Width in Concat Block")
def width_concat_narrow_then_wide():
    net = source([2, 4, 8])
    a = net.scale("x", 1.5)
    return net, [net.concat([net.pool(a, "max", (1, 2), (1, 2)), net.sigmoid(a)], 2)]


@case("refused Wrong Width in Concat Block")
def width_concat_wide_then_narrow():
    net = source([2, 4, 8])
    a = net.scale("x", 1.5)
    return net, [net.concat([net.sigmoid(a), net.pool(a, "max", (1, 2), (1, 2))], 2)]


@case("runs")
def graph_output_read_further():
    net = source([3, 6, 8])
    c = net.conv("x", 4, 3, pads=1)
    return net, [c, net.sigmoid(c)]


@case("runs")
def lstm_sequence_of_five_steps():
    x = np.zeros([5, 2, 3])
    net = Network(x)
    net.values["x"] = net.randn([5, 2, 3])
    y, y_h, y_c = net.lstm("x", 4)
    return net, [y, y_h, y_c]


@case("runs")
def lstm_bidirectional_sequence():
    net = Network(np.zeros([4, 1, 3]))
    net.values["x"] = net.randn([4, 1, 3])
    y, y_h, y_c = net.lstm("x", 5, "bidirectional")
    return net, [y, y_h, y_c]


# An LSTM reading another's sequence, the direction axis squeezed out: its
# weights are sized for the first LSTM's hidden state, which here is as
# wide as the network input.
@case("runs")
def lstm_reading_an_lstm():
    net = Network(np.zeros([3, 1, 2]))
    net.values["x"] = net.randn([3, 1, 2])
    y, _, _ = net.lstm("x", 2)
    steps = net.add("Squeeze", [y], net.values[y][:, 0], axes=[1])
    return net, list(net.lstm(steps, 3))


# Refused at load before: each now refused at compile, or run.

@case("refused Wrong Input For Abs Block")
def transpose_between_layers():
    net = source([3, 4, 6])
    a = net.scale("x", 2.0)
    return net, [net.abs(net.transpose(a, [0, 1, 3, 2]))]


@case("refused Wrong Input For Abs Block")
def slice_between_layers():
    net = source([3, 6, 6])
    a = net.scale("x", 2.0)
    return net, [net.abs(net.slice(a, [1], [5], [2]))]


@case("runs")
def dense_then_sigmoid():
    net = source([2, 3, 4])
    return net, [net.sigmoid(net.gemm(net.flatten("x"), 6))]


@case("refused Wrong Input For Add Block")
def dense_then_add():
    net = source([2, 3, 4])
    g = net.gemm(net.flatten("x"), 6)
    return net, [net.binary("Add", g, net.sigmoid(g))]


@case("runs")
def squeeze_and_excite_weights():
    net = source([8, 6, 6])
    a = net.scale("x", 1.5)
    g = net.global_average(a)
    return net, [net.sigmoid(net.conv(net.relu(net.conv(g, 2, 1)), 8, 1))]


@case("refused Wrong Input For Mul Block")
def squeeze_and_excite_scaling():
    net = source([8, 6, 6])
    a = net.scale("x", 1.5)
    s = net.sigmoid(net.conv(net.relu(net.conv(net.global_average(a), 2, 1)), 8, 1))
    return net, [net.add("Mul", [a, s], net.values[a] * net.values[s])]


@case("refused Wrong is_output in Concat Block")
def channel_concat_is_the_result():
    net = source([2, 3, 5])
    a = net.abs("x")
    return net, [net.concat([a, net.sigmoid(a)], 0)]


@case("refused Wrong Input For Concat Block")
def channel_concat_of_the_input():
    net = source([2, 3, 5])
    return net, [net.abs(net.concat(["x", net.sigmoid("x")], 0))]


@case("refused Wrong Input For Add Block")
def add_of_two_inputs():
    net = source([2, 3, 5])
    return net, [net.binary("Add", "x", net.extra_input([2, 3, 5]))]


@case("refused Wrong Input For Concat Block")
def concat_of_two_inputs():
    net = source([2, 3, 5])
    return net, [net.abs(net.concat(["x", net.extra_input([2, 3, 5])], 0))]


@case("refused Wrong group in Convolution Block")
def grouped_convolution():
    net = source([4, 6, 6])
    return net, [net.conv("x", 4, 3, pads=1, group=2)]


@case("refused Wrong group in Convolution Block")
def grouped_convolution_with_plain_weights():
    net = source([3, 6, 6])
    return net, [net.conv("x", 3, 3, pads=1, group=3, weight_channels=3)]


@case("refused Unsupported attribute in LSTM layer")
def lstm_unknown_direction():
    net = Network(np.zeros([3, 1, 2]))
    return net, list(net.lstm("x", 2, direction="sideways"))


@case("refused Unsupported attribute in LSTM layer")
def lstm_negative_hidden_size():
    net = Network(np.zeros([3, 1, 2]))
    return net, list(net.lstm("x", 2, hidden_size=-1))


@case("refused Wrong size of weights in LSTM block")
def lstm_five_weight_rows():
    net = Network(np.zeros([3, 1, 2]))
    return net, list(net.lstm("x", 2, w_rows=5))


# Shapes of the layers: every one the compiler takes runs right.

def conv_sweep():
    kernels = [1, 3, 5, 7, 11, (1, 3), (3, 1), (1, 7), (7, 1), (5, 1), (1, 5), 2, 6]
    for kernel in kernels:
        kh, kw = (kernel, kernel) if isinstance(kernel, int) else kernel
        for stride in (1, 2, 3):
            for padded in (False, True):
                if padded and kh % 2 == 0 and kw % 2 == 0:
                    continue
                pads = [kh // 2, kw // 2, kh // 2, kw // 2] if padded else [0, 0, 0, 0]
                for size in ((14, 14), (13, 15)):
                    name = "conv_k%dx%d_s%d_p%d_%dx%d" % (kh, kw, stride, padded, *size)

                    def build(kh=kh, kw=kw, stride=stride, pads=pads, size=size):
                        net = source([3] + list(size))
                        return net, [net.conv("x", 5, (kh, kw), stride, pads)]
                    yield name, build


def pool_sweep():
    for kind in ("max", "avg"):
        for kernel, stride in ((2, 2), (2, 1), (3, 2), (3, 1), (6, 6), (8, 8), ((1, 2), (1, 2)),
                               ((2, 1), (2, 1))):
            kh, kw = (kernel, kernel) if isinstance(kernel, int) else kernel
            sh, sw = (stride, stride) if isinstance(stride, int) else stride
            # End pads only where each window keeps a real value.
            pad_choices = [(0, 0, 0, 0)] + ([(0, 0, 1, 1)] if kh > 1 and kw > 1 else [])
            if kh == kw and kh % 2 == 1:
                pad_choices.append((kh // 2,) * 4)
            for pads in pad_choices:
                for size in ((16, 16), (15, 17)):
                    name = "%spool_k%dx%d_s%dx%d_p%s_%dx%d" % (kind, kh, kw, sh, sw, "".join(map(str, pads)), *size)

                    def build(kind=kind, kh=kh, kw=kw, sh=sh, sw=sw, pads=pads, size=size):
                        net = source([2] + list(size))
                        return net, [net.pool("x", kind, (kh, kw), (sh, sw), pads)]
                    yield name, build
    # A whole-plane max pooling, as a DarkNet classifier's last one.
    def whole_plane():
        net = source([4, 32, 32])
        return net, [net.pool("x", "max", 32, 32)]
    yield "maxpool_whole_32x32_plane", whole_plane


for sweep_name, sweep_build in list(conv_sweep()) + list(pool_sweep()):
    sweep_build.__name__ = sweep_name
    case("either")(sweep_build)


if __name__ == "__main__":
    write_cases(sys.argv[1])
