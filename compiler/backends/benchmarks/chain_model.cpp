/*
 * Builds a serialised ONNX model in memory: a float input and output of shape 1 x 4 x 2 x 2 joined
 * by a chain of nodes, each reading the one before. Convolution nodes also get their own weight
 * and bias initializers; Abs nodes need none. Both kinds keep the tensor's shape, so one declared
 * shape serves every link.
 */
#include "chain_model.h"

#include <onnx/onnx_pb.h>

#include <initializer_list>

namespace kova::compile_benchmark {
namespace {

constexpr std::int64_t kChannels = 4;
constexpr std::int64_t kSide = 2;

void SetFloatTensorType(onnx::ValueInfoProto& value, const std::string& name) {
  value.set_name(name);
  onnx::TypeProto_Tensor& tensor = *value.mutable_type()->mutable_tensor_type();
  tensor.set_elem_type(onnx::TensorProto_DataType_FLOAT);
  for (const std::int64_t dim : {std::int64_t{1}, kChannels, kSide, kSide}) {
    tensor.mutable_shape()->add_dim()->set_dim_value(dim);
  }
}

void AddInitializer(onnx::GraphProto& graph, const std::string& name,
                    std::initializer_list<std::int64_t> dims, float value) {
  onnx::TensorProto& tensor = *graph.add_initializer();
  tensor.set_name(name);
  tensor.set_data_type(onnx::TensorProto_DataType_FLOAT);
  // count is the product of the dims: {4, 4, 1, 1} gives 16 weight values and {4} gives 4 bias
  // values, all set to the same value.
  std::int64_t count = 1;
  for (const std::int64_t dim : dims) {
    tensor.add_dims(dim);
    count *= dim;
  }
  for (std::int64_t i = 0; i < count; ++i) tensor.add_float_data(value);
}

void AddLayer(onnx::GraphProto& graph, chain_layer layer, std::int64_t position,
              const std::string& input, const std::string& output) {
  onnx::NodeProto& node = *graph.add_node();
  // Names taken from the position keep each node's initializers distinct: the third node's weight
  // is layer2.weight.
  const std::string name = "layer" + std::to_string(position);
  node.set_name(name);
  node.add_input(input);
  node.add_output(output);
  if (layer == chain_layer::abs) {
    node.set_op_type("Abs");
    return;
  }
  node.set_op_type("Conv");
  node.add_input(name + ".weight");
  node.add_input(name + ".bias");
  // Weights near 1/channels keep the values of a long chain finite.
  AddInitializer(graph, name + ".weight", {kChannels, kChannels, 1, 1}, 0.25f);
  // With every weight 0.25 and four input channels, each output is the mean of the four inputs, so
  // no value grows along the chain.
  AddInitializer(graph, name + ".bias", {kChannels}, 0.0f);
}

}  // namespace

std::string MakeChainModel(chain_layer layer, std::int64_t nodes) {
  onnx::ModelProto model;
  model.set_ir_version(6);
  model.add_opset_import()->set_version(7);
  onnx::GraphProto& graph = *model.mutable_graph();
  graph.set_name("chain");
  SetFloatTensorType(*graph.add_input(), "input");
  std::string previous = "input";
  for (std::int64_t position = 0; position < nodes; ++position) {
    // For three nodes the links are input to t0, t0 to t1 and t1 to output.
    const std::string output = position + 1 == nodes ? "output" : "t" + std::to_string(position);
    AddLayer(graph, layer, position, previous, output);
    previous = output;
  }
  SetFloatTensorType(*graph.add_output(), "output");
  return model.SerializeAsString();
}

}  // namespace kova::compile_benchmark
