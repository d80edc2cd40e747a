"""Writes small hand-made ONNX models that are malformed or hostile: data
that disagrees with its dims, window attributes that divide by zero, nodes
onnx's full check refuses, names that lead nowhere. The reader must refuse
each with a message, never crash.

Usage: make_hostile_models.py OUTDIR
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper

import model_parts as parts
from model_parts import floats, info, ints


def raw(name, data_type, dims, byte_count):
    return TensorProto(name=name, data_type=data_type, dims=dims, raw_data=bytes(byte_count))


def model(nodes, inputs, outputs, initializers=(), opset=11, ir=7, sparse=()):
    return parts.model(nodes, inputs, outputs, initializers, opset, ir, sparse_initializer=list(sparse))


X = [info("x", [1, 3, 8, 8])]
W = floats("w", np.ones([4, 3, 3, 3]))


def conv(op="Conv", y_shape=(1, 4, 6, 6), **attrs):
    return model([helper.make_node(op, ["x", "w"], ["y"], **attrs)], X, [info("y", list(y_shape))], [W])


def pool(op, **attrs):
    return model([helper.make_node(op, ["x"], ["y"], **attrs)], X, [info("y", [1, 3, 4, 4])])


def reshape_to(shape_tensor, nodes=()):
    return model(list(nodes) + [helper.make_node("Reshape", ["x", "shape"], ["y"])], X, [info("y", [1, 192])],
                 [shape_tensor] if shape_tensor is not None else [])


def build():
    m = {}
    # Data whose length is no whole number of elements, or disagrees with the dims.
    m["reshape_shape_raw12"] = reshape_to(raw("shape", TensorProto.INT64, [2], 12))
    constant = helper.make_node("Constant", [], ["shape"], value=raw("k", TensorProto.INT64, [2], 12))
    m["constant_shape_raw12"] = reshape_to(None, [constant])
    m["slice_starts_raw12"] = model(
        [helper.make_node("Slice", ["x", "starts", "ends"], ["y"])], X, [info("y", [1, 3, 8, 8])],
        [raw("starts", TensorProto.INT64, [2], 12), ints("ends", [8, 8])])
    m["resize_scales_raw12"] = model(
        [helper.make_node("Resize", ["x", "roi", "scales"], ["y"])], X, [info("y", [1, 3, 16, 16])],
        [floats("roi", []), raw("scales", TensorProto.FLOAT, [4], 12)])
    short = TensorProto(name="w", data_type=TensorProto.FLOAT, dims=[4, 3, 3, 3], float_data=[1.0] * 5)
    m["conv_weights_5_values"] = model([helper.make_node("Conv", ["x", "w"], ["y"])], X,
                                       [info("y", [1, 4, 6, 6])], [short])
    m["conv_weights_negative_dim"] = model(
        [helper.make_node("Conv", ["x", "w"], ["y"])], X, [info("y", [1, 4, 6, 6])],
        [TensorProto(name="w", data_type=TensorProto.FLOAT, dims=[-4, 3, 3, 3])])
    sparse_indices = raw("s_indices", TensorProto.INT64, [2], 12)
    m["sparse_indices_raw12"] = model(
        [helper.make_node("Add", ["x", "s"], ["y"])], X, [info("y", [1, 3, 8, 8])],
        sparse=[helper.make_sparse_tensor(floats("s", [1.0, 2.0]), sparse_indices, [1, 3, 8, 8])])

    # Window attributes onnx's shape inference divides by or overflows with.
    m["conv_stride0"] = conv(strides=[0, 1])
    m["convtranspose_stride0"] = model([helper.make_node("ConvTranspose", ["x", "wt"], ["y"], strides=[1, 0])],
                                       X, [info("y", [1, 4, 10, 10])], [floats("wt", np.ones([3, 4, 3, 3]))])
    m["maxpool_stride0"] = pool("MaxPool", kernel_shape=[2, 2], strides=[0, 0])
    m["averagepool_stride_negative"] = pool("AveragePool", kernel_shape=[2, 2], strides=[2, -2])
    m["lppool_stride0"] = pool("LpPool", kernel_shape=[2, 2], strides=[0, 2])
    m["maxpool_kernel0"] = pool("MaxPool", kernel_shape=[0, 2])
    m["conv_dilation0"] = conv(dilations=[0, 0])
    m["conv_pads_negative"] = conv(pads=[-1, 0, 0, 0])
    m["conv_pads_huge"] = conv(pads=[0, 0, 2 ** 40, 0])
    m["conv_group0"] = conv(group=0)
    # The same in a branch of an If: a node of no place in the main graph.
    branch = helper.make_graph([helper.make_node("Conv", ["x", "w"], ["y"], strides=[0, 1])], "branch", [],
                               [info("y", [1, 4, 6, 6])])
    m["if_branch_conv_stride0"] = model(
        [helper.make_node("If", ["cond"], ["y"], then_branch=branch, else_branch=branch)],
        X + [helper.make_tensor_value_info("cond", TensorProto.BOOL, [])], [info("y", [1, 4, 6, 6])], [W])

    # Nodes onnx's full check refuses.
    m["flatten_axis99"] = model([helper.make_node("Flatten", ["x"], ["y"], axis=99)], X, [info("y", [1, 192])])
    # The same in a branch of an If, beside an Add of the main graph that
    # nothing but its operator tells apart from the refused one.
    add_branch = helper.make_graph([helper.make_node("Add", ["x", "k"], ["y"])], "branch", [],
                                   [info("y", [1, 3, 8, 8])])
    m["if_branch_add_broadcast_mismatch"] = model(
        [helper.make_node("Add", ["k", "k"], ["k2"]),
         helper.make_node("If", ["cond"], ["y"], then_branch=add_branch, else_branch=add_branch)],
        X + [helper.make_tensor_value_info("cond", TensorProto.BOOL, [])], [info("y", [1, 3, 8, 8])],
        [floats("k", np.ones([5]))])
    m["add_broadcast_mismatch"] = model([helper.make_node("Add", ["x", "k"], ["y"])], X,
                                        [info("y", [1, 3, 8, 8])], [floats("k", np.ones([5]))])
    m["transpose_perm_short"] = model([helper.make_node("Transpose", ["x"], ["y"], perm=[0, 2, 1])], X,
                                      [info("y", [1, 8, 3, 8])])
    m["transpose_perm_repeated"] = model([helper.make_node("Transpose", ["x"], ["y"], perm=[0, 1, 1, 3])], X,
                                         [info("y", [1, 3, 3, 8])])
    m["slice_axes_repeated"] = model(
        [helper.make_node("Slice", ["x", "starts", "ends", "axes"], ["y"])], X, [info("y", [1, 3, 4, 8])],
        [ints("starts", [0, 0]), ints("ends", [4, 4]), ints("axes", [2, 2])])
    m["reshape_two_minus_one"] = reshape_to(ints("shape", [-1, -1]))
    m["maxpool_auto_pad_junk"] = pool("MaxPool", kernel_shape=[2, 2], strides=[2, 2], auto_pad="JUNK")
    m["output_missing"] = model([helper.make_node("Relu", ["x"], ["y"])], X, [info("z", [1, 3, 8, 8])])
    m["input_dim_2pow32_plus3"] = model([helper.make_node("Relu", ["x"], ["y"])], [info("x", [1, 3, 8, 2 ** 32 + 3])],
                                        [info("y", [1, 3, 8, 2 ** 32 + 3])])

    # Nodes onnx's checker refuses: one of two alike, and one in a branch of
    # an If (the checker names the If).
    m["relu_two_operands_twice"] = model(
        [helper.make_node("Relu", ["x"], ["r"]), helper.make_node("Relu", ["r", "r"], ["y"])], X,
        [info("y", [1, 3, 8, 8])])
    relu_branch = helper.make_graph([helper.make_node("Relu", ["x", "x"], ["y"], name="act")], "branch", [],
                                    [info("y", [1, 3, 8, 8])])
    m["if_branch_relu_two_operands"] = model(
        [helper.make_node("If", ["cond"], ["y"], name="choose", then_branch=relu_branch, else_branch=relu_branch)],
        X + [helper.make_tensor_value_info("cond", TensorProto.BOOL, [])], [info("y", [1, 3, 8, 8])])

    # A node reading a weight no initializer gives.
    m["conv_weights_missing"] = model([helper.make_node("Conv", ["x", "w"], ["y"], name="conv1")], X,
                                      [info("y", [1, 4, 6, 6])])
    return m


def main(out):
    for name, onnx_model in build().items():
        with open(os.path.join(out, name + ".onnx"), "wb") as f:
            f.write(onnx_model.SerializeToString())


if __name__ == "__main__":
    main(sys.argv[1])
