"""Writes the ONNX files the end-to-end compile tests feed to the library.

Usage: make_compile_models.py OUTDIR
  OUTDIR/NAME.onnx       small networks made with onnx.helper, one or two
                         operator families each, and the bundled sample
  OUTDIR/planes.txt      per network: NAME, then width, height, channels of
                         its input and of its output as onnx's shape
                         inference gives them
  OUTDIR/node/NAME.onnx  onnx's node tests whose every operator the QB5590
                         back-end (or the reader's folding) covers, with
                         their weights turned into initializers
  OUTDIR/node/planes.txt per node test whose output has three or more
                         dimensions: NAME, then the width, height and
                         channels (the last three) of its expected output
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper, shape_inference

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "examples"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "import", "tests"))
import make_node_models  # noqa: E402
import make_sample  # noqa: E402
from model_parts import floats, info, ints  # noqa: E402

rng = np.random.RandomState(5590)

# Operators that become a QB5590 function or that the reader folds into one.
NODE_TEST_OPERATORS = {
    "Abs", "Add", "AveragePool", "BatchNormalization", "Clip", "Concat", "Conv", "Dropout",
    "Flatten", "Gemm", "GlobalAveragePool", "Identity", "LeakyRelu", "MatMul", "MaxPool", "Mul",
    "PRelu", "Relu", "Reshape", "Resize", "Sigmoid", "Slice", "Sub", "Transpose", "Upsample",
}


def weights(name, shape, scale=0.3):
    return floats(name, rng.standard_normal(shape) * scale)


def model(nodes, input_shape, output_shape, initializers=(), opset=11):
    graph = helper.make_graph(nodes, "kova_e2e", [info("x", input_shape)], [info("y", output_shape)], list(initializers))
    return helper.make_model(graph, ir_version=6, opset_imports=[helper.make_opsetid("", opset)])


def networks():
    n = helper.make_node
    yield "abs", model([n("Abs", ["x"], ["y"])], [1, 5, 3, 3], [1, 5, 3, 3])
    yield "clip", model([n("Clip", ["x", "lo", "hi"], ["y"])], [1, 3, 6, 5], [1, 3, 6, 5],
                        [floats("lo", -0.5), floats("hi", 0.75)])
    yield "sigmoid", model([n("Sigmoid", ["x"], ["y"])], [1, 4, 7, 6], [1, 4, 7, 6])
    yield "concat_channels", model(
        [n("Abs", ["x"], ["a"]), n("Sigmoid", ["x"], ["s"]), n("Concat", ["a", "s"], ["y"], axis=1)],
        [1, 3, 9, 4], [1, 6, 9, 4])
    # Several rows: each unit would flatten only its own share.
    yield "flatten_rows", model([n("Abs", ["x"], ["a"]), n("Flatten", ["a"], ["y"], axis=1)],
                                [1, 2, 5, 3], [1, 30])
    yield "global_average_flatten_gemm", model(
        [n("Conv", ["x", "w", "b"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
         n("GlobalAveragePool", ["c"], ["g"]), n("Flatten", ["g"], ["f"], axis=1),
         n("Gemm", ["f", "fw", "fb"], ["y"], transB=1)],
        [1, 3, 10, 8], [1, 7],
        [weights("w", (6, 3, 3, 3)), weights("b", 6), weights("fw", (7, 6)), weights("fb", 7)])
    yield "conv_pads_strides_bias_relu", model(
        [n("Conv", ["x", "w", "b"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=[2, 2]),
         n("Relu", ["c"], ["y"])],
        [1, 3, 12, 10], [1, 5, 6, 5], [weights("w", (5, 3, 3, 3)), weights("b", 5)])
    yield "conv_5x5_leaky_relu", model(
        [n("Conv", ["x", "w", "b"], ["c"], kernel_shape=[5, 5], pads=[2, 2, 2, 2]),
         n("LeakyRelu", ["c"], ["y"], alpha=0.125)],
        [1, 4, 9, 7], [1, 3, 9, 7], [weights("w", (3, 4, 5, 5)), weights("b", 3)])
    yield "conv_1x1_stride_2", model(
        [n("Conv", ["x", "w"], ["y"], kernel_shape=[1, 1], strides=[2, 2])],
        [1, 6, 8, 8], [1, 10, 4, 4], [weights("w", (10, 6, 1, 1))])
    # Neither dense (1) nor depthwise (the channel count): no function for it.
    yield "conv_group_2", model(
        [n("Conv", ["x", "w"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], group=2)],
        [1, 4, 6, 6], [1, 4, 6, 6], [weights("w", (4, 2, 3, 3))])
    yield "depthwise", model(
        [n("Conv", ["x", "w", "b"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], group=8),
         n("Relu", ["c"], ["y"])],
        [1, 8, 10, 10], [1, 8, 10, 10], [weights("w", (8, 1, 3, 3)), weights("b", 8)])
    yield "depthwise_stride_2", model(
        [n("Conv", ["x", "w"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=[2, 2],
           group=32)],
        [1, 32, 8, 8], [1, 32, 4, 4], [weights("w", (32, 1, 3, 3))])
    yield "max_pool", model([n("MaxPool", ["x"], ["y"], kernel_shape=[2, 2], strides=[2, 2])],
                            [1, 3, 8, 6], [1, 3, 4, 3])
    # Three dimensions: plane by plane only with a window one plane deep.
    yield "max_pool_depth_1", model(
        [n("MaxPool", ["x"], ["y"], kernel_shape=[1, 3, 3], pads=[0, 1, 0, 0, 1, 0],
           strides=[1, 2, 2])],
        [1, 1, 4, 6, 8], [1, 1, 4, 3, 3])
    yield "max_pool_depth_2", model(
        [n("MaxPool", ["x"], ["y"], kernel_shape=[2, 2, 2], strides=[2, 2, 2])],
        [1, 1, 4, 6, 8], [1, 1, 2, 3, 4])
    yield "average_pool", model(
        [n("AveragePool", ["x"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1],
           count_include_pad=1)],
        [1, 3, 7, 5], [1, 3, 7, 5])
    # A plane-sized window that still slides over the padding.
    yield "average_pool_padded_whole_plane", model(
        [n("AveragePool", ["x"], ["y"], kernel_shape=[3, 3], pads=[1, 1, 1, 1],
           count_include_pad=1)],
        [1, 2, 3, 3], [1, 2, 3, 3])
    # 33 outputs: the units' shares of a dense layer are uneven.
    yield "flatten_gemm_33", model(
        [n("Flatten", ["x"], ["f"], axis=1), n("Gemm", ["f", "w", "b"], ["y"], transB=1)],
        [1, 20, 1, 1], [1, 33], [weights("w", (33, 20)), weights("b", 33)])
    yield "add_two_branches", model(
        [n("Abs", ["x"], ["a"]), n("Sigmoid", ["x"], ["s"]), n("Add", ["a", "s"], ["y"])],
        [1, 3, 5, 4], [1, 3, 5, 4])
    yield "add_channel_constant", model(
        [n("Abs", ["x"], ["a"]), n("Add", ["a", "k"], ["y"])], [1, 3, 5, 4], [1, 3, 5, 4],
        [weights("k", (3, 1, 1))])
    yield "sub_full_constant", model(
        [n("Abs", ["x"], ["a"]), n("Sub", ["a", "k"], ["y"])], [1, 3, 5, 4], [1, 3, 5, 4],
        [weights("k", (1, 3, 5, 4))])
    yield "mul_scalar", model(
        [n("Abs", ["x"], ["a"]), n("Mul", ["a", "k"], ["y"])], [1, 3, 5, 4], [1, 3, 5, 4],
        [floats("k", [2.5])])
    # One row of C x W values for every row of the tensor.
    yield "mul_row_broadcast", model(
        [n("Abs", ["x"], ["a"]), n("Mul", ["a", "k"], ["y"])], [1, 3, 5, 4], [1, 3, 5, 4],
        [weights("k", (3, 1, 4))])
    yield "slice_rows_and_columns", model(
        [n("Slice", ["x", "starts", "ends", "axes"], ["y"])], [1, 3, 10, 8], [1, 3, 6, 5],
        [ints("starts", [2, 1]), ints("ends", [8, 6]), ints("axes", [2, 3])])
    # Three dimensions read as channels, height, width: axes 1 and 2 cut the plane.
    yield "slice_three_dimensions", model(
        [n("Slice", ["x", "starts", "ends", "axes"], ["y"])], [3, 10, 8], [3, 6, 5],
        [ints("starts", [2, 1]), ints("ends", [8, 6]), ints("axes", [1, 2])])
    yield "slice_attributes_three_dimensions", model(
        [n("Slice", ["x"], ["y"], starts=[-4], ends=[1000], axes=[-2])], [3, 10, 8], [3, 4, 8],
        opset=9)
    # The whole batch axis is no cut; channels are.
    yield "slice_whole_batch", model(
        [n("Slice", ["x", "starts", "ends", "axes"], ["y"])], [1, 3, 10, 8], [1, 3, 6, 8],
        [ints("starts", [0, 2]), ints("ends", [2 ** 63 - 1, 8]), ints("axes", [0, 2])])
    yield "slice_channels", model(
        [n("Slice", ["x", "starts", "ends", "axes"], ["y"])], [1, 3, 10, 8], [1, 2, 10, 8],
        [ints("starts", [1]), ints("ends", [3]), ints("axes", [1])])
    yield "resize_nearest", model(
        [n("Resize", ["x", "roi", "scales"], ["y"], mode="nearest",
           coordinate_transformation_mode="asymmetric", nearest_mode="floor")],
        [1, 3, 4, 5], [1, 3, 8, 10], [floats("roi", []), floats("scales", [1, 1, 2, 2])])
    yield "resize_linear", model(
        [n("Resize", ["x", "roi", "scales"], ["y"], mode="linear")],
        [1, 3, 4, 5], [1, 3, 8, 10], [floats("roi", []), floats("scales", [1, 1, 2, 2])])
    yield "sample_network", make_sample.sample_network()
    # A transposed convolution of a 2x2 kernel and stride 2 between layers.
    yield "conv_deconv_relu", model(
        [n("Conv", ["x", "w"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
         n("ConvTranspose", ["c", "wt", "bt"], ["d"], kernel_shape=[2, 2], strides=[2, 2]), n("Relu", ["d"], ["y"])],
        [1, 3, 8, 8], [1, 4, 16, 16], [weights("w", (16, 3, 3, 3)), weights("wt", (16, 4, 2, 2)), weights("bt", 4)])


def plane(value):
    """Width, height, channels of a tensor of three or more dimensions (the
    last three), or of a [1, N] vector."""
    dims = [d.dim_value for d in value.type.tensor_type.shape.dim]
    return (dims[-1], dims[-2], dims[-3]) if len(dims) >= 3 else (1, 1, dims[1])


def main(outdir):
    os.makedirs(os.path.join(outdir, "node"), exist_ok=True)
    with open(os.path.join(outdir, "planes.txt"), "w") as planes:
        for name, network in networks():
            # Strict inference fails where a declared shape is not onnx's own.
            graph = shape_inference.infer_shapes(network, strict_mode=True).graph
            planes.write(" ".join(map(str, (name,) + plane(graph.input[0]) + plane(graph.output[0])))
                         + "\n")
            with open(os.path.join(outdir, name + ".onnx"), "wb") as f:
                f.write(network.SerializeToString())
    with open(os.path.join(outdir, "node", "planes.txt"), "w") as planes:
        for name in sorted(os.listdir(make_node_models.NODE_TESTS)):
            case = os.path.join(make_node_models.NODE_TESTS, name)
            network = make_node_models.convert(case)
            if network is None or any(node.op_type not in NODE_TEST_OPERATORS
                                      for node in network.graph.node):
                continue
            with open(os.path.join(outdir, "node", name + ".onnx"), "wb") as f:
                f.write(network.SerializeToString())
            expected = TensorProto()
            with open(os.path.join(case, "test_data_set_0", "output_0.pb"), "rb") as f:
                expected.ParseFromString(f.read())
            dims = list(expected.dims)
            if len(dims) >= 3:
                planes.write("%s %d %d %d\n" % (name, dims[-1], dims[-2], dims[-3]))


if __name__ == "__main__":
    main(sys.argv[1])
