"""Writes the models the refusal table test compiles: each breaks one rule
of the reader or of a back end, as users' networks were seen to.

Usage: make_refusal_models.py OUTDIR
  OUTDIR/NAME.onnx                 ONNX models, their nodes named
  OUTDIR/NAME.cfg, NAME.weights    DarkNet configurations with weights
"""
import itertools
import os
import struct
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "import", "tests"))
from model_parts import floats, info, ints, model  # noqa: E402

rng = np.random.RandomState(42)
n = helper.make_node


def weights(name, shape):
    return floats(name, rng.standard_normal(shape) * 0.3)


def conv(name, x, y, w, c_in, c_out, k=3, stride=1, pad=1):
    node = n("Conv", [x, w, w + "_b"], [y], name=name, kernel_shape=[k, k], strides=[stride, stride],
             pads=[pad] * 4)
    return node, [weights(w, [c_out, c_in, k, k]), weights(w + "_b", [c_out])]


def onnx_models():
    c1, w1 = conv("conv1", "x", "c1", "w1", 3, 4)
    c2, w2 = conv("conv2", "x", "c2", "w2", 3, 4)
    plane = [1, 3, 8, 8]
    out = [1, 4, 8, 8]
    yield "relu_reads_input", model(
        [n("Relu", ["x"], ["r"], name="first_relu"), conv("conv1", "r", "y", "w1", 3, 4)[0]],
        [info("x", plane)], [info("y", out)], w1)
    yield "relu_after_relu", model(
        [c1, n("Relu", ["c1"], ["r1"], name="relu1"), n("Relu", ["r1"], ["y"], name="relu2")],
        [info("x", plane)], [info("y", out)], w1)
    yield "relu_after_concat", model(
        [c1, c2, n("Concat", ["c1", "c2"], ["cat"], name="join", axis=1),
         n("Relu", ["cat"], ["y"], name="relu_join")],
        [info("x", plane)], [info("y", [1, 8, 8, 8])], w1 + w2)
    yield "resize_nearest", model(
        [c1, n("Resize", ["c1", "roi", "scales"], ["y"], name="up", mode="nearest")],
        [info("x", plane)], [info("y", [1, 4, 16, 16])],
        w1 + [floats("roi", []), floats("scales", [1, 1, 2, 2])])
    odd, w_odd = conv("stem", "x", "y", "w3", 3, 4, stride=2)
    yield "stride2_odd_width", model([odd], [info("x", [1, 3, 16, 97])], [info("y", [1, 4, 8, 49])],
                                     w_odd)
    wide, w_wide = conv("wide", "x", "y", "w4", 3, 4, k=1, pad=0)
    yield "wide_input", model([wide], [info("x", [1, 3, 2, 4100])], [info("y", [1, 4, 2, 4100])],
                              w_wide)
    yield "maxpool_dilations", model(
        [c1, n("MaxPool", ["c1"], ["y"], name="dilated_pool", kernel_shape=[2, 2],
               dilations=[2, 2])],
        [info("x", plane)], [info("y", [1, 4, 6, 6])], w1)
    c16, w16 = conv("conv1", "x", "c1", "w1", 3, 4)
    yield "maxpool_ceil_pads", model(
        [c16, n("MaxPool", ["c1"], ["y"], name="ceil_pool", kernel_shape=[3, 3], strides=[2, 2],
                pads=[1, 1, 1, 1], ceil_mode=1)],
        [info("x", [1, 3, 16, 16])], [info("y", [1, 4, 9, 9])], w16)
    yield "prelu_one_slope", model(
        [c1, n("PRelu", ["c1", "slope"], ["y"], name="shared_prelu")],
        [info("x", plane)], [info("y", out)], w1 + [floats("slope", [0.25])])
    yield "concat_output", model(
        [c1, c2, n("Concat", ["c1", "c2"], ["y"], name="join", axis=1)],
        [info("x", plane)], [info("y", [1, 8, 8, 8])], w1 + w2)
    yield "add_prelu", model(
        [c1, c2, n("Add", ["c1", "c2"], ["s"], name="sum"),
         n("PRelu", ["s", "slope"], ["y"], name="sum_prelu")],
        [info("x", plane)], [info("y", out)], w1 + w2 + [weights("slope", [4, 1, 1])])
    yield "unknown_operator", model(
        [c1, n("Erf", ["c1"], ["y"], name="erf")], [info("x", plane)], [info("y", out)], w1)
    yield "identity_only", model(
        [n("Identity", ["x"], ["y"], name="pass")], [info("x", plane)], [info("y", plane)])
    yield "maxpool_4x4_stride2", model(
        [c1, n("MaxPool", ["c1"], ["y"], name="wide_pool", kernel_shape=[4, 4], strides=[2, 2])],
        [info("x", plane)], [info("y", [1, 4, 3, 3])], w1)
    # The kit's blocks are counted after activations fold into their
    # layers: the Concat, node 6 of the graph, is block 4.
    c3, w3 = conv("conv3", "r2", "c3", "w3", 4, 4)
    yield "block_numbers", model(
        [c1, n("Relu", ["c1"], ["r1"], name="relu1"), c2, n("Relu", ["c2"], ["r2"], name="relu2"),
         c3, n("Relu", ["c3"], ["r3"], name="relu3"),
         n("Concat", ["r1", "r3"], ["y"], name="join", axis=1)],
        [info("x", plane)], [info("y", [1, 8, 8, 8])], w1 + w2 + w3)
    # F.interpolate(size=x.shape[-2:]): the sizes come from shape arithmetic.
    yield "shape_arithmetic_resize", model(
        [c1, n("Shape", ["x"], ["shape"], name="shape_of_x"),
         n("Slice", ["shape", "two", "four"], ["hw"], name="take_hw"),
         n("Concat", ["batch_channels", "hw"], ["sizes"], name="sizes", axis=0),
         n("MaxPool", ["c1"], ["half"], name="halve", kernel_shape=[2, 2], strides=[2, 2]),
         n("Resize", ["half", "roi", "no_scales", "sizes"], ["y"], name="back_to_input",
           mode="nearest")],
        [info("x", plane)], [info("y", out)],
        w1 + [ints("two", [2]), ints("four", [4]), ints("batch_channels", [1, 4]),
              floats("roi", []), floats("no_scales", [])])
    yield from qb3340_models()


