/*
 * Builds onnx_node records by hand and compiles them straight through KOVA_QB3340_Loader, then
 * finds blocks in the image with the independent format walker. PlaneNode fills the fields every
 * node needs. ConvNode and LstmNode start from it and point the node at weight vectors the caller
 * owns, so those vectors must outlive the compile. CompileNodes marks the last node as the output,
 * runs Init, then AddLayer for each node, then MakeTZMemoryImage, and copies the image out before
 * freeing it.
 */
#include "block_nodes.h"

#include <algorithm>
#include <cstring>

#include "config_block_walker.h"
#include "qb3340/loader.h"

namespace kova::qb3340_test {

onnx_node PlaneNode(layer_type type, std::int32_t index, std::vector<std::int32_t> inputs,
                    std::int32_t w, std::int32_t h, std::int32_t c) {
  onnx_node node;
  node.type = type;
  node.index = index;
  node.inputs_number = static_cast<std::int32_t>(inputs.size());
  // inputs_number keeps the count as given, 0 for none; only `sources` gets the -1 added below, so
  // the two can differ.
  std::copy(inputs.begin(), inputs.end(), node.inputs);
  // A node without inputs reads the network input (source -1), as the
  // reader gives it.
  if (inputs.empty()) inputs.push_back(-1);
  node.sources_number = static_cast<std::int32_t>(inputs.size());
  std::copy(inputs.begin(), inputs.end(), node.sources);
  node.input_width = node.output_width = w;
  node.input_height = node.output_height = h;
  node.input_channels = node.output_channels = c;
  // A 1x1 kernel with stride 1 keeps the output plane equal to the input until a caller changes
  // it.
  node.kernel_width = node.kernel_height = 1;
  node.stride_width = node.stride_height = 1;
  return node;
}

onnx_node ConvNode(std::int32_t w, std::int32_t h, std::int32_t in_channels, std::int32_t filters,
                   std::int32_t kw, std::int32_t kh, std::int32_t stride,
                   std::vector<float>& weights) {
  onnx_node node = PlaneNode(CONV, 0, {}, w, h, in_channels);
  // This is an unpadded output size; integer division drops a partial last window. For example,
  // w=6, kw=3, stride 1 gives (6-3)/1+1 = 4, and w=10 gives 8.
  node.output_width = (w - kw) / stride + 1;
  node.output_height = (h - kh) / stride + 1;
  node.output_channels = filters;
  node.kernel_width = kw;
  node.kernel_height = kh;
  node.stride_width = node.stride_height = stride;
  // The size is filters x in_channels x kw x kh; for example, 4 x 2 x 3 x 3 = 72. The first
  // operand is widened to size_t so the product is computed in size_t.
  weights.resize(static_cast<std::size_t>(filters) * in_channels * kw * kh);
  // Ascending values let a test that reads the weights back see where each one landed.
  for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>(i);
  // The pointer is taken after resize, because resizing may move the vector's storage.
  node.weights = weights.data();
  node.weights_number = static_cast<std::int32_t>(weights.size());
  return node;
}

onnx_node LstmNode(std::int32_t index, std::vector<std::int32_t> inputs, std::int32_t steps,
                   std::int32_t input, std::int32_t hidden, std::int32_t direction,
                   std::vector<float>& w, std::vector<float>& r) {
  onnx_node lstm = PlaneNode(LSTM, index, std::move(inputs), 1, 1, 1);
  lstm.lstm_input_dims[0] = steps;
  lstm.lstm_input_dims[1] = 1;  // batch
  lstm.lstm_input_dims[2] = input;
  lstm.lstm_hidden_size = hidden;
  lstm.lstm_direction = direction;
  // There are four gates per hidden cell, doubled for both directions. With hidden 4 in one
  // direction this gives 16 rows, so W has 16 x 2 = 32 values for input 2, and R has 16 x 4 = 64.
  const std::size_t gate_rows = static_cast<std::size_t>((direction == 2 ? 2 : 1) * 4 * hidden);
  w.assign(gate_rows * static_cast<std::size_t>(input), 1.0f);
  r.assign(gate_rows * static_cast<std::size_t>(hidden), 1.0f);
  lstm.lstm_w = w.data();
  lstm.lstm_w_number = static_cast<std::int32_t>(w.size());
  lstm.lstm_r = r.data();
  lstm.lstm_r_number = static_cast<std::int32_t>(r.size());
  return lstm;
}

Compiled CompileNodes(std::vector<onnx_node> nodes, bool last_is_result) {
  if (!nodes.empty()) {
    // This overrides any is_output the caller set on the last node. label_dim copies its channel
    // count, so a node with 0 output channels gives a label count of 0.
    nodes.back().is_output = last_is_result ? 1 : 0;
    nodes.back().label_dim = nodes.back().output_channels;
  }
  KOVA_QB3340_Loader compiler;
  compiler.Init(static_cast<int>(nodes.size()));
  Compiled compiled;
  // Failure and success both copy the error text, rule, refused block and header, so a refused
  // compile still reports header state such as n_results.
  const auto finish = [&](bool ok) {
    compiled.ok = ok;
    compiled.error = compiler.GetErrorText();
    compiled.rule = compiler.RefusalRule();
    compiled.refused_block = compiler.RefusedBlock();
    compiled.header = compiler.Header();
    return compiled;
  };
  for (const onnx_node& node : nodes) {
    if (!compiler.AddLayer(node)) return finish(false);
  }
  // The peak is read once every layer has been added, before the image is built.
  compiled.pool_peak = compiler.PoolPeakFloats();
  std::uint32_t* image = nullptr;
  std::uint32_t size = 0;
  if (!compiler.MakeTZMemoryImage(&image, &size)) return finish(false);
  compiled.words.assign(image, image + size);
  // The image goes back through the loader's own FreeModel only after its words are copied.
  KOVA_QB3340_Loader::FreeModel(image);
  return finish(true);
}

std::size_t BlockStart(const Compiled& compiled, std::size_t block) {
  // The walker locates blocks from the records' own header_size and weights_size; .at throws if
  // `block` is beyond the blocks it found.
  return WalkConfigBlock(compiled.words).blocks.at(block).record_word;
}

std::vector<float> WeightsOf(const Compiled& compiled, std::size_t block) {
  const WalkedBlock walked = WalkConfigBlock(compiled.words).blocks.at(block);
  // weights_size counts 32-bit words, and each float fills exactly one word, so the counts match.
  std::vector<float> weights(static_cast<std::size_t>(walked.weights_size));
  std::memcpy(weights.data(), compiled.words.data() + walked.weights_word,
              weights.size() * sizeof(float));
  return weights;
}

}  // namespace kova::qb3340_test
