"""The small pieces the fixture scripts build their ONNX models from."""
import numpy as np
from onnx import TensorProto, helper, numpy_helper


def info(name, shape):
    """A float tensor's name and shape: a graph input or output."""
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def floats(name, values):
    """A float32 initializer."""
    return numpy_helper.from_array(np.asarray(values, dtype=np.float32), name)


def ints(name, values):
    """An int64 initializer: shapes, sizes, axes."""
    return numpy_helper.from_array(np.asarray(values, dtype=np.int64), name)


def model(nodes, inputs, outputs, initializers=(), opset=11, ir=7, **graph_fields):
    """A model of one graph "g" on the default domain."""
    graph = helper.make_graph(nodes, "g", list(inputs), outputs, list(initializers), **graph_fields)
    return helper.make_model(graph, ir_version=ir, opset_imports=[helper.make_opsetid("", opset)],
                             producer_name="kova-tests")