def lstm(name, x, y, input_size, hidden, w):
    node = n("LSTM", [x, w + "_W", w + "_R", w + "_B"], [y], name=name, hidden_size=hidden)
    return node, [weights(w + "_W", [1, 4 * hidden, input_size]),
                  weights(w + "_R", [1, 4 * hidden, hidden]), weights(w + "_B", [1, 8 * hidden])]


def qb3340_models():
    """Models only the QB3340 compiler refuses: its LSTM, its transposed
    convolution and its memory."""
    c1, w1 = conv("conv1", "x", "c1", "w1", 3, 4)
    yield "conv_transpose", model(
        [c1, n("ConvTranspose", ["c1", "wt", "wt_b"], ["y"], name="up_conv", kernel_shape=[2, 2],
               strides=[2, 2])],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 2, 16, 16])],
        w1 + [weights("wt", [4, 2, 2, 2]), weights("wt_b", [2])])
    steps = lstm("steps", "x", "y", 1, 4, "l1")
    yield "lstm_input_size_1", model([steps[0]], [info("x", [3, 1, 1])], [info("y", [3, 1, 1, 4])],
                                     steps[1])
    first = lstm("first", "x", "y1", 2, 4, "l1")
    second = lstm("second", "s1", "y", 4, 4, "l2")
    yield "lstm_after_lstm", model(
        [first[0], n("Squeeze", ["y1"], ["s1"], name="drop_directions", axes=[1]), second[0]],
        [info("x", [3, 1, 2])], [info("y", [3, 1, 1, 4])], first[1] + second[1])
    # A row of 5 columns of a convolution, read as 5 steps of 4 values.
    columns, w_columns = conv("columns", "x", "c", "w5", 3, 4, k=1, pad=0)
    sequence = lstm("sequence", "t", "y", 4, 4, "l1")
    yield "conv_squeeze_lstm", model(
        [columns, n("Squeeze", ["c"], ["s"], name="drop_rows", axes=[2]),
         n("Transpose", ["s"], ["t"], name="to_steps", perm=[2, 0, 1]), sequence[0]],
        [info("x", [1, 3, 1, 5])], [info("y", [5, 1, 1, 4])], w_columns + sequence[1])
    # 16 planes of 1000 x 8192 floats, 524 MB: more than the engine's 512 MiB
    # while the next convolution reads them; as the result, two copies of
    # them do not fit either.
    big, w_big = conv("widen", "x", "wide", "w6", 3, 16, k=1, pad=0)
    narrow, w_narrow = conv("narrow", "wide", "y", "w7", 16, 1, k=1, pad=0)
    yield "too_big_at_a_block", model([big, narrow], [info("x", [1, 3, 8192, 1000])],
                                      [info("y", [1, 1, 8192, 1000])], w_big + w_narrow)
    big, w_big = conv("widen", "x", "y", "w6", 3, 16, k=1, pad=0)
    yield "too_big_results", model([big], [info("x", [1, 3, 8192, 1000])],
                                   [info("y", [1, 16, 8192, 1000])], w_big)
    yield from qb3340_block_models()


