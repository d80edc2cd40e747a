"""Writes small ONNX networks for the QB3340 engine emulator and numpy's
answers for them (computed in float64).

Usage: make_emulator_models.py OUTDIR
  OUTDIR/NAME.onnx   the network, one input "x"
  OUTDIR/NAME.in     its input, float32, C x H x W
  OUTDIR/NAME.out    the expected results one after another, float64,
                     each C x H x W
  OUTDIR/cases.txt   per network: NAME, input C H W, the number of results,
                     then C H W of each result in the order the compiled
                     network gives them
  OUTDIR/refused.txt networks the engine cannot run as written: NAME and
                     the compiler's refusal (their .onnx files beside the
                     rest)

Besides numpy, onnx's own LSTM tests (Debian's libonnx-testdata) and its
numpy LSTM helper are references.
"""
import os
import sys
from pathlib import Path

import numpy as np
from onnx import TensorProto, helper, numpy_helper
from onnx.backend.test.case.node.lstm import LSTM_Helper

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "compiler" / "import" / "tests"))
import make_node_models  # noqa: E402

rng = np.random.RandomState(3340)


def randn(shape, scale=1.0):
    """Normal values that float32 holds exactly, so numpy starts where the
    emulator does."""
    return (rng.standard_normal(shape) * scale).astype(np.float32).astype(np.float64)


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def model(nodes, input_shape, output_shape, initializers=(), opset=11):
    graph = helper.make_graph(
        nodes, "kova_emulator",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1] + list(input_shape))],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1] + list(output_shape))],
        list(initializers))
    return helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", opset)])


def sigmoid(v):
    return 1.0 / (1.0 + np.exp(-v))


def leaky(v, slope):
    return np.where(v < 0, v * slope, v)


def pool(x, kernel, stride, pads, kind, count_include_pad=0):
    """ONNX pooling of a C x H x W array; pads are top, left, bottom, right."""
    c, h, w = x.shape
    top, left, bottom, right = pads
    fill = -np.inf if kind == "max" else 0.0
    padded = np.full((c, h + top + bottom, w + left + right), fill)
    padded[:, top:top + h, left:left + w] = x
    real = np.zeros(padded.shape[1:])
    real[top:top + h, left:left + w] = 1
    kh, kw = kernel
    sh, sw = stride
    oh = (padded.shape[1] - kh) // sh + 1
    ow = (padded.shape[2] - kw) // sw + 1
    out = np.zeros((c, oh, ow))
    for y in range(oh):
        for xx in range(ow):
            window = padded[:, y * sh:y * sh + kh, xx * sw:xx * sw + kw]
            if kind == "max":
                out[:, y, xx] = window.max(axis=(1, 2))
            else:
                count = kh * kw if count_include_pad else real[y * sh:y * sh + kh, xx * sw:xx * sw + kw].sum()
                out[:, y, xx] = window.sum(axis=(1, 2)) / count
    return out


def pooling_cases():
    n = helper.make_node
    # kind, kernel, stride, pads, input shape, count_include_pad
    table = [
        ("max", [3, 3], [2, 2], [0, 0, 0, 0], [2, 9, 11], 0),
        ("max", [2, 2], [2, 2], [0, 0, 0, 0], [2, 8, 10], 0),
        ("max", [2, 2], [1, 1], [0, 0, 0, 0], [2, 5, 7], 0),
        ("max", [1, 2], [1, 2], [0, 0, 0, 0], [2, 5, 8], 0),
        ("max", [3, 3], [2, 2], [1, 1, 1, 1], [2, 4, 4], 0),
        ("max", [3, 3], [2, 2], [1, 1, 1, 1], [3, 9, 13], 0),
        ("max", [2, 2], [1, 1], [0, 0, 1, 1], [2, 5, 7], 0),
        ("max", [2, 2], [2, 2], [0, 0, 1, 1], [2, 5, 7], 0),
        ("max", [3, 3], [2, 2], [0, 0, 1, 1], [2, 8, 10], 0),
        ("max", [2, 2], [2, 2], [0, 0, 0, 0], [1, 300, 400], 0),
        ("avg", [3, 3], [2, 2], [0, 0, 0, 0], [2, 9, 11], 0),
        ("avg", [3, 3], [1, 1], [0, 0, 0, 0], [2, 6, 7], 0),
        ("avg", [8, 8], [8, 8], [0, 0, 0, 0], [2, 16, 24], 0),
        ("avg", [3, 3], [1, 1], [1, 1, 1, 1], [2, 6, 7], 0),
        ("avg", [3, 3], [1, 1], [1, 1, 1, 1], [2, 6, 7], 1),
        ("avg", [3, 3], [1, 1], [1, 1, 1, 1], [1, 200, 300], 0),
    ]
    for kind, kernel, stride, pads, shape, cip in table:
        x = randn(shape)
        expected = pool(x, kernel, stride, pads, kind, cip)
        attrs = dict(kernel_shape=kernel, strides=stride, pads=pads)
        if kind == "avg":
            attrs["count_include_pad"] = cip
        name = "%spool_k%dx%d_s%d_p%s_c%d_%dx%dx%d" % (
            kind, kernel[0], kernel[1], stride[1], "".join(map(str, pads)), cip, *shape)
        op = "MaxPool" if kind == "max" else "AveragePool"
        yield name, model([n(op, ["x"], ["y"], **attrs)], shape, list(expected.shape)), x, expected
    # A constant plane stays constant when the padding is not counted.
    x = np.full([1, 5, 6], 2.5)
    yield ("avgpool_constant_plane",
           model([n("AveragePool", ["x"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1])],
                 [1, 5, 6], [1, 5, 6]), x, x)


