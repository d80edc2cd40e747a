"""Writes real networks for the QB3340 table, with seeded random weights and
numpy's float64 answers: LeNet-5 (max pooling, ReLU), PyTorch's MNIST
example network, a CIFAR-10 VGG11 with batch normalisation at 32 x 32, and
torchvision's resnet18 at 64 x 64, once with ReLU and once with PReLU
(whose slopes after the residual additions the engine does not apply).
Layer shapes follow the networks' definitions; the graphs are written with
onnx.helper as the frameworks export them.

Usage: make_qb3340_real_networks.py OUTDIR (files as make_qb3340_table.py)
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qb3340_network_builder import case, source, write_cases  # noqa: E402


def he(fan_in):
    """He initialisation keeps a deep random network's values in range."""
    return float(np.sqrt(2.0 / fan_in))


def conv_bn_act(net, t, filters, kernel, stride=1, pad=0, act="relu", bn=True):
    c = net.values[t].shape[0]
    y = net.conv(t, filters, kernel, stride, pad, bias=not bn, scale=he(c * kernel * kernel))
    if bn:
        y = net.batch_norm(y)
    if act == "relu":
        y = net.relu(y)
    elif act == "prelu":
        y = net.prelu(y)
    return y


@case("runs")
def lenet5():
    net = source([1, 32, 32])
    c1 = net.pool(net.relu(net.conv("x", 6, 5, scale=he(25))), "max", 2, 2)
    c3 = net.pool(net.relu(net.conv(c1, 16, 5, scale=he(150))), "max", 2, 2)
    c5 = net.relu(net.conv(c3, 120, 5, scale=he(400)))  # 1 x 1 x 120
    f6 = net.relu(net.gemm(net.flatten(c5), 84, scale=he(120)))
    return net, [net.gemm(f6, 10, scale=he(84))]


@case("runs")
def pytorch_mnist_example():
    """relu(max_pool(conv1(x))), relu(max_pool(conv2(x))), view(-1, 320),
    relu(fc1), fc2, then log_softmax, which the host applies."""
    net = source([1, 28, 28])
    a = net.relu(net.pool(net.conv("x", 10, 5, scale=he(25)), "max", 2, 2))
    b = net.relu(net.pool(net.conv(a, 20, 5, scale=he(250)), "max", 2, 2))
    h = net.relu(net.gemm(net.reshape(b, [320]), 50, scale=he(320)))
    logits = net.gemm(h, 10, scale=he(50))
    v = net.values[logits]
    scores = net.add("LogSoftmax", [logits], v - v.max() - np.log(np.exp(v - v.max()).sum()), axis=1)
    return net, [scores], [logits]


@case("runs")
def vgg11_bn_cifar():
    net = source([3, 32, 32])
    t = "x"
    for layer in [64, "M", 128, "M", 256, 256, "M", 512, 512, "M", 512, 512, "M"]:
        t = net.pool(t, "max", 2, 2) if layer == "M" else conv_bn_act(net, t, layer, 3, pad=1)
    return net, [net.gemm(net.flatten(t), 10, scale=he(512))]  # from 1 x 1 x 512


def resnet18(act):
    net = source([3, 64, 64])
    t = net.pool(conv_bn_act(net, "x", 64, 7, 2, 3, act), "max", 3, 2, (1, 1, 1, 1))
    channels = 64
    for stage, filters in enumerate([64, 128, 256, 512]):
        for block in range(2):
            stride = 2 if stage > 0 and block == 0 else 1
            y = conv_bn_act(net, t, filters, 3, stride, 1, act)
            y = conv_bn_act(net, y, filters, 3, 1, 1, None)
            shortcut = t
            if stride != 1 or channels != filters:
                shortcut = conv_bn_act(net, t, filters, 1, stride, 0, None)
            t = net.binary("Add", y, shortcut)
            t = net.relu(t) if act == "relu" else net.prelu(t)
            channels = filters
    pooled = net.global_average(t)
    return net, [net.gemm(net.flatten(pooled), 1000, scale=he(512))]


@case("runs")
def resnet18_relu():
    return resnet18("relu")


@case("refused Wrong use_relu in Add Block")
def resnet18_prelu():
    return resnet18("prelu")


if __name__ == "__main__":
    write_cases(sys.argv[1])