def qb3340_block_models():
    """Layers the QB3340's blocks do not take."""
    plane, out = [1, 3, 8, 8], [1, 4, 8, 8]
    c1, w1 = conv("conv1", "x", "c1", "w1", 3, 4)
    yield "depthwise", model(
        [c1, n("Conv", ["c1", "wd"], ["y"], name="depthwise", kernel_shape=[3, 3], pads=[1] * 4,
               group=4)],
        [info("x", plane)], [info("y", out)], w1 + [weights("wd", [4, 1, 3, 3])])
    yield "conv_strides_differ", model(
        [n("Conv", ["x", "ws"], ["y"], name="rows_only", kernel_shape=[1, 1], strides=[2, 1])],
        [info("x", plane)], [info("y", [1, 4, 4, 8])], [weights("ws", [4, 3, 1, 1])])
    yield "avgpool_3x2", model(
        [c1, n("AveragePool", ["c1"], ["y"], name="oblong", kernel_shape=[3, 2])],
        [info("x", plane)], [info("y", [1, 4, 6, 7])], w1)
    heads = [conv(f"head{k}", "x", f"y{k}", f"wh{k}", 3, 2) for k in range(6)]
    yield "six_outputs", model(
        [h[0] for h in heads], [info("x", plane)], [info(f"y{k}", [1, 2, 8, 8]) for k in range(6)],
        [w for h in heads for w in h[1]])
    big_plane, w_big = conv("conv1", "x", "c1", "w1", 3, 4, k=1, pad=0)
    yield "global_pool_256", model(
        [big_plane, n("GlobalAveragePool", ["c1"], ["y"], name="average")],
        [info("x", [1, 3, 256, 256])], [info("y", [1, 4, 1, 1])], w_big)
    yield "gemm_wide_input", model(
        [big_plane, n("Flatten", ["c1"], ["f"], name="flat"),
         n("Gemm", ["f", "wg"], ["y"], name="classify", transB=1)],
        [info("x", [1, 3, 128, 128])], [info("y", [1, 2])], w_big + [weights("wg", [2, 65536])])
    c2, w2 = conv("conv2", "x", "c2", "w2", 3, 4)
    yield "concat_height", model(
        [c1, c2, n("Concat", ["c1", "c2"], ["cat"], name="stack", axis=2),
         n("Conv", ["cat", "wc"], ["y"], name="after", kernel_shape=[1, 1])],
        [info("x", plane)], [info("y", [1, 4, 16, 8])], w1 + w2 + [weights("wc", [4, 4, 1, 1])])
    wide = lstm("wide_steps", "x", "y", 40000, 1, "l1")
    yield "lstm_wide_steps", model([wide[0]], [info("x", [2, 1, 40000])],
                                   [info("y", [2, 1, 1, 1])], wide[1])