def conv(x, w, b, stride, pads):
    """ONNX Conv of a C x H x W array; pads are top, left, bottom, right."""
    c, h, wd = x.shape
    f, _, kh, kw = w.shape
    top, left, bottom, right = pads
    padded = np.zeros((c, h + top + bottom, wd + left + right))
    padded[:, top:top + h, left:left + wd] = x
    sh, sw = stride
    oh = (padded.shape[1] - kh) // sh + 1
    ow = (padded.shape[2] - kw) // sw + 1
    out = np.zeros((f, oh, ow)) + b.reshape(f, 1, 1)
    for ky in range(kh):
        for kx in range(kw):
            patch = padded[:, ky:ky + sh * (oh - 1) + 1:sh, kx:kx + sw * (ow - 1) + 1:sw]
            out += np.einsum("fc,chw->fhw", w[:, :, ky, kx], patch)
    return out


def convolution_cases():
    n = helper.make_node
    # name, Cin, H, W, F, (kh, kw), stride, pads, activation, bias, batch norm
    table = [
        ("1x1", 20, 7, 9, 9, (1, 1), 1, [0, 0, 0, 0], "relu", True, False),
        ("1x1_s2", 3, 8, 10, 8, (1, 1), 2, [0, 0, 0, 0], "", True, False),
        ("3x3", 20, 9, 11, 64, (3, 3), 1, [1, 1, 1, 1], "leaky", True, True),
        ("3x3_unpadded", 3, 8, 8, 9, (3, 3), 1, [0, 0, 0, 0], "", False, False),
        ("3x3_s2", 3, 8, 10, 8, (3, 3), 2, [1, 1, 1, 1], "prelu", True, False),
        ("5x5_unpadded", 64, 9, 9, 8, (5, 5), 1, [0, 0, 0, 0], "relu", True, False),
        ("5x5", 3, 7, 7, 16, (5, 5), 1, [2, 2, 2, 2], "", True, False),
        ("7x7_unpadded", 3, 10, 10, 8, (7, 7), 1, [0, 0, 0, 0], "", True, False),
        ("7x7_s2", 3, 16, 16, 8, (7, 7), 2, [3, 3, 3, 3], "relu", True, True),
        ("1x3", 3, 6, 7, 8, (1, 3), 1, [0, 1, 0, 1], "", True, False),
        ("3x1", 3, 6, 7, 8, (3, 1), 1, [1, 0, 1, 0], "", True, False),
        ("3x3_cin300", 300, 6, 6, 9, (3, 3), 1, [1, 1, 1, 1], "", True, False),
        ("3x3_cin1", 1, 6, 5, 1, (3, 3), 1, [1, 1, 1, 1], "", False, True),
        # 20 inputs and 1024 filters: groups of 8 overflow the table, 4 fit.
        ("3x3_groups_halved", 20, 6, 6, 1024, (3, 3), 1, [1, 1, 1, 1], "", True, False),
        # E = 512, H = 100: full tiles and a rest tile.
        ("1x1_tall", 1, 100, 512, 8, (1, 1), 1, [0, 0, 0, 0], "", True, False),
    ]
    for name, cin, h, wd, f, (kh, kw), stride, pads, act, has_bias, bn in table:
        x = randn([cin, h, wd])
        w = randn([f, cin, kh, kw], 0.3)
        b = randn(f) if has_bias else np.zeros(f)
        inits = [const("w", w)] + ([const("b", b)] if has_bias else [])
        nodes = [n("Conv", ["x", "w"] + (["b"] if has_bias else []), ["c"],
                   kernel_shape=[kh, kw], strides=[stride, stride], pads=pads)]
        y = conv(x, w, b, (stride, stride), pads)
        last = "c"
        if bn:
            gamma, beta, mean = randn(f), randn(f), randn(f)
            var = rng.uniform(0.5, 2.0, f).astype(np.float32).astype(np.float64)
            inits += [const("g", gamma), const("be", beta), const("m", mean), const("v", var)]
            nodes.append(n("BatchNormalization", [last, "g", "be", "m", "v"], ["n"]))
            y = (y - mean.reshape(f, 1, 1)) / np.sqrt(var.reshape(f, 1, 1) + 1e-5) * \
                gamma.reshape(f, 1, 1) + beta.reshape(f, 1, 1)
            last = "n"
        if act == "relu":
            nodes.append(n("Relu", [last], ["a"]))
            y = np.maximum(y, 0)
        elif act == "leaky":
            nodes.append(n("LeakyRelu", [last], ["a"], alpha=0.1))
            y = leaky(y, 0.1)
        elif act == "prelu":
            slopes = rng.uniform(0.05, 0.5, f).astype(np.float32).astype(np.float64)
            inits.append(const("s", slopes.reshape(f, 1, 1)))
            nodes.append(n("PRelu", [last, "s"], ["a"]))
            y = np.where(y > 0, y, y * slopes.reshape(f, 1, 1))
        nodes[-1].output[0] = "y"
        yield "conv_" + name, model(nodes, [cin, h, wd], list(y.shape), inits), x, y
    # Ones through an all-ones 3 x 3 kernel: 4 at the corners, 6 on the edges, 9 inside.
    x = np.ones([1, 5, 5])
    w = np.ones([1, 1, 3, 3])
    yield ("conv_ones", model([n("Conv", ["x", "w"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1])],
                              [1, 5, 5], [1, 5, 5], [const("w", w)]),
           x, conv(x, w, np.zeros(1), (1, 1), [1, 1, 1, 1]))


