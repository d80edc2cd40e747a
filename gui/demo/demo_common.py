"""What the ONNX demonstration networks (make_demo_networks.py) and their
DarkNet copies (darknet_demos.py) share: picture sizes, colours, the
hand-set weights that give the known answers, and the description files'
text."""
import os

import numpy as np

# Large enough for a person to see in the window.
SIDE = 128
COLOURS = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255)}
DETECTOR_SIDE = 256
DETECTOR_POOLS = 5


def description(model, network, labels, detection="", picture_format="rgb"):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kova_nn_description>\n"
            "<input><model>%s</model><format>%s</format><divider>255</divider>"
            "<adder>0</adder></input>\n"
            "<output><neural_network>%s</neural_network><labels>%s</labels>%s</output>\n"
            "</kova_nn_description>\n"
            % (model, picture_format, network, "\n".join(labels) + "\n", detection))


def write(out, name, text):
    with open(os.path.join(out, name), "w", encoding="utf-8") as file:
        file.write(text)


def classifier_weights():
    """10 x identity: a colour's own score is 10 per unit of it."""
    return (10.0 * np.eye(3, dtype=np.float32)).reshape(3, 3, 1, 1)


def detector_weights():
    """The indicators (3 x 3 x 1 x 1), the head (8 x 3 x 1 x 1) and its bias."""
    indicators = (2 * np.eye(3, dtype=np.float32) - 1).reshape(3, 3, 1, 1)
    # Per anchor: tx, ty, tw, th, objectness, then the scores of the classes.
    head = np.zeros((5 + len(COLOURS), 3), np.float32)
    head[4] = [16, 17, 18]
    head[5:] = 10 * np.eye(3)
    head_bias = np.zeros(5 + len(COLOURS), np.float32)
    head_bias[4] = -10
    return indicators, head.reshape(head.shape[0], 3, 1, 1), head_bias


# One anchor of one cell: yolo2 boxes are exp(tw) x anchor x 32 pixels.
DETECTOR_OUTPUT = ("<yolo_anchors>\n1\n1\n</yolo_anchors>"
                   "<yolo_confidence_threshold>0.5</yolo_confidence_threshold>"
                   "<yolo_iou_threshold>0.45</yolo_iou_threshold>")
