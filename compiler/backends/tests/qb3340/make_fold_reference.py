"""Writes the batch-normalization fold that numpy computes, for the QB3340
weight packing tests.

Usage: make_fold_reference.py OUTDIR
  OUTDIR/fold_reference.txt  a 1x1 convolution of 2 input channels and 4
  filters with a bias and a batch normalization (epsilon 1; filters 0 and 1
  share weights, bias and gamma, with variances 0 and 3): the line
  "filters channels epsilon", then one line each of weights, bias, gamma,
  beta, mean and variance, then numpy's folded weights and folded biases
  (w * gamma / sqrt(variance + epsilon) and
  (b - mean) * gamma / sqrt(variance + epsilon) + beta, in float64, rounded
  to float32).
"""
import os
import sys

import numpy as np

FILTERS, CHANNELS = 4, 2
EPSILON = np.float32(1.0)


def line(values):
    return " ".join("%.9g" % v for v in np.asarray(values, dtype=np.float32).ravel()) + "\n"


def main(outdir):
    rng = np.random.RandomState(3340)
    weights = rng.standard_normal((FILTERS, CHANNELS)).astype(np.float32)
    bias = rng.standard_normal(FILTERS).astype(np.float32)
    gamma = rng.uniform(0.5, 2.0, FILTERS).astype(np.float32)
    beta = rng.standard_normal(FILTERS).astype(np.float32)
    mean = rng.standard_normal(FILTERS).astype(np.float32)
    variance = rng.uniform(0.1, 4.0, FILTERS).astype(np.float32)
    weights[1], bias[1], gamma[1], mean[1] = weights[0], bias[0], gamma[0], mean[0]
    variance[0], variance[1] = 0.0, 3.0

    root = np.sqrt(variance.astype(np.float64) + np.float64(EPSILON))
    g = gamma.astype(np.float64)
    folded_weights = weights.astype(np.float64) * g[:, None] / root[:, None]
    folded_bias = (bias.astype(np.float64) - mean) * g / root + beta

    with open(os.path.join(outdir, "fold_reference.txt"), "w") as out:
        out.write("%d %d %.9g\n" % (FILTERS, CHANNELS, EPSILON))
        for values in (weights, bias, gamma, beta, mean, variance):
            out.write(line(values))
        out.write(line(folded_weights))
        out.write(line(folded_bias))


if __name__ == "__main__":
    main(sys.argv[1])