def dense_cases():
    n = helper.make_node
    # name, input shape, filters, weights stored inputs-major, activation
    table = [
        ("small", [2, 3, 4], 5, False, "relu"),
        ("odd_width", [3, 5, 5], 9, True, ""),
        ("one_chunk", [4, 8, 8], 64, False, "leaky"),
        ("chunks_with_rest", [8, 16, 16], 70, True, ""),
    ]
    for name, shape, f, inputs_major, act in table:
        x = randn(shape)
        k = int(np.prod(shape))
        w = randn([f, k], 0.1)
        b = randn(f)
        stored = w.T if inputs_major else w
        nodes = [n("Flatten", ["x"], ["v"]),
                 n("Gemm", ["v", "w", "b"], ["g"], transB=0 if inputs_major else 1)]
        y = w @ x.reshape(-1) + b
        if act == "relu":
            nodes.append(n("Relu", ["g"], ["a"]))
            y = np.maximum(y, 0)
        elif act == "leaky":
            nodes.append(n("LeakyRelu", ["g"], ["a"], alpha=0.2))
            y = leaky(y, 0.2)
        nodes[-1].output[0] = "y"
        graph = helper.make_graph(
            nodes, "kova_emulator",
            [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1] + shape)],
            [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, f])],
            [const("w", stored), const("b", b)])
        onnx_model = helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)])
        yield "dense_" + name, onnx_model, x, y.reshape(f, 1, 1)
    # A 1 x 1 x 64 tensor read as one vector of 64 values.
    x = randn([64, 3, 3])
    w = randn([10, 64], 0.1)
    nodes = [n("GlobalAveragePool", ["x"], ["p"]), n("Flatten", ["p"], ["v"]),
             n("Gemm", ["v", "w"], ["y"], transB=1)]
    graph = helper.make_graph(
        nodes, "kova_emulator",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 64, 3, 3])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 10])], [const("w", w)])
    yield ("dense_after_global_average",
           helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)]),
           x, (w @ x.mean(axis=(1, 2))).reshape(10, 1, 1))