def qb5590_models():
    """Models the QB5590 back end refuses after the reader took them."""
    c1, w1 = conv("conv1", "x", "c1", "w1", 3, 4)
    c2, w2 = conv("conv2", "x", "c2", "w2", 3, 4)
    plane = [1, 3, 8, 8]

    def resize(up, **modes):
        return model([c1, n("Resize", ["c1", "roi", "scales"], ["y"], name="up", **modes)],
                     [info("x", plane)], [info("y", [1, 4, 8 * up, 8 * up])],
                     w1 + [floats("roi", []), floats("scales", [1, 1, up, up])])
    yield "resize_align_corners", resize(2, mode="linear",
                                         coordinate_transformation_mode="align_corners")
    yield "resize_nearest_ceil", resize(2, mode="nearest",
                                        coordinate_transformation_mode="asymmetric",
                                        nearest_mode="ceil")
    yield "upsample_linear_3", model(
        [c1, n("Upsample", ["c1", "scales"], ["y"], name="up", mode="linear")],
        [info("x", plane)], [info("y", [1, 4, 24, 24])], w1 + [floats("scales", [1, 1, 3, 3])],
        opset=9)
    # Starts past the end are clamped to it: no row is left.
    yield "slice_past_end", model(
        [c1, n("Slice", ["c1", "starts", "ends", "axes"], ["y"], name="cut")],
        [info("x", plane)], [info("y", [1, 4, 0, 8])],
        w1 + [ints("starts", [9]), ints("ends", [20]), ints("axes", [2])])
    yield "average_pool_5_uncounted_pads", model(
        [c1, n("AveragePool", ["c1"], ["y"], name="avg", kernel_shape=[5, 5], strides=[5, 5],
               pads=[2, 2, 2, 2])],
        [info("x", [1, 3, 16, 16])], [info("y", [1, 4, 4, 4])], w1)
    # 16 results of 4096x4096 floats: 1 GiB each, more than the window.
    big, w_big = conv("big", "x", "y", "w_big", 3, 16, k=1, pad=0)
    yield "result_beyond_window", model(
        [big], [info("x", [1, 3, 4096, 4096])], [info("y", [1, 16, 4096, 4096])], w_big)
    # Multi-unit: each unit holds a band of rows.
    yield "concat_rows", model(
        [c1, c2, n("Concat", ["c1", "c2"], ["y"], name="stack_rows", axis=2)],
        [info("x", plane)], [info("y", [1, 4, 16, 8])], w1 + w2)
    yield "dense_sum", model(
        [n("Flatten", ["x"], ["f"], name="flat"),
         n("Gemm", ["f", "gw1", "gb"], ["d1"], name="fc1", transB=1),
         n("Gemm", ["f", "gw2", "gb"], ["d2"], name="fc2", transB=1),
         n("Add", ["d1", "d2"], ["y"], name="sum")],
        [info("x", plane)], [info("y", [1, 10])],
        [weights("gw1", [10, 192]), weights("gw2", [10, 192]), weights("gb", [10])])


