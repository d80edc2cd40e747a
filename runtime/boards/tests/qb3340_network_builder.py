"""A small builder of ONNX networks that computes numpy's float64 value of
every tensor as it adds the node, for the QB3340 fixture scripts.

Tensors are C x H x W arrays (the batch of 1 left out), or flat vectors
after Flatten/Gemm; LSTM inputs and outputs keep the operator's own
dimensions.
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "emulator", "tests"))
from make_emulator_models import conv, leaky, lstm, pool, sigmoid  # noqa: E402


class Network:
    """Nodes, initializers and every tensor's float64 value; the graph input
    is "x" (more with `extra_input`)."""

    def __init__(self, x, seed=3340):
        self.rng = np.random.RandomState(seed)
        self.nodes = []
        self.initializers = []
        self.inputs = [("x", list(x.shape))]
        self.values = {"x": np.asarray(x, np.float64)}
        self.count = 0

    def randn(self, shape, scale=1.0):
        """Normal values that float32 holds exactly."""
        return (self.rng.standard_normal(shape) * scale).astype(np.float32).astype(np.float64)

    def uniform(self, shape, low, high):
        return self.rng.uniform(low, high, shape).astype(np.float32).astype(np.float64)

    def const(self, array, dtype=np.float32):
        name = "k%d" % len(self.initializers)
        self.initializers.append(numpy_helper.from_array(np.asarray(array, dtype), name))
        return name

    def extra_input(self, shape):
        name = "x%d" % len(self.inputs)
        self.inputs.append((name, list(shape)))
        self.values[name] = self.randn(shape)
        return name

    def add(self, op, inputs, value, outputs=1, **attrs):
        names = ["t%d_%d" % (self.count, k) for k in range(outputs)]
        self.count += 1
        self.nodes.append(helper.make_node(op, inputs, names, **attrs))
        values = value if outputs > 1 else [value]
        for name, v in zip(names, values):
            self.values[name] = np.asarray(v, np.float64)
        return names if outputs > 1 else names[0]

    # Layers, each returning the name of its result.

    def conv(self, t, filters, kernel, stride=1, pads=None, group=1, bias=True, scale=0.3, weight_channels=None):
        x = self.values[t]
        kh, kw = (kernel, kernel) if isinstance(kernel, int) else kernel
        sh, sw = (stride, stride) if isinstance(stride, int) else stride
        pads = [0, 0, 0, 0] if pads is None else ([pads] * 4 if isinstance(pads, int) else list(pads))
        channels = x.shape[0] // group if weight_channels is None else weight_channels
        w = self.randn([filters, channels, kh, kw], scale)
        b = self.randn(filters) if bias else None
        inputs = [t, self.const(w)] + ([self.const(b)] if bias else [])
        # Grouped convolutions are refused by the compiler: their value only
        # gives the result's shape.
        if group == 1:
            value = conv(x, w, np.zeros(filters) if b is None else b, (sh, sw), pads)
        else:
            value = np.zeros((filters, (x.shape[1] + pads[0] + pads[2] - kh) // sh + 1,
                              (x.shape[2] + pads[1] + pads[3] - kw) // sw + 1))
        return self.add("Conv", inputs, value, kernel_shape=[kh, kw], strides=[sh, sw], pads=pads, group=group)

    def pool(self, t, kind, kernel, stride, pads=(0, 0, 0, 0), count_include_pad=0):
        kernel = [kernel, kernel] if isinstance(kernel, int) else list(kernel)
        stride = [stride, stride] if isinstance(stride, int) else list(stride)
        attrs = dict(kernel_shape=kernel, strides=stride, pads=list(pads))
        if kind == "avg":
            attrs["count_include_pad"] = count_include_pad
        value = pool(self.values[t], kernel, stride, pads, kind, count_include_pad)
        return self.add("MaxPool" if kind == "max" else "AveragePool", [t], value, **attrs)

    def relu(self, t):
        return self.add("Relu", [t], np.maximum(self.values[t], 0))

    def leaky(self, t, alpha=0.1):
        alpha = float(np.float32(alpha))
        return self.add("LeakyRelu", [t], leaky(self.values[t], alpha), alpha=alpha)

    def prelu(self, t):
        v = self.values[t]
        slopes = self.uniform(v.shape[0], 0.05, 0.5)
        shape = (v.shape[0],) + (1,) * (v.ndim - 1)
        return self.add("PRelu", [t, self.const(slopes.reshape(shape))],
                        np.where(v > 0, v, v * slopes.reshape(shape)))

    def clip(self, t, low, high):
        return self.add("Clip", [t, self.const(np.float32(low)), self.const(np.float32(high))],
                        np.clip(self.values[t], low, high))

    def batch_norm(self, t):
        v = self.values[t]
        c = v.shape[0]
        gamma, beta, mean = self.randn(c), self.randn(c), self.randn(c)
        var = self.uniform(c, 0.5, 2.0)
        shape = (c,) + (1,) * (v.ndim - 1)
        value = (v - mean.reshape(shape)) / np.sqrt(var.reshape(shape) + 1e-5) * gamma.reshape(shape) + \
            beta.reshape(shape)
        return self.add("BatchNormalization", [t] + [self.const(a) for a in (gamma, beta, mean, var)], value)

    def binary(self, op, a, b):
        combine = {"Add": np.add, "Mul": np.multiply}[op]
        return self.add(op, [a, b], combine(self.values[a], self.values[b]))

    def scale(self, t, factor):
        return self.add("Mul", [t, self.const(np.float32(factor))], self.values[t] * factor)

    def sigmoid(self, t):
        return self.add("Sigmoid", [t], sigmoid(self.values[t]))

    def abs(self, t):
        return self.add("Abs", [t], np.abs(self.values[t]))

    def concat(self, names, axis):
        """axis counts the C x H x W dims (the batch is added)."""
        return self.add("Concat", names, np.concatenate([self.values[n] for n in names], axis=axis),
                        axis=axis + 1)

    def global_average(self, t):
        return self.add("GlobalAveragePool", [t], self.values[t].mean(axis=(1, 2), keepdims=True))

    def flatten(self, t):
        return self.add("Flatten", [t], self.values[t].reshape(-1))

    def gemm(self, t, filters, scale=0.1):
        v = self.values[t].reshape(-1)
        w, b = self.randn([filters, v.size], scale), self.randn(filters)
        return self.add("Gemm", [t, self.const(w), self.const(b)], w @ v + b, transB=1)

    def upsample(self, t, factor):
        v = self.values[t]
        return self.add("Upsample", [t, self.const(np.array([1, 1, factor, factor], np.float32))],
                        v.repeat(factor, axis=1).repeat(factor, axis=2), mode="nearest")

    def transpose(self, t, perm):
        return self.add("Transpose", [t], self.values[t].transpose([p - 1 for p in perm[1:]]),
                        perm=list(perm))

    def reshape(self, t, shape):
        return self.add("Reshape", [t, self.const(np.array([1] + list(shape), np.int64), np.int64)],
                        self.values[t].reshape(shape))

    def slice(self, t, starts, ends, axes):
        v = self.values[t]
        index = [slice(None)] * v.ndim
        for s, e, a in zip(starts, ends, axes):
            index[a - 1] = slice(s, e)
        return self.add("Slice", [t, self.const(np.array(starts, np.int64), np.int64),
                                  self.const(np.array(ends, np.int64), np.int64),
                                  self.const(np.array(axes, np.int64), np.int64)], v[tuple(index)])

    def lstm(self, t, hidden, direction="forward", hidden_size=None, w_rows=None):
        """hidden_size and w_rows override the attribute and W's rows, for
        models the compiler must refuse."""
        x = self.values[t]
        directions = 2 if direction == "bidirectional" else 1
        w = self.randn([directions, 4 * hidden if w_rows is None else w_rows, x.shape[2]], 0.5)
        r = self.randn([directions, 4 * hidden, hidden], 0.5)
        steps, batch = x.shape[0], x.shape[1]
        value = lstm(x, w, r, direction=direction) if w_rows is None else \
            [np.zeros([steps, directions, batch, hidden])] + [np.zeros([directions, batch, hidden])] * 2
        return self.add("LSTM", [t, self.const(w), self.const(r)], value, outputs=3,
                        hidden_size=hidden if hidden_size is None else hidden_size, direction=direction)

    def model(self, outputs):
        """The ONNX model whose graph outputs are `outputs`, in that order."""
        def info(name, shape):
            return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)

        def batched(name):
            v = self.values[name]
            return ([1] + list(v.shape)) if v.ndim != 1 else [1, v.size]

        lstm_like = any(n.op_type == "LSTM" for n in self.nodes)
        inputs = [info(name, shape if lstm_like else [1] + shape) for name, shape in self.inputs]
        outs = [info(name, list(self.values[name].shape) if lstm_like else batched(name)) for name in outputs]
        graph = helper.make_graph(self.nodes, "kova_qb3340", inputs, outs, self.initializers)
        return helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)])

    def result(self, name):
        """A result as C x H x W: a vector is C x 1 x 1; an LSTM sequence one
        state plane per step and direction."""
        v = self.values[name]
        if v.ndim == 1:
            return v.reshape(-1, 1, 1)
        if v.ndim == 4:
            steps, directions, batch, hidden = v.shape
            return v.reshape(steps * directions, batch, hidden)
        return v


# The cases a fixture script writes: (name, expectation, build), where
# build() gives the network, the names of its graph outputs and, where they
# differ (a last LogSoftmax the host applies), the names of its results.
CASES = []


def case(expectation):
    def register(build):
        CASES.append((build.__name__, expectation, build))
        return build
    return register


def source(shape, seed=3340):
    """A network on a random input of `shape`."""
    net = Network(np.zeros(shape), seed)
    net.values["x"] = net.randn(shape)
    return net


def write_cases(outdir):
    """NAME.onnx, NAME.in and (for networks meant to run) NAME.out, then
    cases.txt and expectations.txt: NAME, then "runs", "either" or
    "refused" followed by the text the refusal must hold."""
    lines, expectations = [], []
    for name, expectation, build in CASES:
        net, outputs, *results = build()
        results = results[0] if results else outputs
        with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
            f.write(net.model(outputs).SerializeToString())
        x = net.values["x"]
        x.astype(np.float32).tofile(os.path.join(outdir, name + ".in"))
        expectations.append("%s %s" % (name, expectation))
        if expectation.startswith("refused"):
            continue
        values = [net.result(r) for r in results]
        np.concatenate([v.astype(np.float64).ravel() for v in values]).tofile(
            os.path.join(outdir, name + ".out"))
        fields = [name] + ["%d" % d for d in x.shape] + ["%d" % len(values)]
        for v in values:
            fields += ["%d" % d for d in v.shape]
        lines.append(" ".join(fields))
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(outdir, "expectations.txt"), "w") as f:
        f.write("\n".join(expectations) + "\n")