def lstm(x, w, r, b=None, initial_h=None, initial_c=None, p=None, direction="forward"):
    """The ONNX LSTM operator (default activations, layout 0) in float64, on
    the operator's own arrays; x is sequence x batch x input. Returns Y
    (sequence x directions x batch x hidden), Y_h and Y_c (directions x
    batch x hidden)."""
    directions, hidden = w.shape[0], w.shape[1] // 4
    steps, batch = x.shape[0], x.shape[1]
    b = np.zeros([directions, 8 * hidden]) if b is None else b
    p = np.zeros([directions, 3 * hidden]) if p is None else p
    state = np.zeros([directions, batch, hidden])
    initial_h = state if initial_h is None else initial_h
    initial_c = state if initial_c is None else initial_c
    y = np.zeros([steps, directions, batch, hidden])
    y_h, y_c = np.zeros_like(state), np.zeros_like(state)
    for d in range(directions):
        h, c = initial_h[d], initial_c[d]
        p_i, p_o, p_f = np.split(p[d], 3)
        reverse = direction == "reverse" or d == 1
        for t in (range(steps - 1, -1, -1) if reverse else range(steps)):
            gates = x[t] @ w[d].T + h @ r[d].T + b[d][:4 * hidden] + b[d][4 * hidden:]
            i, o, f, g = np.split(gates, 4, axis=-1)
            i = sigmoid(i + p_i * c)
            f = sigmoid(f + p_f * c)
            c = f * c + i * np.tanh(g)
            o = sigmoid(o + p_o * c)
            h = o * np.tanh(c)
            y[t, d] = h
        y_h[d], y_c[d] = h, c
    return y, y_h, y_c


def lstm_results(y, y_h, y_c):
    """The three results as the engine gives them: the sequence as one
    state plane per step and direction, then the final states."""
    steps, directions, batch, hidden = y.shape
    return [y.reshape(steps * directions, batch, hidden), y_h, y_c]


def lstm_model(x_shape, hidden, directions, direction, arrays):
    n = helper.make_node
    inputs = ["x"] + [name if name in arrays else "" for name in
                      ("W", "R", "B", "sequence_lens", "initial_h", "initial_c", "P")]
    while inputs[-1] == "":
        inputs.pop()
    steps, batch = x_shape[0], x_shape[1]
    state = [directions, batch, hidden]
    graph = helper.make_graph(
        [n("LSTM", inputs, ["Y", "Y_h", "Y_c"], hidden_size=hidden, direction=direction)],
        "kova_emulator",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, list(x_shape))],
        [helper.make_tensor_value_info("Y", TensorProto.FLOAT, [steps, directions, batch, hidden]),
         helper.make_tensor_value_info("Y_h", TensorProto.FLOAT, state),
         helper.make_tensor_value_info("Y_c", TensorProto.FLOAT, state)],
        [const(name, array) for name, array in arrays.items()])
    return helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)])