def reader_models():
    """Models the reader refuses for both families, each naming a rule."""
    c1, w1 = conv("conv1", "x", "c1", "w1", 3, 4)
    plane = [1, 3, 8, 8]
    out = [1, 4, 8, 8]
    yield "resize_cubic", model(
        [c1, n("Resize", ["c1", "roi", "scales"], ["y"], name="up", mode="cubic")],
        [info("x", plane)], [info("y", [1, 4, 16, 16])],
        w1 + [floats("roi", []), floats("scales", [1, 1, 2, 2])])
    yield "upsample_bilinear", model(
        [c1, n("Upsample", ["c1", "scales"], ["y"], name="up", mode="bilinear")],
        [info("x", plane)], [info("y", [1, 4, 16, 16])], w1 + [floats("scales", [1, 1, 2, 2])],
        opset=9)
    yield "conv_weights_computed", model(
        [n("Relu", ["w_raw"], ["w_relu"], name="make_weights"),
         n("Conv", ["x", "w_relu"], ["y"], name="conv_w", kernel_shape=[3, 3], pads=[1] * 4)],
        [info("x", plane)], [info("y", out)], [weights("w_raw", [4, 3, 3, 3])])
    yield "lrn", model([c1, n("LRN", ["c1"], ["y"], name="norm", size=3)],
                       [info("x", plane)], [info("y", out)], w1)
    yield "pad_reflect", model(
        [n("Pad", ["x", "pads"], ["p"], name="mirror", mode="reflect"),
         conv("conv1", "p", "y", "w1", 3, 4, pad=0)[0]],
        [info("x", plane)], [info("y", [1, 4, 8, 8])],
        w1 + [ints("pads", [0, 0, 1, 1, 0, 0, 1, 1])])
    yield "transpose_batch", model(
        [c1, n("Transpose", ["c1"], ["t"], name="swap_batch", perm=[1, 0, 2, 3]),
         n("Relu", ["t"], ["y"], name="relu")],
        [info("x", plane)], [info("y", [4, 1, 8, 8])], w1)
    c_after, w_after = conv("conv2", "r", "y", "w2", 4, 4)
    yield "reshape_batch", model(
        [c1, n("Reshape", ["c1", "shape"], ["r"], name="fold_batch"), c_after],
        [info("x", plane)], [info("y", [2, 4, 4, 8])], w1 + w_after + [ints("shape", [2, 4, 4, 8])])
    yield "slice_channels", model(
        [c1, n("Slice", ["c1", "starts", "ends", "axes"], ["y"], name="take_channels")],
        [info("x", plane)], [info("y", [1, 2, 8, 8])],
        w1 + [ints("starts", [0]), ints("ends", [2]), ints("axes", [1])])
    yield "slice_computed_ends", model(
        [c1, n("Shape", ["x"], ["shape"], name="shape_of_x"),
         n("Gather", ["shape", "two"], ["height"], name="height_of_x", axis=0),
         n("Slice", ["c1", "zero", "height", "axis_two"], ["y"], name="cut")],
        [info("x", plane)], [info("y", out)],
        w1 + [ints("zero", [0]), ints("two", [2]), ints("axis_two", [2])])
    yield "reduce_mean_channels", model(
        [c1, n("ReduceMean", ["c1"], ["y"], name="mean_of_channels", axes=[1], keepdims=1)],
        [info("x", plane)], [info("y", [1, 1, 8, 8])], w1)
    yield "concat_vectors_axis0", model(
        [n("Flatten", ["x"], ["f"], name="flat"),
         n("Gemm", ["f", "gw", "gb"], ["d1"], name="fc1", transB=1),
         n("Gemm", ["f", "gw", "gb"], ["d2"], name="fc2", transB=1),
         n("Concat", ["d1", "d2"], ["y"], name="join", axis=0)],
        [info("x", plane)], [info("y", [2, 10])], [weights("gw", [10, 192]), weights("gb", [10])])


