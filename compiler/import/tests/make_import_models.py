"""Writes the small ONNX models the graph import tests load, and numpy's
copies of the weights they compare against.

Usage: make_import_models.py OUTDIR
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

import model_parts as parts
from model_parts import floats, info, ints


def model(nodes, inputs, outputs, initializers=(), opset=7, ir=6, extra_inputs=()):
    return parts.model(nodes, list(inputs) + list(extra_inputs), outputs, initializers, opset, ir)


def weights(shape, seed):
    return np.random.default_rng(seed).standard_normal(shape).astype(np.float32)


def conv(x, w, y, **attrs):
    return helper.make_node("Conv", [x, w], [y], **attrs)


def one_op(op, shape_in, shape_out, opset=7, ir=6, **attrs):
    return model([helper.make_node(op, ["x"], ["y"], **attrs)], [info("x", shape_in)], [info("y", shape_out)],
                 opset=opset, ir=ir)


def build(out):
    m = {}
    w3 = weights([4, 3, 3, 3], 1)
    np.asarray(w3).tofile(os.path.join(out, "conv_weights.f32"))
    m["conv_strided"] = model(
        [conv("x", "w", "y", kernel_shape=[3, 3], strides=[2, 2], pads=[1, 1, 1, 1])],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 4, 4, 4])], [floats("w", w3)])

    # Refusals.
    # Weights of higher rank than the input (onnx's shape inference crashes on
    # the convolution ones), at the network input and behind another node.
    m["conv_input_rank3"] = model([conv("x", "w", "y")], [info("x", [1, 3, 8])], [info("y", [1, 4, 6])],
                                  [floats("w", w3)])
    m["abs_conv_input_rank3"] = model([helper.make_node("Abs", ["x"], ["a"]), conv("a", "w", "y")],
                                      [info("x", [1, 3, 8])], [info("y", [1, 4, 6])], [floats("w", w3)])
    m["deconv_input_rank3"] = model([helper.make_node("ConvTranspose", ["x", "wt"], ["y"])],
                                    [info("x", [1, 3, 8])], [info("y", [1, 4, 10])],
                                    [floats("wt", weights([3, 4, 3, 3], 11))])
    m["tanh"] = one_op("Tanh", [1, 3, 4, 4], [1, 3, 4, 4])
    m["lrn"] = one_op("LRN", [1, 3, 4, 4], [1, 3, 4, 4], size=3)
    m["dilation2"] = model([conv("x", "w", "y", dilations=[2, 2])], [info("x", [1, 3, 8, 8])],
                           [info("y", [1, 4, 4, 4])], [floats("w", w3)])
    m["resize_cubic"] = model(
        [helper.make_node("Resize", ["x", "roi", "scales"], ["y"], mode="cubic")],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 3, 8, 8])],
        [floats("roi", []), floats("scales", [1, 1, 2, 2])], opset=11, ir=7)
    m["reducemean_axis1"] = one_op("ReduceMean", [1, 3, 4, 4], [1, 1, 4, 4], axes=[1])
    m["averagepool_plane"] = one_op("AveragePool", [1, 3, 5, 5], [1, 3, 1, 1], kernel_shape=[5, 5])
    m["averagepool_plane_padded"] = one_op("AveragePool", [1, 3, 5, 5], [1, 3, 5, 5], kernel_shape=[5, 5],
                                           pads=[2, 2, 2, 2])
    m["reducemean_plane"] = one_op("ReduceMean", [1, 3, 4, 4], [1, 3, 1, 1], axes=[2, 3])
    m["pad_top1_left3"] = model([conv("x", "w", "y", pads=[1, 3, 1, 3])], [info("x", [1, 3, 8, 8])],
                                [info("y", [1, 4, 8, 12])], [floats("w", w3)])
    fan = [conv("x", "w", "c")] + [helper.make_node("Sigmoid", ["c"], ["s%d" % i]) for i in range(33)]
    m["fanout33"] = model(fan, [info("x", [1, 3, 8, 8])], [info("s%d" % i, [1, 4, 6, 6]) for i in range(33)],
                          [floats("w", w3)])
    names = ["x%d" % i for i in range(33)]
    m["inputs33"] = model([helper.make_node("Concat", names, ["y"], axis=1)], [info(n, [1, 1, 2, 2]) for n in names],
                          [info("y", [1, 33, 2, 2])])
    m["transpose_matmul"] = model(
        [helper.make_node("Transpose", ["w"], ["wt"], perm=[1, 0]), helper.make_node("MatMul", ["x", "wt"], ["y"])],
        [info("x", [1, 4])], [info("y", [1, 3])], [floats("w", weights([3, 4], 2))])
    m["transpose_rank6"] = one_op("Transpose", [1, 1, 1, 1, 1, 2], [2, 1, 1, 1, 1, 1], perm=[5, 4, 3, 2, 1, 0])
    m["pad_reflect"] = model(
        [helper.make_node("Pad", ["x"], ["p"], pads=[0, 0, 1, 1, 0, 0, 1, 1], mode="reflect"), conv("p", "w", "y")],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 4, 8, 8])], [floats("w", w3)])
    m["global_average_relu"] = model(
        [helper.make_node("GlobalAveragePool", ["x"], ["p"]), helper.make_node("Relu", ["p"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 3, 1, 1])])
    m["gemm_vectors_stacked"] = model(
        [helper.make_node("Gemm", ["x", "g", "gb"], ["d"]), helper.make_node("Concat", ["d", "d"], ["y"], axis=0)],
        [info("x", [1, 4])], [info("y", [2, 3])], [floats("g", weights([4, 3], 2)), floats("gb", weights([3], 3))])

    # network_info.
    w1 = weights([4, 3, 1, 1], 3)
    m["input_224"] = model([conv("x", "w", "y")], [info("x", [1, 3, 224, 224])], [info("y", [1, 4, 224, 224])],
                           [floats("w", w1)], extra_inputs=[info("w", [4, 3, 1, 1])])
    m["input_symbolic"] = model([conv("x", "w", "y")], [info("x", ["N", 3, 32, 32])], [info("y", ["N", 4, 32, 32])],
                                [floats("w", w1)])
    m["input_flat"] = model([helper.make_node("Sigmoid", ["x"], ["y"])], [info("x", [1, 10])], [info("y", [1, 10])])
    m["inputs_b_then_a"] = model([helper.make_node("Sub", ["a", "b"], ["y"])],
                                 [info("b", [1, 3, 4, 4]), info("a", [1, 3, 4, 4])], [info("y", [1, 3, 4, 4])])

    # Links.
    m["add_same_twice"] = model([conv("x", "w", "c"), helper.make_node("Add", ["c", "c"], ["y"])],
                                [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1)])
    m["identity_seen_through"] = model(
        [helper.make_node("Identity", ["w"], ["wi"]), helper.make_node("Identity", ["x"], ["xi"]),
         conv("xi", "wi", "c"), helper.make_node("Identity", ["c"], ["ci"]),
         helper.make_node("Identity", ["c2"], ["c2i"]), helper.make_node("Add", ["ci", "c2i"], ["y"])],
        [info("x", [1, 3, 4, 4]), info("c2", [1, 4, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1)])
    # Reshapes that only add a unit dim move nothing and are seen through.
    m["reshape_slice"] = model(
        [helper.make_node("Reshape", ["x", "shape"], ["r"]),
         helper.make_node("Slice", ["r"], ["y"], starts=[1], ends=[5], axes=[3])],
        [info("x", [3, 8, 8])], [info("y", [1, 3, 8, 4])], [ints("shape", [1, 3, 8, 8])])
    m["add_of_reshaped_input"] = model(
        [helper.make_node("Reshape", ["x", "shape"], ["r"]), helper.make_node("Add", ["y0", "r"], ["y"])],
        [info("y0", [1, 3, 8, 8]), info("x", [3, 8, 8])], [info("y", [1, 3, 8, 8])], [ints("shape", [1, 3, 8, 8])])
    m["constant_then_conv"] = model(
        [helper.make_node("Constant", [], ["w"], value=numpy_helper.from_array(w1)), conv("x", "w", "y")],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])])
    m["conv_relu_maxpool"] = model(
        [conv("x", "w", "c"), helper.make_node("Relu", ["c"], ["r"]),
         helper.make_node("MaxPool", ["r"], ["y"], kernel_shape=[2, 2], strides=[2, 2])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 2, 2])], [floats("w", w1)])
    m["pad_conv"] = model(
        [helper.make_node("Pad", ["x"], ["p"], pads=[0, 0, 1, 1, 0, 0, 1, 1]), conv("p", "w", "y")],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 4, 8, 8])], [floats("w", w3)])
    m["pad_input_conv"] = model(
        [helper.make_node("Pad", ["x", "pads"], ["p"]), conv("p", "w", "y")],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 4, 8, 8])], [floats("w", w3), ints("pads", [0, 0, 1, 1, 0, 0, 1, 1])],
        opset=11, ir=7)
    m["pad_value_input_conv"] = model(
        [helper.make_node("Pad", ["x", "pads", "value"], ["p"]), conv("p", "w", "y")],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 4, 8, 8])],
        [floats("w", w3), ints("pads", [0, 0, 1, 1, 0, 0, 1, 1]), floats("value", np.float32(0.5).reshape(()))],
        opset=11, ir=7)
    for name, high in (("clip6", 6.0), ("clip5", 5.0)):
        m["conv_" + name] = model(
            [conv("x", "w", "c"), helper.make_node("Clip", ["c", "lo", "hi"], ["y"])],
            [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])],
            [floats("w", w1), floats("lo", 0.0), floats("hi", high)], opset=11, ir=7)
    m["conv_clip6_attributes"] = model(
        [conv("x", "w", "c"), helper.make_node("Clip", ["c"], ["y"], min=0.0, max=6.0)],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1)], opset=6, ir=3,
        extra_inputs=[info("w", [4, 3, 1, 1])])
    m["conv_clip6_constants"] = model(
        [helper.make_node("Constant", [], ["lo"], value=numpy_helper.from_array(np.float32(0.0).reshape(()))),
         helper.make_node("Constant", [], ["hi"], value=numpy_helper.from_array(np.float32(6.0).reshape(()))),
         conv("x", "w", "c"), helper.make_node("Clip", ["c", "lo", "hi"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1)], opset=11, ir=7)
    m["conv_flatten_gemm"] = model(
        [conv("x", "w", "c"), helper.make_node("Flatten", ["c"], ["f"]),
         helper.make_node("Gemm", ["f", "g", "gb"], ["y"], transB=1)],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 5])],
        [floats("w", w1), floats("g", weights([5, 16], 4)), floats("gb", weights([5], 5))])
    # A network's last Reshape beside a second output: the records it becomes
    # stand where it stood.
    m["conv_reshape_beside_sigmoid"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]),
         helper.make_node("Sigmoid", ["c"], ["s"])],
        [info("x", [1, 3, 2, 2])], [info("r", [1, 2, 8, 1]), info("s", [1, 4, 2, 2])],
        [floats("w", w1), ints("shape", [1, 2, 8, 1])], opset=7)
    # Reshapes that feed further layers: 4 channels of 2 x 2 read as 2 of
    # 4 x 2, as 4 of 1 x 4, or flat by a dense layer; a channel shuffle.
    w4 = weights([2, 4, 1, 1], 8)
    for name, shape, w in (("regroup", [1, 2, 4, 2], weights([3, 2, 1, 1], 9)), ("rows", [1, 4, 1, 4], w4)):
        m[f"conv_reshape_{name}_conv"] = model(
            [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]), conv("r", "w2", "y")],
            [info("x", [1, 3, 2, 2])], [info("y", [1, w.shape[0]] + shape[-2:])],
            [floats("w", w1), ints("shape", shape), floats("w2", w)])
    m["conv_reshape_unit_dims_conv"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["u"]),
         helper.make_node("Reshape", ["u", "back"], ["r"]), conv("r", "w2", "y")],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 2, 2, 2])],
        [floats("w", w1), ints("shape", [1, 1, 4, 2, 2]), ints("back", [1, 4, 2, 2]), floats("w2", w4)])
    m["conv_reshape_gemm"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]),
         helper.make_node("Gemm", ["r", "g", "gb"], ["y"], transB=1)],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 5])],
        [floats("w", w1), ints("shape", [1, 16]), floats("g", weights([5, 16], 4)), floats("gb", weights([5], 5))])
    m["conv_channel_shuffle"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "split"], ["g"]),
         helper.make_node("Transpose", ["g"], ["t"], perm=[0, 2, 1, 3, 4]),
         helper.make_node("Reshape", ["t", "join"], ["s"]), conv("s", "w2", "y")],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 2, 2, 2])],
        [floats("w", w1), ints("split", [1, 2, 2, 2, 2]), ints("join", [1, 4, 2, 2]), floats("w2", w4)])
    m["conv_reshape_transpose_conv"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]),
         helper.make_node("Transpose", ["r"], ["t"], perm=[0, 1, 3, 2]), conv("t", "w2", "y")],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 3, 2, 4])],
        [floats("w", w1), ints("shape", [1, 2, 4, 2]), floats("w2", weights([3, 2, 1, 1], 9))])
    m["conv_reshape_transpose_batch_conv"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]),
         helper.make_node("Transpose", ["r"], ["t"], perm=[1, 0, 2, 3]), conv("t", "w2", "y")],
        [info("x", [1, 3, 2, 2])], [info("y", [2, 3, 4, 2])],
        [floats("w", w1), ints("shape", [1, 2, 4, 2]), floats("w2", weights([3, 1, 1, 1], 9))])
    # A full constant after a Reshape is no bias of the convolution.
    m["conv_reshape_add_full"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]),
         helper.make_node("Add", ["r", "k"], ["y"])],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 2, 4, 2])],
        [floats("w", w1), ints("shape", [1, 2, 4, 2]), floats("k", weights([1, 2, 4, 2], 10))])
    # Results of a dense layer through layers that keep their shape, joined.
    m["gemm_abs_concat"] = model(
        [helper.make_node("Gemm", ["x", "g", "gb"], ["d"], transB=1), helper.make_node("Abs", ["d"], ["a"]),
         helper.make_node("Mul", ["a", "k"], ["s"]), helper.make_node("Concat", ["s", "d"], ["y"], axis=1)],
        [info("x", [1, 16])], [info("y", [1, 10])],
        [floats("g", weights([5, 16], 4)), floats("gb", weights([5], 5)), floats("k", [1.5])])
    # A Flatten whose first reader is a dense layer folds into it; an Abs
    # reads it too.
    m["flatten_gemm_beside_abs_gemm"] = model(
        [helper.make_node("Flatten", ["x"], ["f"]), helper.make_node("Gemm", ["f", "g", "gb"], ["y"], transB=1),
         helper.make_node("Abs", ["f"], ["a"]), helper.make_node("Gemm", ["a", "g", "gb"], ["z"], transB=1)],
        [info("x", [1, 4, 2, 2])], [info("y", [1, 5]), info("z", [1, 5])],
        [floats("g", weights([5, 16], 6)), floats("gb", weights([5], 7))])
    # A scalar times a network input of two or three dims.
    for name, shape in (("mul_scalar_2d", [2, 3]), ("mul_scalar_3d", [3, 2, 4])):
        m[name] = model([helper.make_node("Mul", ["x", "k"], ["y"])], [info("x", shape)], [info("y", shape)],
                        [floats("k", [1.5])])
    m["flatten_gemm"] = model(
        [helper.make_node("Flatten", ["x"], ["f"]), helper.make_node("Gemm", ["f", "g", "gb"], ["y"], transB=1)],
        [info("x", [1, 4, 2, 2])], [info("y", [1, 5])], [floats("g", weights([5, 16], 6)), floats("gb", np.zeros(5))])

    # Weights.
    halves = np.array([0x3C00, 0x7C00, 0x7E00, 0x0001], dtype=np.uint16)
    raw = TensorProto(name="w", data_type=TensorProto.FLOAT16, dims=[4, 1, 1, 1], raw_data=halves.tobytes())
    packed = TensorProto(name="w", data_type=TensorProto.FLOAT16, dims=[4, 1, 1, 1])
    packed.int32_data.extend(int(h) for h in halves)
    for name, tensor in (("conv_half_raw", raw), ("conv_half_int32", packed)):
        m[name] = model([conv("x", "w", "y")], [info("x", [1, 1, 2, 2])], [info("y", [1, 4, 2, 2])], [tensor])
    bn = [floats("s", [1.5, 2.0, 0.5, 1.0]), floats("b", [0.1, 0.2, 0.3, 0.4]), floats("m", [0.0, 1.0, 2.0, 3.0]),
          floats("v", [1.0, 2.0, 3.0, 4.0])]
    m["conv_bn_leaky"] = model(
        [conv("x", "w", "c"), helper.make_node("BatchNormalization", ["c", "s", "b", "m", "v"], ["n"], epsilon=0.001),
         helper.make_node("LeakyRelu", ["n"], ["y"], alpha=0.2)],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1)] + bn)
    m["conv_bn_unequal"] = model(
        [conv("x", "w", "c"), helper.make_node("BatchNormalization", ["c", "s3", "b", "m", "v"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1), floats("s3", [1.0, 1.0, 1.0])] + bn[1:])
    m["standalone_bn"] = model(
        [helper.make_node("BatchNormalization", ["x", "s", "b", "m", "v"], ["y"], epsilon=1.0)],
        [info("x", [1, 1, 2, 2])], [info("y", [1, 1, 2, 2])],
        [floats("s", [2.0]), floats("b", [1.0]), floats("m", [1.0]), floats("v", [3.0])])
    m["conv_reshape_add_bn"] = model(
        [conv("x", "w", "c"), helper.make_node("Reshape", ["c", "shape"], ["r"]),
         helper.make_node("Add", ["r", "bias"], ["a"]),
         helper.make_node("BatchNormalization", ["a", "s", "b", "m", "v"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])],
        [floats("w", w1), ints("shape", [1, 4, 4, 4]), floats("bias", np.ones([4, 1, 1]))] + bn)
    m["gemm_cast_bn"] = model(
        [helper.make_node("Gemm", ["x", "g", "gb"], ["d"], transB=1), helper.make_node("Cast", ["d"], ["c"], to=1),
         helper.make_node("BatchNormalization", ["c", "s", "b", "m", "v"], ["y"])],
        [info("x", [1, 6])], [info("y", [1, 4])], [floats("g", weights([4, 6], 7)), floats("gb", np.zeros(4))] + bn)
    m["slice_inputs"] = model(
        [helper.make_node("Slice", ["x", "starts", "ends", "axes"], ["y"])],
        [info("x", [1, 3, 8, 10])], [info("y", [1, 3, 8, 8])],
        [ints("starts", [1]), ints("ends", [-1]), ints("axes", [-1])], opset=11, ir=7)
    m["concat_negative_axis"] = model(
        [helper.make_node("Concat", ["a", "b"], ["y"], axis=-3)],
        [info("a", [1, 2, 4, 4]), info("b", [1, 3, 4, 4])], [info("y", [1, 5, 4, 4])])
    m["upsample_nearest"] = one_op("Upsample", [1, 3, 4, 4], [1, 3, 8, 8], scales=[1.0, 1.0, 2.0, 2.0])
    m["resize_sizes"] = model(
        [helper.make_node("Resize", ["x", "", "", "sizes"], ["y"])],
        [info("x", [1, 3, 32, 24])], [info("y", [1, 3, 64, 48])], [ints("sizes", [1, 3, 64, 48])], opset=13, ir=7)
    m["resize_opset10"] = model(
        [helper.make_node("Resize", ["x", "scales"], ["y"])], [info("x", [1, 3, 4, 5])], [info("y", [1, 3, 8, 10])],
        [floats("scales", [1, 1, 2, 2])], opset=10, ir=6)
    m["resize_scales_and_sizes"] = model(
        [helper.make_node("Resize", ["x", "roi", "scales", "sizes"], ["y"])],
        [info("x", [1, 3, 32, 24])], [info("y", [1, 3, 64, 48])],
        [floats("roi", []), floats("scales", [1, 1, 2, 2]), ints("sizes", [1, 3, 64, 48])], opset=11, ir=7)
    m["div_scalar"] = model([helper.make_node("Div", ["x", "four"], ["y"])], [info("x", [1, 3, 2, 2])],
                            [info("y", [1, 3, 2, 2])], [floats("four", np.float32(4.0).reshape(()))])
    m["add_constant_node"] = model(
        [helper.make_node("Constant", [], ["two"], name="Constant_7",
                          value=numpy_helper.from_array(np.float32(2.0).reshape(()))),
         helper.make_node("Add", ["x", "two"], ["y"])],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 3, 2, 2])])
    m["mul_add_relu"] = model(
        [helper.make_node("Mul", ["x", "k"], ["p"]), helper.make_node("Add", ["p", "bias"], ["a"]),
         helper.make_node("Relu", ["a"], ["y"])],
        [info("x", [1, 3, 2, 2])], [info("y", [1, 3, 2, 2])],
        [floats("k", np.full([1, 3, 1, 1], 2.0)), floats("bias", np.full([1, 3, 1, 1], 0.5))])
    m["conv_bias_add"] = model(
        [helper.make_node("Conv", ["x", "w", "cb"], ["c"]), helper.make_node("Add", ["c", "bias"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])],
        [floats("w", w1), floats("cb", [1.0, 2.0, 3.0, 4.0]), floats("bias", np.full([1, 4, 1, 1], 0.5))])
    m["conv_bias_add_off_chain"] = model(
        [conv("x", "w", "c"), helper.make_node("Sigmoid", ["c"], ["s"]), helper.make_node("Add", ["c", "bias"], ["a"])],
        [info("x", [1, 3, 4, 4])], [info("s", [1, 4, 4, 4]), info("a", [1, 4, 4, 4])],
        [floats("w", w1), floats("bias", np.full([1, 4, 1, 1], 0.5))])
    m["conv_then_bias_first"] = model(
        [conv("x", "w", "c"), helper.make_node("Add", ["bias", "c"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1), floats("bias", np.full([1, 4, 1, 1], 0.5))])
    m["deconv_add_bn"] = model(
        [helper.make_node("ConvTranspose", ["x", "wt"], ["d"], kernel_shape=[2, 2], strides=[2, 2]),
         helper.make_node("Add", ["d", "bias"], ["a"]),
         helper.make_node("BatchNormalization", ["a", "s", "b", "m", "v"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 8, 8])],
        [floats("wt", weights([3, 4, 2, 2], 10)), floats("bias", np.full([1, 4, 1, 1], 0.5))] + bn)
    # Transposed convolutions of a 2x2 kernel and stride 2, and the 1x1
    # kernels of their two row phases as numpy lays them out: phase dy,
    # output channel dx x OC + oc, input channel ic.
    wt = weights([16, 4, 2, 2], 13)
    np.ascontiguousarray(wt.transpose(2, 3, 1, 0)).reshape(2, 8, 16).tofile(os.path.join(out, "deconv_phases.f32"))
    deconv = lambda x, w, y, *bias, k=2: helper.make_node("ConvTranspose", [x, w, *bias], [y], kernel_shape=[k, k],
                                                          strides=[2, 2])
    m["conv_deconv_relu"] = model(
        [conv("x", "w16", "c", kernel_shape=[3, 3], pads=[1, 1, 1, 1]), deconv("c", "wt", "d", "bt"),
         helper.make_node("Relu", ["d"], ["y"])],
        [info("x", [1, 3, 8, 8])], [info("y", [1, 4, 16, 16])],
        [floats("w16", weights([16, 3, 3, 3], 14)), floats("wt", wt), floats("bt", [1.0, 2.0, 3.0, 4.0])])
    m["deconv_twice"] = model(
        [deconv("x", "wa", "d"), deconv("d", "wb", "y")], [info("x", [1, 3, 4, 4])], [info("y", [1, 2, 16, 16])],
        [floats("wa", weights([3, 4, 2, 2], 15)), floats("wb", weights([4, 2, 2, 2], 16))])
    m["deconv_bn_prelu_conv"] = model(
        [deconv("x", "wa", "d", "bt"), helper.make_node("BatchNormalization", ["d", "s", "b", "m", "v"], ["n"]),
         helper.make_node("PRelu", ["n", "slope"], ["p"]), conv("p", "w1", "y", kernel_shape=[1, 1])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 2, 8, 8])],
        [floats("wa", weights([3, 4, 2, 2], 15)), floats("bt", [1.0, 2.0, 3.0, 4.0]),
         floats("slope", np.array([0.1, 0.2, 0.3, 0.4]).reshape([4, 1, 1])), floats("w1", weights([2, 4, 1, 1], 17))]
        + bn)
    for k in (3, 4):
        m[f"deconv_{k}x{k}_stride2"] = model([deconv("x", "wk", "y", k=k)], [info("x", [1, 3, 4, 4])],
                                             [info("y", [1, 4, 2 * 4 + k - 2, 2 * 4 + k - 2])],
                                             [floats("wk", weights([3, 4, k, k], 18))])
    m["conv_prelu"] = model(
        [conv("x", "w", "c"), helper.make_node("PRelu", ["c", "slope"], ["y"])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])],
        [floats("w", w1), floats("slope", np.array([0.1, 0.2, 0.3, 0.4]).reshape([4, 1, 1]))])
    m["conv_transpose_nhwc"] = model(
        [conv("x", "w", "c"), helper.make_node("Transpose", ["c"], ["y"], perm=[0, 2, 3, 1])],
        [info("x", [1, 3, 4, 5])], [info("y", [1, 4, 5, 4])], [floats("w", w1)])
    lstm_inputs = [floats("W", weights([1, 16, 3], 8)), floats("R", weights([1, 16, 4], 9)), floats("B", np.zeros([1, 32]))]
    for name, lengths in (("lstm", [5]), ("lstm_uneven_lengths", [4])):
        m[name] = model(
            [helper.make_node("LSTM", ["x", "W", "R", "B", "lengths"], ["Y"], hidden_size=4)],
            [info("x", [5, 1, 3])], [info("Y", [5, 1, 1, 4])],
            lstm_inputs + [numpy_helper.from_array(np.asarray(lengths, dtype=np.int32), "lengths")])
    # The host applies a final softmax; one between layers has no record.
    m["conv_softmax"] = model([conv("x", "w", "c"), helper.make_node("Softmax", ["c"], ["y"])],
                              [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 4, 4])], [floats("w", w1)])
    m["conv_softmax_conv"] = model(
        [conv("x", "w", "c"), helper.make_node("Softmax", ["c"], ["s"]), conv("s", "w2", "y")],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 2, 4, 4])], [floats("w", w1), floats("w2", weights([2, 4, 1, 1], 12))])
    m["conv_logsoftmax_maxpool"] = model(
        [conv("x", "w", "c"), helper.make_node("LogSoftmax", ["c"], ["s"]),
         helper.make_node("MaxPool", ["s"], ["y"], kernel_shape=[2, 2], strides=[2, 2])],
        [info("x", [1, 3, 4, 4])], [info("y", [1, 4, 2, 2])], [floats("w", w1)])
    return m


def main(out):
    for name, onnx_model in build(out).items():
        with open(os.path.join(out, name + ".onnx"), "wb") as f:
            f.write(onnx_model.SerializeToString())


if __name__ == "__main__":
    main(sys.argv[1])
