"""The networks of the network and compile benchmarks, with the layer shapes
of torchvision's resnet18, resnet50, squeezenet1_1 and vgg11 (batch norm
folded into the convolutions' biases as an inference export does) and seeded
random weights; googlenet and squeezenet1_0 too, which the simulator's tests
run (their pools as PyTorch exports them from opset 11 on: ceil_mode with
zero pads).

Writes into the directory given as the first argument the networks named by
the further arguments (by default resnet18, squeezenet1_1 and resnet50; vgg11's
half a GiB of weights is written only when named), as <name>.onnx, and their
common 224 x 224 input twice, interleaved as the host hands it over
(input.bin, 224 x 224 x 4) and planar for the benchmark's naive reference
(input_planar.bin, 3 x 224 x 224), little-endian float32.
"""
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SIDE = 224
CLASSES = 1000


class Network:
    def __init__(self, name, seed, opset=11):
        self.name = name
        self.opset = opset
        self.rng = np.random.default_rng(seed)
        self.nodes, self.initializers = [], []
        self.count = 0

    def fresh(self, kind):
        self.count += 1
        return f"{kind}{self.count}"

    def constant(self, kind, values):
        name = self.fresh(kind)
        self.initializers.append(numpy_helper.from_array(values.astype(np.float32), name))
        return name

    def conv(self, x, in_channels, out_channels, kernel, stride=1, pad=0, relu=True):
        # He initialisation keeps the activations of a deep random network in range.
        fan_in = in_channels * kernel * kernel
        w = self.rng.standard_normal((out_channels, in_channels, kernel, kernel)) * np.sqrt(2.0 / fan_in)
        b = self.rng.standard_normal(out_channels) * 0.1
        y = self.fresh("conv")
        self.nodes.append(helper.make_node("Conv", [x, self.constant("w", w), self.constant("b", b)], [y],
                                           kernel_shape=[kernel, kernel], strides=[stride, stride],
                                           pads=[pad] * 4))
        return self.relu(y) if relu else y

    def relu(self, x):
        y = self.fresh("relu")
        self.nodes.append(helper.make_node("Relu", [x], [y]))
        return y

    def max_pool(self, x, pad=0, ceil_mode=0, kernel=3, stride=2):
        y = self.fresh("pool")
        self.nodes.append(helper.make_node("MaxPool", [x], [y], kernel_shape=[kernel, kernel], strides=[stride, stride],
                                           pads=[pad] * 4, ceil_mode=ceil_mode))
        return y

    def node(self, kind, inputs, **attributes):
        y = self.fresh(kind.lower())
        self.nodes.append(helper.make_node(kind, inputs, [y], **attributes))
        return y

    def dense(self, x, in_features, out_features):
        w = self.rng.standard_normal((out_features, in_features)) / np.sqrt(in_features)
        b = self.rng.standard_normal(out_features) * 0.1
        return self.node("Gemm", [x, self.constant("w", w), self.constant("b", b)], transB=1)

    def save(self, x, out_dims, folder):
        assert self.nodes[-1].output[0] == x, "the network ends with its last node"
        self.nodes[-1].output[0] = "y"
        graph = helper.make_graph(self.nodes, self.name,
                                  [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, SIDE, SIDE])],
                                  [helper.make_tensor_value_info("y", TensorProto.FLOAT, out_dims)],
                                  initializer=self.initializers)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", self.opset)])
        model.ir_version = 6
        onnx.checker.check_model(model)
        onnx.save(model, folder / f"{self.name}.onnx")


def resnet(folder, name, seed, stages, block, expansion):
    """The stem, stages of residual blocks (width, blocks, stride of the first)
    whose output has width * expansion channels, and the classifier."""
    net = Network(name, seed)
    x = net.conv("x", 3, 64, 7, stride=2, pad=3)
    x = net.max_pool(x, pad=1)
    channels = 64
    for width, blocks, stride in stages:
        out_channels = width * expansion
        for index in range(blocks):
            block_stride = stride if index == 0 else 1
            shortcut = x
            if block_stride != 1 or channels != out_channels:
                shortcut = net.conv(x, channels, out_channels, 1, stride=block_stride, relu=False)
            y = block(net, x, channels, width, out_channels, block_stride)
            x = net.relu(net.node("Add", [y, shortcut]))
            channels = out_channels
    x = net.node("Flatten", [net.node("GlobalAveragePool", [x])])
    net.save(net.dense(x, channels, CLASSES), [1, CLASSES], folder)


def resnet18(folder):
    def basic(net, x, channels, width, out_channels, stride):
        y = net.conv(x, channels, out_channels, 3, stride=stride, pad=1)
        return net.conv(y, out_channels, out_channels, 3, pad=1, relu=False)

    resnet(folder, "resnet18", 18, [(64, 2, 1), (128, 2, 2), (256, 2, 2), (512, 2, 2)], basic, 1)


def resnet50(folder):
    # The stride sits on the 3 x 3 convolution, as in torchvision's bottleneck.
    def bottleneck(net, x, channels, width, out_channels, stride):
        y = net.conv(x, channels, width, 1)
        y = net.conv(y, width, width, 3, stride=stride, pad=1)
        return net.conv(y, width, out_channels, 1, relu=False)

    resnet(folder, "resnet50", 50, [(64, 3, 1), (128, 4, 2), (256, 6, 2), (512, 3, 2)], bottleneck, 4)


