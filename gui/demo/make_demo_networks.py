"""Demonstration networks for the GUI, with hand-set weights so that the right
answer is known, their descriptions and pictures to run them on.

colour_classifier: a 1x1 convolution (10 x identity) with Relu, then global
average pooling, over a 32 x 32 rgb picture with divider 255 and adder 0. A
flat red picture gives the scores 10, 0, 0, so softmax calls it "red" with
probability e^10 / (e^10 + 2) = 0.99991. colour_classifier_two_labels.xml
names only two of its three classes; colour_classifier_single_unit.xml names
the single-unit compiled copy that the build makes.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
from PIL import Image

SIDE = 32
COLOURS = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255)}


def description(model, network, labels):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kova_nn_description>\n"
            "<input><model>%s</model><format>rgb</format><divider>255</divider>"
            "<adder>0</adder></input>\n"
            "<output><neural_network>%s</neural_network><labels>%s</labels></output>\n"
            "</kova_nn_description>\n" % (model, network, "\n".join(labels) + "\n"))


def write(out, name, text):
    with open(os.path.join(out, name), "w", encoding="utf-8") as file:
        file.write(text)


def colour_classifier(out):
    weights = (10.0 * np.eye(3, dtype=np.float32)).reshape(3, 3, 1, 1)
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


def pictures(out):
    for name, colour in COLOURS.items():
        Image.new("RGB", (SIDE * 2, SIDE * 2), colour).save(os.path.join(out, name + ".png"))


def main(out):
    colour_classifier(out)
    pictures(out)


if __name__ == "__main__":
    main(sys.argv[1])