def lstm_cases():
    # name, sequence, batch, input, hidden, direction, with B, initial_h,
    # initial_c, P, scale of W and R
    table = [
        ("forward", 5, 2, 3, 4, "forward", False, False, False, False, 0.5),
        ("forward_all_inputs", 4, 3, 5, 3, "forward", True, True, True, True, 0.5),
        ("forward_initial_h_only", 3, 2, 4, 6, "forward", True, True, False, False, 0.5),
        ("reverse", 5, 2, 6, 5, "reverse", True, True, True, False, 0.5),
        ("reverse_peepholes", 4, 2, 4, 6, "reverse", False, False, True, True, 0.5),
        ("bidirectional", 4, 2, 3, 4, "bidirectional", True, True, True, True, 0.5),
        ("bidirectional_plain", 6, 1, 8, 16, "bidirectional", False, False, False, False, 0.3),
        # A 1 x 1 state is one vector: each step's output is one value per
        # direction.
        ("hidden_one_batch_one", 5, 1, 3, 1, "forward", True, True, True, False, 0.5),
        ("hidden_one_batch_one_bidirectional", 3, 1, 2, 1, "bidirectional", True, False, False,
         True, 0.5),
        # Pre-activations far beyond +-89, where e^v is no float any more.
        ("saturating", 3, 2, 4, 4, "bidirectional", True, True, True, True, 60.0),
    ]
    for name, steps, batch, inputs, hidden, direction, with_b, with_h, with_c, with_p, scale in table:
        directions = 2 if direction == "bidirectional" else 1
        arrays = {"W": randn([directions, 4 * hidden, inputs], scale),
                  "R": randn([directions, 4 * hidden, hidden], scale)}
        if with_b:
            arrays["B"] = randn([directions, 8 * hidden], 0.5)
        if with_h:
            arrays["initial_h"] = randn([directions, batch, hidden], 0.5)
        if with_c:
            arrays["initial_c"] = randn([directions, batch, hidden], 2.0)
        if with_p:
            arrays["P"] = randn([directions, 3 * hidden])
        x = randn([steps, batch, inputs])
        results = lstm(x, direction=direction, **{k.lower(): v for k, v in arrays.items()})
        if directions == 1 and direction == "forward":
            # onnx's own numpy LSTM agrees on what it covers.
            helper_inputs = {"X": x, **arrays}
            y, y_h = LSTM_Helper(**helper_inputs).step()
            assert np.allclose(y, results[0]) and np.allclose(y_h, results[1]), name
        yield ("lstm_" + name, lstm_model(x.shape, hidden, directions, direction, arrays), x,
               lstm_results(*results))
    # A Transpose in front of an LSTM: the LSTM's record describes the
    # sequence it reads.
    x = randn([3, 2, 4])
    arrays = {"W": randn([1, 12, 4], 0.5), "R": randn([1, 12, 3], 0.5)}
    onnx_model = lstm_model(x.shape, 3, 1, "forward", arrays)
    graph = onnx_model.graph
    graph.node.insert(0, helper.make_node("Transpose", ["x"], ["xt"], perm=[0, 1, 2]))
    graph.node[1].input[0] = "xt"
    yield ("lstm_after_transpose", onnx_model, x,
           lstm_results(*lstm(x, arrays["W"], arrays["R"])))
    # onnx's own LSTM tests: their stored Y_h is the reference, once numpy
    # agrees on it.
    for case in ("test_lstm_defaults", "test_lstm_with_initial_bias", "test_lstm_with_peepholes"):
        folder = os.path.join(make_node_models.NODE_TESTS, case)
        model = make_node_models.convert(folder)
        data = os.path.join(folder, "test_data_set_0")
        arrays = {}
        for k, name in enumerate(model.graph.node[0].input):
            if name and name != "sequence_lens":
                arrays[name.lower()] = numpy_helper.to_array(
                    read_tensor(os.path.join(data, "input_%d.pb" % k))).astype(np.float64)
        x = arrays.pop("x")
        y, y_h, y_c = lstm(x, **arrays)
        stored = numpy_helper.to_array(read_tensor(os.path.join(data, "output_0.pb")))
        assert np.allclose(y_h, stored, atol=1e-6), case
        # The tests declare Y_h alone, the one result.
        yield "lstm_onnx_" + case[len("test_lstm_"):], model, x, [stored.astype(np.float64)]


def read_tensor(path):
    tensor = TensorProto()
    with open(path, "rb") as f:
        tensor.ParseFromString(f.read())
    return tensor