def squeezenet1_1(folder):
    net = Network("squeezenet1_1", 11)

    def fire(x, in_channels, squeeze, expand):
        s = net.conv(x, in_channels, squeeze, 1)
        return net.node("Concat", [net.conv(s, squeeze, expand, 1), net.conv(s, squeeze, expand, 3, pad=1)], axis=1)

    x = net.conv("x", 3, 64, 3, stride=2)
    x = net.max_pool(x, ceil_mode=1)
    x = fire(fire(x, 64, 16, 64), 128, 16, 64)
    x = net.max_pool(x, ceil_mode=1)
    x = fire(fire(x, 128, 32, 128), 256, 32, 128)
    x = net.max_pool(x, ceil_mode=1)
    for in_channels, squeeze, expand in [(256, 48, 192), (384, 48, 192), (384, 64, 256), (512, 64, 256)]:
        x = fire(x, in_channels, squeeze, expand)
    x = net.conv(x, 512, CLASSES, 1)
    net.save(net.node("Flatten", [net.node("GlobalAveragePool", [x])]), [1, CLASSES], folder)


def squeezenet1_0(folder, opset=11, name="squeezenet1_0"):
    net = Network(name, 10, opset)

    def fire(x, in_channels, squeeze, expand):
        s = net.conv(x, in_channels, squeeze, 1)
        return net.node("Concat", [net.conv(s, squeeze, expand, 1), net.conv(s, squeeze, expand, 3, pad=1)], axis=1)

    x = net.conv("x", 3, 96, 7, stride=2)
    x = net.max_pool(x, ceil_mode=1)
    x = fire(fire(fire(x, 96, 16, 64), 128, 16, 64), 128, 32, 128)
    x = net.max_pool(x, ceil_mode=1)
    for in_channels, squeeze, expand in [(256, 32, 128), (256, 48, 192), (384, 48, 192), (384, 64, 256)]:
        x = fire(x, in_channels, squeeze, expand)
    x = net.max_pool(x, ceil_mode=1)
    x = fire(x, 512, 64, 256)
    x = net.conv(x, 512, CLASSES, 1)
    net.save(net.node("Flatten", [net.node("GlobalAveragePool", [x])]), [1, CLASSES], folder)


def googlenet(folder, opset=11, name="googlenet"):
    """Without the auxiliary classifiers, which inference leaves out."""
    net = Network(name, 22, opset)

    def inception(x, in_channels, ch1x1, ch3x3reduce, ch3x3, ch5x5reduce, ch5x5, pool_proj):
        # torchvision's "5x5" branch has a 3 x 3 kernel.
        branches = [net.conv(x, in_channels, ch1x1, 1),
                    net.conv(net.conv(x, in_channels, ch3x3reduce, 1), ch3x3reduce, ch3x3, 3, pad=1),
                    net.conv(net.conv(x, in_channels, ch5x5reduce, 1), ch5x5reduce, ch5x5, 3, pad=1),
                    net.conv(net.max_pool(x, pad=1, ceil_mode=1, stride=1), in_channels, pool_proj, 1)]
        return net.node("Concat", branches, axis=1)

    x = net.conv("x", 3, 64, 7, stride=2, pad=3)
    x = net.max_pool(x, ceil_mode=1)
    x = net.conv(net.conv(x, 64, 64, 1), 64, 192, 3, pad=1)
    x = net.max_pool(x, ceil_mode=1)
    x = inception(x, 192, 64, 96, 128, 16, 32, 32)
    x = inception(x, 256, 128, 128, 192, 32, 96, 64)
    x = net.max_pool(x, ceil_mode=1)
    for block in [(480, 192, 96, 208, 16, 48, 64), (512, 160, 112, 224, 24, 64, 64), (512, 128, 128, 256, 24, 64, 64),
                  (512, 112, 144, 288, 32, 64, 64), (528, 256, 160, 320, 32, 128, 128)]:
        x = inception(x, *block)
    x = net.max_pool(x, ceil_mode=1, kernel=2)
    x = inception(x, 832, 256, 160, 320, 32, 128, 128)
    x = inception(x, 832, 384, 192, 384, 48, 128, 128)
    x = net.node("Flatten", [net.node("GlobalAveragePool", [x])])
    net.save(net.dense(x, 1024, CLASSES), [1, CLASSES], folder)


def vgg11(folder):
    net = Network("vgg11", 11)
    x, channels = "x", 3
    for layer in [64, "M", 128, "M", 256, 256, "M", 512, 512, "M", 512, 512, "M"]:
        if layer == "M":
            x = net.max_pool(x, kernel=2)
        else:
            x = net.conv(x, channels, layer, 3, pad=1)
            channels = layer
    # At 224 x 224 the adaptive 7 x 7 average pool is the identity and the
    # dropouts vanish in inference.
    x = net.node("Flatten", [x])
    x = net.relu(net.dense(x, 512 * 7 * 7, 4096))
    x = net.relu(net.dense(x, 4096, 4096))
    net.save(net.dense(x, 4096, CLASSES), [1, CLASSES], folder)


NETWORKS = {"resnet18": resnet18, "squeezenet1_1": squeezenet1_1, "resnet50": resnet50, "vgg11": vgg11,
            "squeezenet1_0": squeezenet1_0, "googlenet": googlenet}


def common_input():
    """The networks' 3 x 224 x 224 input."""
    return np.random.default_rng(224).uniform(-1.0, 1.0, size=(3, SIDE, SIDE)).astype(np.float32)


def main():
    folder = Path(sys.argv[1])
    names = sys.argv[2:] or ["resnet18", "squeezenet1_1", "resnet50"]
    folder.mkdir(parents=True, exist_ok=True)
    x = common_input()
    x.astype("<f4").tofile(folder / "input_planar.bin")
    hwc = x.transpose(1, 2, 0)
    np.concatenate([hwc, np.zeros((SIDE, SIDE, 1), np.float32)], axis=2).astype("<f4").tofile(folder / "input.bin")
    for name in names:
        NETWORKS[name](folder)


if __name__ == "__main__":
    main()