def validity_models():
    """Models the reader refuses as malformed before translating them, the
    refused node after a valid one (constant weights: the seeded ones of the
    others stay as they were)."""
    def conv_1x1(name, x, y, c_out=4, **attrs):
        return n("Conv", [x, name + "_w"], [y], name=name, kernel_shape=[1, 1], **attrs), \
            floats(name + "_w", np.full([c_out, 3, 1, 1], 0.1))
    plane = [1, 3, 8, 8]
    first, w_first = conv_1x1("first", "x", "c1", c_out=3)

    def after_first(node, out_shape, initializers=(), out_type=TensorProto.FLOAT, ir=7):
        return model([first, node], [info("x", plane)],
                     [helper.make_tensor_value_info("y", out_type, out_shape)],
                     [w_first] + list(initializers), ir=ir)
    zero_step, w_zero = conv_1x1("zero_step", "c1", "y", strides=[0, 0])
    yield "conv_stride_zero", after_first(zero_step, [1, 4, 8, 8], [w_zero])
    yield "maxpool_auto_pad_junk", after_first(
        n("MaxPool", ["c1"], ["y"], name="pool", kernel_shape=[2, 2], auto_pad="JUNK"), [1, 3, 4, 4])
    yield "transpose_perm_repeated", after_first(
        n("Transpose", ["c1"], ["y"], name="swap", perm=[0, 2, 2, 3]), [1, 8, 3, 8])
    yield "transpose_perm_short", after_first(
        n("Transpose", ["c1"], ["y"], name="swap", perm=[0, 2, 1]), [1, 8, 3, 8])
    yield "conv_weights_missing", after_first(
        n("Conv", ["c1", "w_missing"], ["y"], name="second", kernel_shape=[1, 1]), [1, 4, 8, 8])
    yield "flatten_axis99", after_first(n("Flatten", ["c1"], ["y"], name="flat", axis=99), [1, 192])
    # The second Add is the one that cannot broadcast: inference finds it
    # among nodes of its operator.
    narrow, w_narrow = conv_1x1("narrow", "x", "c2", c_out=2)
    yield "add_broadcast_mismatch", model(
        [first, narrow, n("Add", ["c1", "c1"], ["s"], name="double"),
         n("Add", ["s", "c2"], ["y"], name="sum")],
        [info("x", plane)], [info("y", plane)], [w_first, w_narrow])
    yield "relu_declared_int", after_first(n("Relu", ["c1"], ["y"], name="act"), plane,
                                           out_type=TensorProto.INT32)
    yield "relu_ir9", after_first(n("Relu", ["c1"], ["y"], name="act"), plane, ir=9)
    yield "relu_two_operands", after_first(n("Relu", ["c1", "c1"], ["y"], name="act"), plane)
    # A Constant node named like an element-wise operand gives its value.
    int_constant = helper.make_node("Constant", [], ["k_value"], name="k",
                                    value=ints("k_ints", np.ones([3, 1, 1])))
    yield "sub_constant_node_int", model(
        [first, int_constant, n("Sub", ["c1", "k"], ["y"], name="minus")],
        [info("x", plane), info("k", plane)], [info("y", plane)], [w_first])


def link_models():
    """Models whose links overflow the reader's records, and a convolution
    whose input and weights differ in rank (their weights are constant, so
    the seeded weights of the others stay as they were)."""
    def conv_1x1(name, x, y):
        return n("Conv", [x, name + "_w"], [y], name=name, kernel_shape=[1, 1]), \
            floats(name + "_w", np.full([1, 3, 1, 1], 0.1))
    plane = [1, 3, 8, 8]
    parts = [conv_1x1("branch%d" % k, "x", "b%d" % k) for k in range(33)]
    yield "concat_of_33", model(
        [node for node, _ in parts] +
        [n("Concat", ["b%d" % k for k in range(33)], ["y"], name="join", axis=1)],
        [info("x", plane)], [info("y", [1, 33, 8, 8])], [w for _, w in parts])
    readers = [conv_1x1("reader%d" % k, "c", "r%d" % k) for k in range(33)]
    yield "read_by_33", model(
        [n("Conv", ["x", "w_wide"], ["c"], name="shared", kernel_shape=[1, 1])] +
        [node for node, _ in readers],
        [info("x", plane)], [info("r%d" % k, [1, 1, 8, 8]) for k in range(33)],
        [floats("w_wide", np.full([3, 3, 1, 1], 0.1))] + [w for _, w in readers])
    yield "inputs_33", model(
        [conv_1x1("conv_first", "x0", "y")[0]],
        [info("x%d" % k, plane) for k in range(33)], [info("y", [1, 1, 8, 8])],
        [conv_1x1("conv_first", "x0", "y")[1]])
    yield "conv_rank_mismatch", model(
        [n("Conv", ["x", "w4"], ["y"], name="line_conv")],
        [info("x", [1, 3, 8])], [info("y", [1, 4, 8])], [floats("w4", np.full([4, 3, 1, 1], 0.1))])


