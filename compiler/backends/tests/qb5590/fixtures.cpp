/*
 * Builds the test models. Each Fixture pairs a network_info from Inputs with a node list, in which
 * an integer input names an earlier node by its index and ModelInput names a model input. Weights,
 * biases and slopes come from one Constants held through a shared pointer, so every copy of a
 * fixture shares it. AllFixtures gathers every builder, in both unit modes where a builder takes
 * one.
 */
#include "fixtures.h"

namespace kova::qb5590_test {
namespace {

Fixture Make(std::string name, network_info info, bool multi_unit) {
  return Fixture{std::move(name), info, {}, multi_unit, std::make_shared<Constants>()};
}

// The weights are sized by the node's own weights_number, so this call must wrap the Conv or Dense
// call that sets it.
onnx_node WithWeights(onnx_node node, Constants& constants) {
  node.weights = constants.Make(static_cast<std::size_t>(node.weights_number), 0.5f);
  return node;
}

// Input, convolution with ReLU, max pooling, dense with bias and PReLU,
// sigmoid.
Fixture ClassifierFixture(bool multi_unit) {
  Fixture f =
      Make(multi_unit ? "classifier_multi" : "classifier", Inputs({{3, 12, 10}}), multi_unit);
  Constants& k = *f.constants;
  onnx_node conv = WithWeights(Conv(ModelInput(0), 3, 5, 3, 1, 1), k);
  conv.activation = 1;
  conv.bias = k.Make(5);
  conv.bias_number = 5;
  f.nodes.push_back(conv);
  // Input 0 is the convolution. The 2 x 2 pool halves its 12 x 10 output to 6 x 5, which is the
  // size the dense layer below declares.
  f.nodes.push_back(Pool(MAXPOOL, 0, 2, 2));
  onnx_node dense = WithWeights(Dense(1, 5, 6, 5, 37), k);
  dense.bias = k.Make(37);
  dense.bias_number = 37;
  // Activation 3 with a single slope is the shared PReLU case, whose one slope is broadcast over
  // every channel.
  dense.activation = 3;
  dense.prelu_slope = k.Make(1, 0.25f);
  dense.prelu_slope_number = 1;
  f.nodes.push_back(dense);
  f.nodes.push_back(Node(SIGMOID, {2}));
  return f;
}

// Element-wise kinds, pooling, resizes and the tensor operations.
Fixture ElementWiseFixture(bool multi_unit) {
  Fixture f = Make(multi_unit ? "elementwise_multi" : "elementwise", Inputs({{4, 9, 7}, {4, 1, 1}}),
                   multi_unit);
  Constants& k = *f.constants;
  // The trailing numbers count the two model inputs first, so an integer input i here names the
  // node marked i + 2.
  f.nodes.push_back(Node(ABS, {ModelInput(0)}));  // 2
  onnx_node clip = Node(CLIP, {0});               // 3
  clip.clip_min = 0.0f;
  clip.clip_max = 6.0f;
  f.nodes.push_back(clip);
  f.nodes.push_back(Node(ADD, {1, ModelInput(1)}));  // 4: row + channel vector
  onnx_node mul = Node(MUL, {2});                    // 5: constant C x W
  mul.weights_number = 4 * 7;
  mul.weights = k.Make(28);
  mul.bias_number = 4;
  mul.bias = k.Make(4);
  f.nodes.push_back(mul);
  onnx_node scale = Node(SCALE, {3});  // 6
  scale.weights_number = 4;
  scale.weights = k.Make(4);
  scale.bias_number = 4;
  scale.bias = k.Make(4);
  f.nodes.push_back(scale);
  // Reads the scale node, with padding only at the top and left.
  onnx_node average = Pool(AVERAGEPOOL, 4, 3, 1);  // 7
  average.pad_top = average.pad_left = 1;
  f.nodes.push_back(average);
  onnx_node upsample = Node(UPSAMPLE, {5});  // 8
  upsample.scale = 4;
  upsample.upsample_mode = 1;
  f.nodes.push_back(upsample);
  onnx_node resize = Node(RESIZE, {5});  // 9
  resize.resize_height = 36;
  resize.resize_width = 28;
  f.nodes.push_back(resize);
  // Subtracts the resize from the upsample; both of them read the average pool.
  f.nodes.push_back(Node(SUB, {6, 7}));     // 10: concat input below
  onnx_node concat = Node(CONCAT, {5, 4});  // 11: channels
  f.nodes.push_back(concat);
  onnx_node transpose = Node(TRANSPOSE, {9});  // 12
  transpose.transpose_perm_number = 3;
  transpose.transpose_perm[0] = 0;
  transpose.transpose_perm[1] = 2;
  transpose.transpose_perm[2] = 1;
  f.nodes.push_back(transpose);
  onnx_node slice = Node(SLICE, {10});  // 13
  slice.slice_on_height = 1;
  slice.slice_start_h = -1;
  slice.slice_step_h = 1;
  slice.slice_out_height = 1;
  f.nodes.push_back(slice);
  // Regroups the slice's output, which must hold the 72 values of 8 x 3 x 3.
  onnx_node reshape = Node(RESHAPE, {11});  // 14
  reshape.shape_number = 3;
  reshape.shape[0] = 8;
  reshape.shape[1] = 3;
  reshape.shape[2] = 3;
  f.nodes.push_back(reshape);
  f.nodes.push_back(Node(GLOBALAVERAGEPOOL, {12}));  // 15
  onnx_node flatten = Node(FLATTEN, {13});           // 16
  f.nodes.push_back(flatten);
  return f;
}

}  // namespace

Fixture AbsFixture() {
  Fixture f = Make("abs", Inputs({{3, 3, 5}}), false);
  f.nodes.push_back(Node(ABS, {ModelInput(0)}));
  return f;
}

Fixture ConvolutionFixture(bool multi_unit) {
  Fixture f =
      Make(multi_unit ? "convolution_multi" : "convolution", Inputs({{3, 6, 8}}), multi_unit);
  onnx_node conv = WithWeights(Conv(ModelInput(0), 3, 3, 3, 1, 1), *f.constants);
  conv.bias = f.constants->Make(3, 100.0f);
  conv.bias_number = 3;
  f.nodes.push_back(conv);
  return f;
}

std::vector<Fixture> AllFixtures() {
  // Seven fixtures in all: the Abs fixture only in single-unit mode, the others in both modes.
  std::vector<Fixture> all = {AbsFixture(), ConvolutionFixture(false), ConvolutionFixture(true)};
  for (bool multi_unit : {false, true}) {
    all.push_back(ClassifierFixture(multi_unit));
    all.push_back(ElementWiseFixture(multi_unit));
  }
  return all;
}

}  // namespace kova::qb5590_test