def refused_cases():
    n = helper.make_node
    w = const("w", randn([4, 2, 3, 3]))
    yield "conv_3x3_pad1_stride3", model(
        [n("Conv", ["x", "w"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=[3, 3])],
        [2, 9, 9], [4, 3, 3], [w]), "Wrong stride in Convolution Block Number=0"
    yield "conv_3x3_stride2_odd_input", model(
        [n("Conv", ["x", "w"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=[2, 2])],
        [2, 9, 9], [4, 5, 5], [w]), "Wrong Width in Convolution Block Number=0"
    yield "maxpool_k3_s1_unpadded", model(
        [n("MaxPool", ["x"], ["y"], kernel_shape=[3, 3])], [1, 6, 6], [1, 4, 4]), \
        "Wrong kernel_size in MaxPooling Block Number=0"
    # A max pooling has no activation of its own: its ReLU may move onto the
    # convolution only when nothing else reads that. Here a Sigmoid does, past
    # a batch norm folded into the convolution.
    ones, zeros = np.ones(4), np.zeros(4)
    graph = helper.make_graph(
        [n("Conv", ["x", "w"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
         n("BatchNormalization", ["c", "s", "b", "m", "v"], ["bn"]),
         n("MaxPool", ["bn"], ["p"], kernel_shape=[2, 2], strides=[2, 2]),
         n("Relu", ["p"], ["r"]), n("Sigmoid", ["bn"], ["g"])],
        "kova_emulator", [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 2, 6, 8])],
        [helper.make_tensor_value_info("r", TensorProto.FLOAT, [1, 4, 3, 4]),
         helper.make_tensor_value_info("g", TensorProto.FLOAT, [1, 4, 6, 8])],
        [w, const("s", ones), const("b", zeros), const("m", zeros), const("v", ones)])
    yield "maxpool_relu_producer_read_twice", helper.make_model(
        graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)]), \
        "Wrong use_relu in MaxPooling Block Number=1"