def conv_transpose_models():
    """Transposed convolutions the reader cannot split into layers the
    compilers know (constant weights: the seeded ones stay as they were)."""
    x = info("x", [1, 4, 8, 8])

    def up(name, side, y_side, c_out=2, group=1, **attributes):
        return model(
            [n("ConvTranspose", ["x", "wt"], ["y"], name=name, kernel_shape=[side, side],
               group=group, **attributes)],
            [x], [info("y", [1, c_out, y_side, y_side])],
            [floats("wt", np.full([4, c_out // group, side, side], 0.1))])
    yield "conv_transpose_3x3", up("up3", 3, 17, strides=[2, 2])
    yield "conv_transpose_stride1", up("up_step1", 2, 9, strides=[1, 1])
    yield "conv_transpose_output_padding", up("up_grown", 2, 17, strides=[2, 2],
                                             output_padding=[1, 1])
    yield "conv_transpose_groups", up("up_grouped", 2, 16, group=2, strides=[2, 2])
    # Both halves of the split read 'shared', which 32 layers read already.
    readers = [n("Conv", ["c", "w_reader"], ["r%d" % k], name="reader%d" % k, kernel_shape=[1, 1])
               for k in range(31)]
    yield "conv_transpose_shared_operand", model(
        [n("Conv", ["x", "w_shared"], ["c"], name="shared", kernel_shape=[1, 1])] + readers +
        [n("ConvTranspose", ["c", "wt"], ["y"], name="up", kernel_shape=[2, 2], strides=[2, 2])],
        [x], [info("r%d" % k, [1, 1, 8, 8]) for k in range(31)] + [info("y", [1, 2, 16, 16])],
        [floats("w_shared", np.full([4, 4, 1, 1], 0.1)),
         floats("w_reader", np.full([1, 4, 1, 1], 0.1)),
         floats("wt", np.full([4, 2, 2, 2], 0.1))])


def lstm_form_models():
    """LSTMs of another form than the operator's default, and batch entries
    shorter than the sequence (constant weights)."""
    def steps(name, extra_inputs=(), initializers=(), opset=11, x_shape=(3, 1, 2),
              y_shape=(3, 1, 1, 4), **attributes):
        inputs = ["x", "w", "r"] + list(extra_inputs)
        return model(
            [n("LSTM", inputs, ["y"], name=name, hidden_size=4, **attributes)],
            [info("x", list(x_shape))], [info("y", list(y_shape))],
            [floats("w", np.full([1, 16, 2], 0.1)), floats("r", np.full([1, 16, 4], 0.1))] +
            list(initializers), opset=opset)
    yield "lstm_batch_first", steps("batch_first", opset=14, layout=1, x_shape=(1, 3, 2),
                                    y_shape=(1, 3, 1, 4))
    yield "lstm_relu_cell", steps("relu_cell", activations=["Sigmoid", "Relu", "Tanh"])
    lengths = helper.make_tensor("lengths", TensorProto.INT32, [1], [2])
    yield "lstm_short_entry", steps("short_entry", ["", "lengths"], [lengths])
    yield "lstm_double_weights", model(
        [n("LSTM", ["x", "w64", "r"], ["y"], name="double_w", hidden_size=4)],
        [info("x", [3, 1, 2])], [info("y", [3, 1, 1, 4])],
        [numpy_helper.from_array(np.full([1, 16, 2], 0.1), "w64"),
         floats("r", np.full([1, 16, 4], 0.1))])


def darknet_weights(path, floats_count):
    with open(path, "wb") as f:
        f.write(struct.pack("<iiiq", 0, 2, 0, 0))
        f.write(rng.standard_normal(floats_count).astype("<f4").tobytes())


DARKNET_NET = "[net]\nwidth=8\nheight=8\nchannels=3\n\n"
DARKNET_CONV = "[convolutional]\nfilters=4\nsize=3\nstride=1\npad=1\nactivation={}\n\n"
CONV_FLOATS = 4 + 4 * 3 * 9
CONV_FLOATS_AFTER = 4 + 4 * 4 * 9  # a convolution after another


def darknet_models():
    yield "darknet_logistic", DARKNET_NET + DARKNET_CONV.format("logistic"), CONV_FLOATS
    yield ("darknet_maxpool_4", DARKNET_NET + DARKNET_CONV.format("leaky") +
           "[maxpool]\nsize=4\nstride=2\n", CONV_FLOATS)
    # As the darknet package's resnets and yolov3-spp write them.
    convs = DARKNET_NET + DARKNET_CONV.format("leaky") * 2
    yield ("darknet_shortcut_leaky", convs + "[shortcut]\nfrom=-2\nactivation=leaky\n",
           CONV_FLOATS + CONV_FLOATS_AFTER)
    yield ("darknet_route_3", convs + DARKNET_CONV.format("leaky") + "[route]\nlayers=-1,-2,-3\n",
           CONV_FLOATS + 2 * CONV_FLOATS_AFTER)


def darknet_section_models():
    """Configurations whose [net], [upsample] or [reorg] the reader refuses
    while it reads them, and weights files too short for theirs: the
    configuration, then the weights file's header (20 bytes) and float count
    (zeros, so the seeded weights of the others stay as they were)."""
    conv = DARKNET_NET + DARKNET_CONV.format("leaky")  # the next section starts at line 13
    yield "darknet_starts_without_net", DARKNET_CONV.format("leaky") + DARKNET_NET, 20, CONV_FLOATS
    yield "darknet_net_twice", conv + DARKNET_NET, 20, CONV_FLOATS
    yield "darknet_upsample_first", DARKNET_NET + "[upsample]\nstride=2\n", 20, 0
    for name, section in [("upsample_no_stride", "[upsample]\n"),
                          ("upsample_stride_negative", "[upsample]\nstride=-2\n"),
                          ("upsample_scale", "[upsample]\nstride=2\nscale=0.5\n"),
                          ("upsample_huge", "[upsample]\nstride=1073741824\n"),
                          ("reorg_stride0", "[reorg]\nstride=0\n"),
                          ("reorg_reverse", "[reorg]\nstride=2\nreverse=1\n"),
                          ("reorg_extra", "[reorg]\nstride=2\nextra=4\n"),
                          ("reorg_to_nothing", "[reorg]\nstride=16\n")]:
        yield "darknet_" + name, conv + section, 20, CONV_FLOATS
    yield "darknet_weights_header_cut", conv, 10, 0
    yield "darknet_weights_cut", conv, 20, CONV_FLOATS - 1


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, m in itertools.chain(onnx_models(), qb5590_models(), reader_models(), link_models(),
                                   conv_transpose_models(), lstm_form_models(), validity_models()):
        with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
            f.write(m.SerializeToString())
    for name, cfg, count in darknet_models():
        with open(os.path.join(outdir, name + ".cfg"), "w") as f:
            f.write(cfg)
        darknet_weights(os.path.join(outdir, name + ".weights"), count)
    for name, cfg, header_bytes, floats_count in darknet_section_models():
        with open(os.path.join(outdir, name + ".cfg"), "w") as f:
            f.write(cfg)
        with open(os.path.join(outdir, name + ".weights"), "wb") as f:
            f.write(struct.pack("<iiiq", 0, 2, 0, 0)[:header_bytes] + bytes(4 * floats_count))


if __name__ == "__main__":
    main(sys.argv[1])
