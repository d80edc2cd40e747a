"""Demonstration networks for the GUI, with hand-set weights so that the right
answer is known, their descriptions and pictures to run them on.

colour_classifier: a 1x1 convolution (10 x identity) with Relu, then global
average pooling, over a 128 x 128 rgb picture with divider 255 and adder 0. A
flat red picture gives the scores 10, 0, 0, so softmax calls it "red" with
probability e^10 / (e^10 + 2) = 0.99991. colour_classifier_two_labels.xml
names only two of its three classes; colour_classifier_single_unit.xml names
the single-unit compiled copy that the build makes.

unet_segmenter: a small U-Net over a 128 x 128 picture (identity 1x1
convolution with Relu as the skip, 2 x 2 max pool, nearest resize x2, concat,
1x1 head) with classes background, red and green: background scores a flat 5,
red and green 10 per unit of their colour in the skip and in the upsampled
copy each. unet_sigmoid has one map, Sigmoid(10 r + 10 r' - 5): red pixels.
red_left_green_corner.png is made of 2 x 2 blocks of network pixels, which
pooling and resizing keep: left half red, the top right quarter of each side
green, rest black.

square_detector: a yolo2-style detector of red, green and blue squares over a
256 x 256 picture, so an 8 x 8 grid of 32-pixel cells with one anchor of one
cell. A 1x1 convolution with Relu gives one indicator per colour (the colour
minus the other two), five 2 x 2 max pools carry each indicator to its cell,
and a 1x1 head turns them into the anchor's values: offsets and sizes 0, so
a box is its cell; objectness 16, 17 or 18 per unit of the red, green or blue
indicator minus 10, so the colours score in a known order (blue, green, red)
and an empty cell not at all; class scores 10 per unit of their indicator.
The squares_*.png pictures hold squares of whole cells, each on cell
boundaries, so every square gives exactly its own box.

darknet_demos.py adds the DarkNet networks; demo_common.py holds what both
share.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
from PIL import Image

import darknet_demos
from demo_common import (COLOURS, DETECTOR_OUTPUT, DETECTOR_POOLS, DETECTOR_SIDE, SIDE,
                         classifier_weights, description, detector_weights, write)

# Large enough for a person to see in the window, as SIDE.
UNET_SIDE = 128
CELL = 2 ** DETECTOR_POOLS
# Squares as (colour, column, row) of whole cells.
SQUARE_PICTURES = {
    # Apart, one of each colour.
    "squares_apart": [("red", 1, 2), ("green", 5, 2), ("blue", 2, 5)],
    # Side by side and one above the other: each still its own box. Without
    # blue, green is the best class here.
    "squares_touching": [("green", 3, 3), ("green", 4, 3), ("red", 3, 4)],
    # At the picture's edges; the top one's label goes inside its box.
    "squares_at_edges": [("blue", 0, 0), ("red", 7, 7), ("green", 7, 0)],
}


def colour_classifier(out):
    weights = classifier_weights()
    graph = helper.make_graph(
        [helper.make_node("Conv", ["picture", "weights"], ["scores"]),
         helper.make_node("Relu", ["scores"], ["positive"]),
         helper.make_node("GlobalAveragePool", ["positive"], ["colour"])],
        "colour_classifier",
        [helper.make_tensor_value_info("picture", TensorProto.FLOAT, [1, 3, SIDE, SIDE])],
        [helper.make_tensor_value_info("colour", TensorProto.FLOAT, [1, 3, 1, 1])],
        [numpy_helper.from_array(weights, "weights")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(out, "colour_classifier.onnx"))
    write(out, "colour_classifier.xml",
          description("colour_classifier.onnx", "classifier", list(COLOURS)))
    # The build compiles this one from colour_classifier.onnx.
    write(out, "colour_classifier_single_unit.xml",
          description("colour_classifier_single_unit.bin", "classifier", list(COLOURS)))
    write(out, "colour_classifier_two_labels.xml",
          description("colour_classifier.onnx", "classifier", list(COLOURS)[:2]))


def unet_segmenter(out, name, head_weights, head_bias, tail):
    """Convolution, pool, resize x2, concat with the skip, 1x1 head."""
    identity = np.eye(3, dtype=np.float32).reshape(3, 3, 1, 1)
    classes = head_weights.shape[0]
    nodes = [helper.make_node("Conv", ["picture", "identity"], ["features"]),
             helper.make_node("Relu", ["features"], ["skip"]),
             helper.make_node("MaxPool", ["skip"], ["pooled"], kernel_shape=[2, 2], strides=[2, 2]),
             helper.make_node("Resize", ["pooled", "roi", "scales"], ["up"], mode="nearest"),
             helper.make_node("Concat", ["skip", "up"], ["joined"], axis=1),
             helper.make_node("Conv", ["joined", "head", "head_bias"], ["scores"])]
    if tail:
        nodes.append(helper.make_node(tail, ["scores"], ["classes"]))
    else:
        nodes[-1].output[0] = "classes"
    graph = helper.make_graph(
        nodes, name,
        [helper.make_tensor_value_info("picture", TensorProto.FLOAT, [1, 3, UNET_SIDE, UNET_SIDE])],
        [helper.make_tensor_value_info("classes", TensorProto.FLOAT,
                                       [1, classes, UNET_SIDE, UNET_SIDE])],
        [numpy_helper.from_array(identity, "identity"),
         numpy_helper.from_array(np.zeros(0, np.float32), "roi"),
         numpy_helper.from_array(np.array([1, 1, 2, 2], np.float32), "scales"),
         numpy_helper.from_array(head_weights.reshape(classes, 6, 1, 1), "head"),
         numpy_helper.from_array(head_bias, "head_bias")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(out, name + ".onnx"))


def unet_segmenters(out):
    # Scores from the skip (channels 0-2) and the upsampled copy (3-5):
    # background a flat 5, red and green 10 per unit of their colour in each.
    weights = np.zeros((3, 6), np.float32)
    weights[1, [0, 3]] = 10
    weights[2, [1, 4]] = 10
    unet_segmenter(out, "unet_segmenter", weights, np.array([5, 0, 0], np.float32), None)
    write(out, "unet_segmenter.xml",
          description("unet_segmenter.onnx", "unet", ["background", "red", "green"]))
    # One map: red pixels above 0.5 after the Sigmoid.
    red = np.zeros((1, 6), np.float32)
    red[0, [0, 3]] = 10
    unet_segmenter(out, "unet_sigmoid", red, np.array([-5], np.float32), "Sigmoid")
    write(out, "unet_sigmoid.xml", description("unet_sigmoid.onnx", "unet", ["red"]))
    # Blocks of 2 x 2 network pixels, so pooling and resizing keep them:
    # left half red, a green square at the top right, the rest black.
    blocks = np.zeros((UNET_SIDE, UNET_SIDE, 3), np.uint8)
    blocks[:, :UNET_SIDE // 2] = COLOURS["red"]
    blocks[:UNET_SIDE // 4, UNET_SIDE * 3 // 4:] = COLOURS["green"]
    Image.fromarray(blocks.repeat(2, axis=0).repeat(2, axis=1)).save(
        os.path.join(out, "red_left_green_corner.png"))


def square_detector(out):
    """Colour indicators, five max pools, a 1x1 yolo2 head with one anchor."""
    indicators, head, head_bias = detector_weights()
    nodes = [helper.make_node("Conv", ["picture", "indicators"], ["colour"]),
             helper.make_node("Relu", ["colour"], ["pooled0"])]
    for level in range(DETECTOR_POOLS):
        nodes.append(helper.make_node("MaxPool", ["pooled%d" % level], ["pooled%d" % (level + 1)],
                                      kernel_shape=[2, 2], strides=[2, 2]))
    nodes.append(helper.make_node("Conv", ["pooled%d" % DETECTOR_POOLS, "head", "head_bias"],
                                  ["anchors"]))
    cells = DETECTOR_SIDE // CELL
    graph = helper.make_graph(
        nodes, "square_detector",
        [helper.make_tensor_value_info("picture", TensorProto.FLOAT,
                                       [1, 3, DETECTOR_SIDE, DETECTOR_SIDE])],
        [helper.make_tensor_value_info("anchors", TensorProto.FLOAT,
                                       [1, head.shape[0], cells, cells])],
        [numpy_helper.from_array(indicators, "indicators"),
         numpy_helper.from_array(head, "head"),
         numpy_helper.from_array(head_bias, "head_bias")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(out, "square_detector.onnx"))
    write(out, "square_detector.xml",
          description("square_detector.onnx", "yolo2", list(COLOURS), DETECTOR_OUTPUT))
    for name, squares in SQUARE_PICTURES.items():
        cells_picture = np.zeros((cells, cells, 3), np.uint8)
        for colour, column, row in squares:
            cells_picture[row, column] = COLOURS[colour]
        # Twice the network's size, so the window scales it down.
        scale = 2 * CELL
        Image.fromarray(cells_picture.repeat(scale, axis=0).repeat(scale, axis=1)).save(
            os.path.join(out, name + ".png"))


def pictures(out):
    for name, colour in COLOURS.items():
        Image.new("RGB", (SIDE * 2, SIDE * 2), colour).save(os.path.join(out, name + ".png"))


def main(out):
    colour_classifier(out)
    unet_segmenters(out)
    square_detector(out)
    pictures(out)
    darknet_demos.main(out)


if __name__ == "__main__":
    main(sys.argv[1])
