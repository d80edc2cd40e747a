"""DarkNet networks for the GUI: configurations with their weights next to
them (net.cfg with net.weights), their descriptions and pictures.

darknet_colour_classifier and darknet_square_detector are the colour
classifier and the square detector of make_demo_networks.py written as
DarkNet configurations with the same hand-set weights, so they give the same
known answers on the same pictures. The classifier pools its whole picture
with one max pool (padding 0) instead of an average: on flat colours the two
agree. The detector's [region] section is dropped by the import, so the
window decodes the head's raw values as for the ONNX detector.

The *-random networks are configurations of Debian's darknet package:
yolov3-tiny and yolov2-tiny (80 COCO classes, the package's coco.names, the
anchors of their [yolo] and [region] sections) and go (a 19 x 19 board of
one intensity channel, 361 points named A19 .. T1). Their weights are random
from a fixed seed, written by the build (kova_darknet_seeded_weights): their
boxes and classes mean nothing; they show that these networks open and run.
"""
import os
import shutil

import numpy as np
from PIL import Image

from demo_common import (COLOURS, DETECTOR_OUTPUT, DETECTOR_POOLS, DETECTOR_SIDE, SIDE,
                         classifier_weights, description, detector_weights, write)

PACKAGE_CFG = "/usr/share/darknet/cfg"
PACKAGE_DATA = "/usr/share/darknet/data"
GO_COLUMNS = "ABCDEFGHJKLMNOPQRST"  # a Go board has no column I
GO_SIDE = len(GO_COLUMNS)


def write_weights(path, convolutions):
    """DarkNet's weights file, version 0.2 (an 8-byte image count): per
    convolution (biases, filters) its biases, then its filters."""
    with open(path, "wb") as file:
        np.array([0, 2, 0], "<i4").tofile(file)
        np.array([0], "<u8").tofile(file)
        for biases, filters in convolutions:
            biases.astype("<f4").tofile(file)
            filters.astype("<f4").tofile(file)


def pointwise(filters, activation):
    return ("[convolutional]\nfilters=%d\nsize=1\nstride=1\npad=0\nactivation=%s\n\n"
            % (filters, activation))


def net(side):
    return "[net]\nwidth=%d\nheight=%d\nchannels=3\n\n" % (side, side)


def colour_classifier(out):
    cfg = (net(SIDE) + pointwise(3, "relu")
           + "[maxpool]\nsize=%d\nstride=%d\npadding=0\n" % (SIDE, SIDE))
    write(out, "darknet_colour_classifier.cfg", cfg)
    write_weights(os.path.join(out, "darknet_colour_classifier.weights"),
                  [(np.zeros(3), classifier_weights())])
    write(out, "darknet_colour_classifier.xml",
          description("darknet_colour_classifier.cfg", "classifier", list(COLOURS)))


def square_detector(out):
    indicators, head, head_bias = detector_weights()
    cfg = (net(DETECTOR_SIDE) + pointwise(3, "relu")
           + "[maxpool]\nsize=2\nstride=2\n\n" * DETECTOR_POOLS
           + pointwise(head.shape[0], "linear")
           + "[region]\nanchors=1,1\nclasses=%d\nnum=1\ncoords=4\n" % len(COLOURS))
    write(out, "darknet_square_detector.cfg", cfg)
    write_weights(os.path.join(out, "darknet_square_detector.weights"),
                  [(np.zeros(3), indicators), (head_bias, head)])
    write(out, "darknet_square_detector.xml",
          description("darknet_square_detector.cfg", "yolo2", list(COLOURS), DETECTOR_OUTPUT))


def cfg_anchors(cfg_text):
    """The numbers of the first anchors= line, one per line as descriptions
    want them."""
    for line in cfg_text.splitlines():
        key, _, value = line.partition("=")
        if key.strip() == "anchors":
            return "".join("%s\n" % number.strip() for number in value.split(","))
    raise ValueError("no anchors")


def package_detector(out, name, network):
    cfg = open(os.path.join(PACKAGE_CFG, name + ".cfg"), encoding="utf-8").read()
    write(out, name + "-random.cfg", cfg)
    with open(os.path.join(PACKAGE_DATA, "coco.names"), encoding="utf-8") as names:
        labels = names.read().splitlines()
    write(out, name + "-random.xml",
          description(name + "-random.cfg", network, labels,
                      "<yolo_anchors>\n%s</yolo_anchors>"
                      "<yolo_confidence_threshold>0.5</yolo_confidence_threshold>"
                      "<yolo_iou_threshold>0.45</yolo_iou_threshold>" % cfg_anchors(cfg)))


def package_go(out):
    shutil.copyfile(os.path.join(PACKAGE_CFG, "go.cfg"), os.path.join(out, "go-random.cfg"))
    points = ["%s%d" % (column, GO_SIDE - row) for row in range(GO_SIDE) for column in GO_COLUMNS]
    write(out, "go-random.xml",
          description("go-random.cfg", "classifier", points, picture_format="intensity"))
    # A few stones on an empty board: black 0, white 255, empty grey; ten
    # picture pixels per point.
    board = np.full((GO_SIDE, GO_SIDE), 128, np.uint8)
    for row, column in [(3, 3), (15, 15), (3, 15)]:
        board[row, column] = 0
    for row, column in [(15, 3), (9, 9)]:
        board[row, column] = 255
    Image.fromarray(board.repeat(10, axis=0).repeat(10, axis=1)).save(
        os.path.join(out, "go_position.png"))


def main(out):
    colour_classifier(out)
    square_detector(out)
    if os.path.isdir(PACKAGE_CFG):
        package_detector(out, "yolov3-tiny", "yolo3")
        package_detector(out, "yolov2-tiny", "yolo2")
        package_go(out)
        shutil.copyfile(os.path.join(PACKAGE_DATA, "dog.jpg"), os.path.join(out, "dog.jpg"))