def cases():
    n = helper.make_node
    for shape in ([5, 3, 3], [2, 3, 5], [1, 100, 512]):
        x = randn(shape)
        name = "abs_%dx%dx%d" % tuple(shape)
        yield name, model([n("Abs", ["x"], ["y"])], shape, shape), x, np.abs(x)
    x = randn([4, 7, 6], 4)
    yield "sigmoid", model([n("Sigmoid", ["x"], ["y"])], [4, 7, 6], [4, 7, 6]), x, sigmoid(x)
    # Two branches meet in Add or Mul, some with an activation. The network
    # input feeds one block only, so a scaling comes first.
    for op, combine in (("Add", np.add), ("Mul", np.multiply)):
        for shape in ([3, 3, 5], [2, 100, 512]):
            for act in ("", "Relu", "LeakyRelu"):
                x = randn(shape)
                nodes = [n("Mul", ["x", "k"], ["a"]), n("Sigmoid", ["a"], ["b"]),
                         n(op, ["a", "b"], ["s" if act else "y"])]
                a = x * 1.5
                expected = combine(a, sigmoid(a))
                if act == "Relu":
                    nodes.append(n("Relu", ["s"], ["y"]))
                    expected = np.maximum(expected, 0)
                elif act == "LeakyRelu":
                    nodes.append(n("LeakyRelu", ["s"], ["y"], alpha=0.1))
                    expected = leaky(expected, 0.1)
                name = "%s%s_%dx%dx%d" % (op.lower(), act.lower(), *shape)
                yield name, model(nodes, shape, shape, [const("k", 1.5)]), x, expected
    # A factor alone, and factor with offset (batch normalisation).
    x = randn([3, 4, 5])
    yield ("scale_factor", model([n("Mul", ["x", "k"], ["y"])], [3, 4, 5], [3, 4, 5],
                                 [const("k", -2.5)]), x, x * -2.5)
    gamma, beta, mean = randn(3), randn(3), randn(3)
    var = rng.uniform(0.5, 2.0, 3).astype(np.float32).astype(np.float64)
    bn = (x - mean.reshape(3, 1, 1)) / np.sqrt(var.reshape(3, 1, 1) + 1e-5) * gamma.reshape(3, 1, 1) \
        + beta.reshape(3, 1, 1)
    yield ("scale_batch_norm",
           model([n("BatchNormalization", ["x", "g", "b", "m", "v"], ["y"])], [3, 4, 5], [3, 4, 5],
                 [const("g", gamma), const("b", beta), const("m", mean), const("v", var)]),
           x, bn)
    # Channels joined without a copy, then read by an element-wise layer.
    x = randn([2, 3, 5])
    nodes = [n("Abs", ["x"], ["a"]), n("Sigmoid", ["a"], ["b"]),
             n("Concat", ["a", "b"], ["c"], axis=1), n("Abs", ["c"], ["y"])]
    yield ("concat_channels_abs", model(nodes, [2, 3, 5], [4, 3, 5]), x,
           np.concatenate([np.abs(x), sigmoid(np.abs(x))]))
    # Rows joined along the width.
    nodes = [n("Abs", ["x"], ["a"]), n("Sigmoid", ["a"], ["b"]),
             n("Concat", ["a", "b"], ["y"], axis=3)]
    yield ("concat_width", model(nodes, [2, 3, 5], [2, 3, 10]), x,
           np.concatenate([np.abs(x), sigmoid(np.abs(x))], axis=2))
    # Channels joined without a copy, read by a convolution whose channel
    # groups cross from one source into the other.
    x = randn([5, 6, 7])
    w = randn([8, 10, 3, 3], 0.3)
    nodes = [n("Mul", ["x", "k"], ["a"]), n("Sigmoid", ["a"], ["b"]),
             n("Concat", ["a", "b"], ["c"], axis=1),
             n("Conv", ["c", "w"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1])]
    joined = np.concatenate([x * 1.5, sigmoid(x * 1.5)])
    yield ("concat_channels_conv", model(nodes, [5, 6, 7], [8, 6, 7], [const("k", 1.5), const("w", w)]),
           x, conv(joined, w, np.zeros(8), (1, 1), [1, 1, 1, 1]))
    # Five results: the layers nobody reads, of different kinds and shapes,
    # in the order of their layers.
    x = randn([3, 5, 7])
    w = randn([4, 3, 1, 1])
    nodes = [n("Mul", ["x", "k"], ["m"]), n("Abs", ["m"], ["r0"]), n("Sigmoid", ["m"], ["r1"]),
             n("Conv", ["m", "w"], ["r2"], kernel_shape=[1, 1]), n("GlobalAveragePool", ["m"], ["r3"]),
             n("MaxPool", ["m"], ["r4"], kernel_shape=[2, 2], strides=[2, 2])]
    m = x * -2.0
    results = [np.abs(m), sigmoid(m), conv(m, w, np.zeros(4), (1, 1), [0, 0, 0, 0]),
               m.mean(axis=(1, 2), keepdims=True), pool(m, [2, 2], [2, 2], [0, 0, 0, 0], "max")]
    graph = helper.make_graph(
        nodes, "kova_emulator", [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 5, 7])],
        [helper.make_tensor_value_info("r%d" % k, TensorProto.FLOAT, [1] + list(r.shape))
         for k, r in enumerate(results)],
        [const("k", -2.0), const("w", w)])
    yield ("five_results", helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", 11)]),
           x, results)
    # Whole-plane kinds: the mean of each channel, nearest-neighbour
    # enlargement by 2 and 3 (odd widths included).
    for shape in ([3, 3, 3], [4, 7, 5], [2, 100, 160]):
        x = np.ones(shape) if shape == [3, 3, 3] else randn(shape)
        yield ("global_average_%dx%dx%d" % tuple(shape),
               model([n("GlobalAveragePool", ["x"], ["y"])], shape, [shape[0], 1, 1]),
               x, x.mean(axis=(1, 2), keepdims=True))
    for factor, shape in ((2, [3, 4, 5]), (3, [2, 5, 7]), (2, [1, 30, 40])):
        x = randn(shape)
        out = [shape[0], shape[1] * factor, shape[2] * factor]
        yield ("upsample_x%d_%dx%dx%d" % (factor, *shape),
               model([n("Upsample", ["x", "scales"], ["y"], mode="nearest")], shape, out,
                     [const("scales", [1, 1, factor, factor])], opset=9),
               x, x.repeat(factor, axis=1).repeat(factor, axis=2))


def main(outdir):
    lines = []
    everything = (list(cases()) + list(pooling_cases()) + list(convolution_cases()) +
                  list(dense_cases()) + list(lstm_cases()))
    for name, onnx_model, x, expected in everything:
        results = expected if isinstance(expected, list) else [expected]
        with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
            f.write(onnx_model.SerializeToString())
        x.astype(np.float32).tofile(os.path.join(outdir, name + ".in"))
        np.concatenate([r.astype(np.float64).ravel() for r in results]).tofile(
            os.path.join(outdir, name + ".out"))
        shapes = " ".join("%d %d %d" % r.shape for r in results)
        lines.append("%s %d %d %d %d %s" % ((name,) + x.shape + (len(results), shapes)))
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    names = []
    for name, onnx_model, refusal in refused_cases():
        with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
            f.write(onnx_model.SerializeToString())
        names.append(name + " " + refusal)
    with open(os.path.join(outdir, "refused.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
