// Refusals of the compiler object: each names its check and the node.

#include <gtest/gtest.h>
#include <kova/qb3340/engine_rules.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>

#include "block_nodes.h"
#include "qb3340/loader.h"

namespace kova::qb3340_test {
namespace {

// `nodes` is a function so that each case builds its nodes only when it runs, filling the shared
// weight vectors at that point. `text` must equal the error text exactly, while `rule` need only
// appear within RefusalRule.
struct RefusalCase {
  const char* text;
  std::function<std::vector<onnx_node>()> nodes;
  const char* rule;  // words of the rule, with the value that breaks it
};

// This is a 4x4x2 Abs reading the node before it, or the network input at index 0, so consecutive
// calls build a chain.
onnx_node Abs(std::int32_t index) {
  return PlaneNode(ABS, index, index == 0 ? std::vector<std::int32_t>{} : std::vector{index - 1}, 4,
                   4, 2);
}

// A node between two Abs nodes (so the header's output checks do not see
// it), changed by `change`.
std::vector<onnx_node> After(onnx_node node, const std::function<void(onnx_node&)>& change) {
  // Callers give the changed node index 1 and have it read node 0, so Abs(2) after it reads the
  // changed node.
  change(node);
  return {Abs(0), node, Abs(2)};
}

// A network of one Abs node, changed by `change`.
std::vector<onnx_node> OneAbs(const std::function<void(onnx_node&)>& change) {
  // The single node is also the last one, so its changed fields reach the network header's output
  // checks.
  onnx_node abs = Abs(0);
  change(abs);
  return {abs};
}

// These live at file scope because nodes only point at their weights. The data must survive after
// a case's lambda returns, through CompileNodes.
std::vector<float> conv_weights;
std::vector<float> lstm_w, lstm_r;
// These 140000 values cover the largest case: the Dense node's 70000 filters x 2 inputs, which is
// also more than the 256 x 2 x 256 = 131072 of the MatMul case.
std::vector<float> dense_weights(2 * 70000, 0.5f);

// An LSTM of 3 steps of 2 values into 4 cells, changed by `change`.
std::vector<onnx_node> Lstm(const std::function<void(onnx_node&)>& change) {
  // This gives 3 steps of 2 values into 4 cells in one direction, so W needs 4 x 4 x 2 = 32 values
  // and R needs 4 x 4 x 4 = 64.
  onnx_node lstm = LstmNode(0, {}, 3, 2, 4, 0, lstm_w, lstm_r);
  change(lstm);
  return {lstm};
}

// This is a 6x6x2 input into 4 filters of 3x3 at stride 1. Without padding the output is 4x4. With
// any pad, the output is set to 6x6, and only pad_left and pad_top carry the pad.
onnx_node Conv3x3(std::int32_t pad) {
  onnx_node conv = ConvNode(6, 6, 2, 4, 3, 3, 1, conv_weights);
  conv.pad_left = conv.pad_top = pad;
  if (pad != 0) conv.output_width = conv.output_height = 6;
  return conv;
}

// Each row is compiled from scratch by EveryRefusalNamesItsCheckAndNode below.
const RefusalCase kRefusals[] = {
    {"Wrong Wrong Channel Number Number=0",
     [] { return std::vector{PlaneNode(ABS, 0, {}, 4, 4, 0)}; },
     "the network input's channel count must be at least 1, and it is 0"},
    {"Wrong Height Number=0", [] { return std::vector{PlaneNode(ABS, 0, {}, 4, 0, 1)}; },
     "the network input's height must be at least 1, and it is 0"},
    {"Unsupported Block Number=0", [] { return std::vector{PlaneNode(RELU, 0, {}, 4, 4, 2)}; },
     "no block for this layer (its record kind is RELU)"},
    {"Unsupported Block Number=1",
     [] { return After(Abs(1), [](onnx_node& n) { n.type = CLIP; }); },
     "no block for this layer (its record kind is CLIP)"},
    {"Wrong pad_w in Convolution Block Number=0", [] { return std::vector{Conv3x3(2)}; },
     "none or half the kernel, (3 - 1) / 2 = 1, and it is 2"},
    {"Wrong Input For Abs Block Number=1",
     [] { return After(Abs(1), [](onnx_node& n) { n.inputs_number = 0; }); },
     "only as the network's first layer, and this one is layer 1"},
    {"Wrong Input For Abs Block Number=1",
     [] { return After(Abs(1), [](onnx_node& n) { n.inputs_number = 33; }); },
     "a block reads 0 to 32 operands"},
    {"Wrong height in Upsample Block Number=1",
     [] {
       // The input stays 4x4; only the declared output height is 0.
       return After(PlaneNode(UPSAMPLE, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.output_height = 0; });
     },
     "the block's height must be at least 1, and it is 0"},
    {"Wrong stride in Upsample Block Number=1",
     [] { return After(PlaneNode(UPSAMPLE, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.scale = 0; }); },
     "the block's stride must be at least 1, and it is 0"},
    {"Wrong transpose_perm in Transpose Block Number=1",
     [] {
       // Three permutation entries are claimed, and entry 1 is negative.
       return After(PlaneNode(TRANSPOSE, 1, {0}, 4, 4, 2), [](onnx_node& n) {
         n.transpose_perm_number = 3;
         n.transpose_perm[1] = -1;
       });
     },
     "the block's transpose_perm must not be negative, and it is -1"},
    // The record holds five entries of a permutation or a shape.
    {"Wrong transpose_dim_num in Transpose Block Number=1",
     [] {
       return After(PlaneNode(TRANSPOSE, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.transpose_perm_number = 6; });
     },
     "at most 5 dimensions, and the node has 6"},
    {"Wrong shape_dim_num in Reshape Block Number=1",
     [] {
       return After(PlaneNode(RESHAPE, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.shape_number = 6; });
     },
     "at most 5 dimensions, and the node has 6"},
    // ... and two slice start/end pairs.
    {"Wrong slice_dim_num in Slice Block Number=1",
     [] {
       return After(PlaneNode(SLICE, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.slice_starts_number = 3; });
     },
     "one along the width, and the node slices 3 axes"},
    {"Wrong slice_dim_num in Slice Block Number=1",
     [] {
       return After(PlaneNode(SLICE, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.slice_starts_number = 0; });
     },
     "the block's slice_dim_num must be at least 1, and it is 0"},
    // The engine adds and multiplies two tensors: a constant operand or a
    // third tensor would be computed as something else.
    {"Wrong Input For Add Block Number=1",
     [] {
       // The count alone, with no pointer, marks two constant values next to the single tensor
       // read from node 0.
       return After(PlaneNode(ADD, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.weights_number = 2; });
     },
     "exactly two computed tensors, and this node has 1 and 2 constant values"},
    {"Wrong Input For Mul Block Number=1",
     [] {
       return After(PlaneNode(MUL, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.weights_number = 2; });
     },
     "exactly two computed tensors, and this node has 1 and 2 constant values"},
    {"Wrong Input For Add Block Number=1",
     [] {
       // Three tensor operands, all read from node 0, with no constants.
       return After(PlaneNode(ADD, 1, {0, 0, 0}, 4, 4, 2), [](onnx_node&) {});
     },
     "exactly two computed tensors, and this node has 3 and 0 constant values"},
    // The engine applies no slopes after a Mul.
    {"Wrong use_relu in Mul Block Number=1",
     [] {
       // Two tensors pass the operand check, so the refusal comes from the PRelu activation.
       return After(PlaneNode(MUL, 1, {0, 0}, 4, 4, 2), [](onnx_node& n) {
         n.activation = static_cast<std::int32_t>(activation_type::PRELU);
         n.prelu_slope_number = 3;
       });
     },
     "applies Relu and LeakyRelu, and the node carries PRelu"},
    {"Wrong stride in Convolution Block Number=0",
     [] {
       // Only the height stride changes; the width stays at 1.
       onnx_node conv = Conv3x3(0);
       conv.stride_height = 2;
       return std::vector{conv};
     },
     "the strides are 1 (width) and 2 (height)"},
    {"Wrong stride in ConvTranspose Block Number=1",
     [] {
       // ConvNode builds node 0 with no inputs, so the change below moves it to index 1 and makes
       // it read node 0. Its width stride becomes 2 while its height stride stays 1.
       onnx_node conv = Conv3x3(0);
       conv.type = CONV_TRANSPOSE;
       conv.stride_width = 2;
       return After(conv, [](onnx_node& n) {
         n.index = 1;
         n.inputs_number = 1;
         n.inputs[0] = n.sources[0] = 0;
       });
     },
     "the strides are 2 (width) and 1 (height)"},
    {"Wrong kernel_size in AvgPooling Block Number=1",
     [] {
       return After(PlaneNode(AVERAGEPOOL, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.kernel_height = 2; });
     },
     "window must be the same along width and height, and it is 1 and 2"},
    {"Wrong stride in AvgPooling Block Number=1",
     [] {
       return After(PlaneNode(AVERAGEPOOL, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.stride_height = 2; });
     },
     "stride must be the same along width and height, and it is 1 and 2"},
    {"Wrong pad in AvgPooling Block Number=1",
     [] {
       return After(PlaneNode(AVERAGEPOOL, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.pad_top = 1; });
     },
     "padding must be the same along width and height, and it is 0 and 1"},
    {"Wrong relu_value in Dense Block Number=1",
     [] {
       return After(PlaneNode(DENSE, 1, {0}, 4, 4, 2),
                    [](onnx_node& n) { n.activation_alpha = -1.0f; });
     },
     "slope must not be negative, and it is -1.0"},
    // 65536 x 65536 x 2 weights wrap to 0 in 32 bits.
    {"Wrong size of weights in dense block. Number=1",
     [] {
       // output_channels 2 with no weights means the expected count is 2 x 65536 x 65536 x 1.
       return After(PlaneNode(DENSE, 1, {0}, 65536, 65536, 1), [](onnx_node& n) {
         n.output_channels = 2;
         n.weights_number = 0;
       });
     },
     "must hold 2 x 4294967296 = 8589934592 values, and it holds 0"},
    // Two planes of 2^32 floats: the result's size does not fit its word.
    {"Wrong Result Size Number=0",
     [] { return std::vector{PlaneNode(ABS, 0, {}, 65536, 65536, 2)}; },
     "at most 2147483647, and this one is 8589934720"},
    // A count without its data is refused rather than read.
    {"Wrong size of weights in convolution block Number=0",
     [] {
       // weights_number stays 72 while the pointer is null.
       onnx_node conv = Conv3x3(0);
       conv.weights = nullptr;
       return std::vector{conv};
     },
     "must hold 4 x 2 x 9 = 72 values, and it holds 72 without the values themselves"},
    {"Wrong size of biases in convolution block Number=0",
     [] {
       // The count of 4 matches the filters, but the bias pointer is left unset.
       onnx_node conv = Conv3x3(0);
       conv.bias_number = 4;
       return std::vector{conv};
     },
     "none or one per filter, 4, values, and it holds 4 without the values themselves"},
    {"Wrong size of weights in LSTM block. Number=0",
     [] { return Lstm([](onnx_node& n) { n.lstm_w = nullptr; }); },
     "W must hold 4 x 4 x 2 = 32 values, and it holds 32 without the values themselves: the kit "
     "reads an LSTM's arrays from constants of float or float16"},
    {"Wrong size of biases in LSTM block. Number=0",
     [] { return Lstm([](onnx_node& n) { n.lstm_r_number = 5; }); },
     "R must hold 4 x 4 x 4 = 64 values, and it holds 5"},
    {"Wrong size of B in LSTM block. Number=0",
     [] {
       // The B array borrows lstm_w's storage, which holds more than the 3 values claimed; the
       // count is what breaks the rule.
       return Lstm([](onnx_node& n) {
         n.lstm_b = lstm_w.data();
         n.lstm_b_number = 3;
       });
     },
     "B must hold none or 1 x 8 x 4 = 32 values, and it holds 3"},
    {"Wrong size of weights in Scale block. Number=1",
     [] {
       return After(PlaneNode(SCALE, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.weights_number = 3; });
     },
     "one factor per channel, must hold 2 values, and it holds 3"},
    // The network header's output fields come from the last node.
    {"Wrong LabelDim Number=0", [] { return OneAbs([](onnx_node& n) { n.output_channels = 0; }); },
     "output label count, which must be 1 or more, and it is 0"},
    {"Wrong Number of Boxes Number=0",
     [] { return OneAbs([](onnx_node& n) { n.number_of_boxes = -1; }); },
     "output box count, which must be 0 or more, and it is -1"},
    {"Wrong NNet Output Width Number=0",
     [] { return OneAbs([](onnx_node& n) { n.output_width = 0; }); },
     "output width, which must be 1 or more, and it is 0"},
    {"Wrong NNet Output Height Number=0",
     [] { return OneAbs([](onnx_node& n) { n.output_height = 0; }); },
     "output height, which must be 1 or more, and it is 0"},
    // An LSTM gives the output's channels as its steps.
    {"Wrong NNet Output Filters Number=1",
     [] {
       // Abs(0) comes first, so the zero-step LSTM at index 1 is the last node and reaches the
       // header check.
       return std::vector{Abs(0), LstmNode(1, {0}, 0, 2, 4, 0, lstm_w, lstm_r)};
     },
     "output channel count, which must be 1 or more, and it is 0"},
    {"Wrong NNet Type Number=0", [] { return OneAbs([](onnx_node& n) { n.nnet_type = -1; }); },
     "output network type, which must be 0 or more, and it is -1"},
    {"Wrong Direction in LSTM Block Number=0",
     [] { return Lstm([](onnx_node& n) { n.lstm_direction = 3; }); },
     "direction is 0 (forward), 1 (reverse) or 2 (both), and it is 3"},
    {"Wrong size of initial_h in LSTM block. Number=0",
     [] {
       // The array borrows lstm_w's storage for 3 values, where 4 are required.
       return Lstm([](onnx_node& n) {
         n.lstm_initial_h = lstm_w.data();
         n.lstm_initial_h_number = 3;
       });
     },
     "initial_h must hold none or 1 x 1 x 4 = 4 values, and it holds 3"},
    {"Wrong size of initial_c in LSTM block. Number=0",
     [] { return Lstm([](onnx_node& n) { n.lstm_initial_c_number = 4; }); },
     "initial_c must hold none or 1 x 1 x 4 = 4 values, and it holds 4 without the values"},
    {"Wrong size of P in LSTM block. Number=0",
     [] {
       // Four P values are given where 12 are required.
       return Lstm([](onnx_node& n) {
         n.lstm_p = lstm_w.data();
         n.lstm_p_number = 4;
       });
     },
     "P must hold none or 1 x 3 x 4 = 12 values, and it holds 4"},
    {"Wrong size of biases in Scale block. Number=1",
     [] {
       // The 2 weights match the 2 channels, so only the bias count of 3 breaks a rule.
       return After(PlaneNode(SCALE, 1, {0}, 4, 4, 2), [](onnx_node& n) {
         n.weights = dense_weights.data();
         n.weights_number = 2;
         n.bias = dense_weights.data();
         n.bias_number = 3;
       });
     },
     "offset must hold none or one per channel, 2, values, and it holds 3"},
    // Two 4x4 planes joined along the width.
    {"Wrong Height in Concat Block Number=2",
     [] {
       // Both Abs operands are 4x4x2 while the concat declares height 5. Abs(3) after it keeps the
       // concat off the header checks.
       onnx_node concat = PlaneNode(CONCAT, 2, {0, 1}, 4, 5, 2);
       concat.axis = qb3340::kWidthAxis;
       concat.output_width = 8;
       return std::vector{Abs(0), Abs(1), concat, Abs(3)};
     },
     "both operands must be 4x5x2, and operand 0 is 4x4x2"},
    {"Wrong Out Width in Concat Block Number=2",
     [] {
       // The operands give 4 + 4 = 8 columns, but the node declares 9.
       onnx_node concat = PlaneNode(CONCAT, 2, {0, 1}, 4, 4, 2);
       concat.axis = qb3340::kWidthAxis;
       concat.output_width = 9;
       return std::vector{Abs(0), Abs(1), concat, Abs(3)};
     },
     "joined along the width give 8x4, and the node gives 9x4"},
    {"Not enough memory for output data in Dense Layer. Number=1",
     [] {
       // A 1x1x2 input into 70000 filters needs 70000 output words, more than the 65536 allowed.
       return After(PlaneNode(DENSE, 1, {0}, 1, 1, 2), [](onnx_node& n) {
         n.output_channels = 70000;
         n.weights_number = 2 * 70000;
         n.weights = dense_weights.data();
       });
     },
     "the output must fit 65536 words, and the layer has 70000 filters"},
    // A MatMul of a w x h x c input into out_width filters takes
    // out_width x c x w weights.
    {"Wrong size of weights in matmul block. Number=1",
     [] {
       // The input is 4 wide with 2 channels and output_width stays 4, so 32 weights are required
       // and 3 are given.
       return After(PlaneNode(MATMUL, 1, {0}, 4, 4, 2), [](onnx_node& n) { n.weights_number = 3; });
     },
     "output width x channels x input width, must hold 4 x 2 x 4 = 32 values, and it holds 3"},
    // A MatMul is never the network's output: an Abs reads it.
    // Two stored planes of 256 x 256, each with its padding.
    {"Not enough memory for input data in MatMul Layer. Number=1",
     [] {
       onnx_node matmul = PlaneNode(MATMUL, 1, {0}, 256, 256, 2);
       matmul.weights = dense_weights.data();
       matmul.weights_number = 256 * 2 * 256;
       return std::vector{PlaneNode(ABS, 0, {}, 256, 256, 2), matmul, Abs(2)};
     },
     "the input must fit 65536 words, and it takes 131200"},
    {"Not enough memory for output data in MatMul Layer. Number=1",
     [] {
       // The input is 2 wide, 300 high and 1 channel deep, into 300 filters, so the output is 300
       // x 300 = 90000 words. The 300 x 2 weights match output width x channels x input width.
       onnx_node matmul = PlaneNode(MATMUL, 1, {0}, 2, 300, 1);
       matmul.output_width = 300;
       matmul.weights = dense_weights.data();
       matmul.weights_number = 300 * 2;
       return std::vector{PlaneNode(ABS, 0, {}, 2, 300, 1), matmul, Abs(2)};
     },
     "the output, height x filters, must fit 65536 words, and it takes 90000"},
    {"Unsupported Convolution Function Number=0",
     [] {
       // 5000 filters leave room for no output row of 8 pixels.
       std::vector<onnx_node> nodes{ConvNode(10, 10, 1, 5000, 3, 3, 1, conv_weights)};
       // A 10x10 input with a 3x3 kernel gives output rows 10 - 3 + 1 = 8 wide.
       return nodes;
     },
     "3x3 convolution into 5000 filters takes rows of at most about 6 columns, and this one is 8 wide"},
};

// Every case uses a fresh compiler object through CompileNodes, so no refusal carries state into
// the next case.
TEST(Qb3340Messages, EveryRefusalNamesItsCheckAndNode) {
  for (const RefusalCase& refusal : kRefusals) {
    const Compiled compiled = CompileNodes(refusal.nodes());
    EXPECT_FALSE(compiled.ok) << refusal.text;
    EXPECT_EQ(compiled.error, refusal.text);
    EXPECT_NE(compiled.rule.find(refusal.rule), std::string::npos)
        << refusal.text << ": " << compiled.rule;
  }
}

// Six Abs outputs with widths 1 to 6 are built. The sixth, node 5, is refused, and the header
// keeps the first five with widths 1 to 5 in result_dims[r][0].
TEST(Qb3340Messages, ASixthResultIsRefusedAndTheEarlierOnesKept) {
  std::vector<onnx_node> nodes;
  for (std::int32_t i = 0; i < 6; ++i) {
    nodes.push_back(Abs(i));
    nodes.back().is_output = 1;
    nodes.back().output_width = i + 1;
  }
  const Compiled compiled = CompileNodes(nodes);
  EXPECT_EQ(compiled.error, "Too many result tensors. Number=5");
  EXPECT_EQ(compiled.header.n_results, 5);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(compiled.header.result_dims[r][0], r + 1);
}

// Three Abs outputs take three result entries before the LSTM output at node 3. The header stays
// at 3 results after the refusal.
TEST(Qb3340Messages, AnLstmOutputNeedsRoomForItsThreeResults) {
  std::vector<onnx_node> nodes;
  for (std::int32_t i = 0; i < 3; ++i) {
    nodes.push_back(Abs(i));
    nodes.back().is_output = 1;
  }
  onnx_node lstm = PlaneNode(LSTM, 3, {2}, 4, 4, 2);
  lstm.is_output = 1;
  nodes.push_back(lstm);
  nodes.push_back(Abs(4));
  const Compiled compiled = CompileNodes(nodes);
  EXPECT_EQ(compiled.error, "Too many result tensors. Number=3");
  EXPECT_EQ(compiled.header.n_results, 3);
}

// The engine takes each output when its layer runs and gives it back once
// its readers have run: a long chain of large planes fits where the sum of
// its outputs would not, a network whose busiest moment does not fit is
// refused.
TEST(Qb3340Messages, ANetworkTooBigForTheEnginesMemoryIsRefused) {
  // 3 planes of 2560 x 2048 floats: 15.7 M floats per output.
  std::vector<onnx_node> chain;
  // Ten chained Abs planes of 2560x2048x3, each read once, so each output can be given back as
  // soon as its reader has run.
  for (std::int32_t i = 0; i < 10; ++i) {
    chain.push_back(PlaneNode(ABS, i, i == 0 ? std::vector<std::int32_t>{} : std::vector{i - 1},
                              2560, 2048, 3));
    chain.back().outputs_number = 1;
  }
  const Compiled chained = CompileNodes(chain);
  // This chain fits because at most two outputs are held at any moment.
  EXPECT_TRUE(chained.ok) << chained.error;
  // Every output read by a last convolution through a channel Concat (of
  // the ten sources the engine links at most): all ten are taken at once.
  for (onnx_node& node : chain) node.outputs_number = 2;
  // Ten sources of 3 channels each give the concat 30 channels.
  chain.push_back(PlaneNode(CONCAT, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2560, 2048, 30));
  chain.back().input_channels = 3;
  // A 1x1 convolution from 30 channels to 1 reads the concat, so the concat is not the network's
  // output.
  onnx_node conv = PlaneNode(CONV, 11, {10}, 2560, 2048, 30);
  conv.output_channels = 1;
  const std::vector<float> weights(30, 1.0f);
  conv.weights = weights.data();
  conv.weights_number = 30;
  chain.push_back(conv);
  const Compiled refused = CompileNodes(chain);
  EXPECT_EQ(refused.error, "Model is too big for the engine's memory");
  // The tenth output taken, with the nine before it, is the busiest moment.
  EXPECT_EQ(refused.refused_block, 9);
  EXPECT_NE(refused.rule.find("when this block's output is taken"), std::string::npos)
      << refused.rule;
}

// With no layers the header's total_size is 0; the image pointer and the size of 7 stay as the
// caller set them.
TEST(Qb3340Messages, AnEmptyNetworkHasNoImage) {
  KOVA_QB3340_Loader compiler;
  compiler.Init(0);
  std::uint32_t* image = nullptr;
  std::uint32_t size = 7;
  EXPECT_FALSE(compiler.MakeTZMemoryImage(&image, &size));
  EXPECT_EQ(compiler.GetErrorText(), "Error MakeTZMemoryImage header total_size = 0");
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(size, 7u);
}

// Lowers the process's soft address-space limit to what it maps now plus
// `room` bytes, and puts the old limit back when it goes.
class AddressSpaceRoom {
 public:
  // The first field of /proc/self/statm is the process's total mapped size in pages; the page size
  // converts it to bytes.
  explicit AddressSpaceRoom(std::size_t room) {
    getrlimit(RLIMIT_AS, &saved_);
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    rlimit lowered = saved_;
    lowered.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + room;
    // If setrlimit fails, lowered_ stays false, and tests assert it before relying on the limit.
    lowered_ = setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  AddressSpaceRoom(const AddressSpaceRoom&) = delete;
  AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;
  // Restoring the saved limit on scope exit keeps the lowered limit from reaching later
  // allocations or other tests.
  ~AddressSpaceRoom() { setrlimit(RLIMIT_AS, &saved_); }
  bool lowered() const { return lowered_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

// A block's weights are allocated as it is built, the image once every
// block is, their weights still held: a computer without room for either
// gets the refusal, and the compiler object gives back what it holds.
TEST(Qb3340Messages, WeightsOrAnImageWithoutRoomAreRefused) {
#if defined(KOVA_SANITIZED_BUILD)
  GTEST_SKIP() << "the sanitizers' allocators stop the process rather than fail an allocation";
#endif
  // 2048 filters over 2048 inputs: 16 MiB of weights, and an image as big.
  std::vector<float> weights(std::size_t{2048} * 2048, 0.5f);
  onnx_node dense = PlaneNode(DENSE, 0, {}, 1, 1, 2048);
  dense.weights = weights.data();
  dense.weights_number = static_cast<std::int32_t>(weights.size());
  dense.is_output = 1;
  dense.label_dim = 2048;
  // 4 MiB of room above what is already mapped is too little for the dense weights or the image.
  constexpr std::size_t kRoom = 4 << 20;
  {
    KOVA_QB3340_Loader compiler;
    compiler.Init(1);
    bool added = true;
    {
      // The limit covers only AddLayer; the test's own vectors were allocated before it took
      // effect.
      const AddressSpaceRoom room(kRoom);
      ASSERT_TRUE(room.lowered());
      added = compiler.AddLayer(dense);
    }
    EXPECT_FALSE(added);
    EXPECT_EQ(compiler.GetErrorText(), "Error allocate memory for Dense Weights. Number=0");
    EXPECT_NE(compiler.RefusalRule().find("no memory left for the block's 16785408 bytes"),
              std::string::npos)
        << compiler.RefusalRule();
  }
  // A fresh object adds the layer under the normal limit, so only building the image runs against
  // the lowered one.
  KOVA_QB3340_Loader compiler;
  compiler.Init(1);
  ASSERT_TRUE(compiler.AddLayer(dense)) << compiler.GetErrorText();
  std::uint32_t* image = nullptr;
  std::uint32_t size = 7;
  bool made = false;
  {
    const AddressSpaceRoom room(kRoom);
    ASSERT_TRUE(room.lowered());
    made = compiler.MakeTZMemoryImage(&image, &size);
  }
  EXPECT_FALSE(made);
  EXPECT_EQ(compiler.GetErrorText(), "Error Alloc Config Block");
  EXPECT_NE(compiler.RefusalRule().find("this computer has no room for its image, 16785784 bytes"),
            std::string::npos)
      << compiler.RefusalRule();
  // The refusal concerns the whole image, not one block, hence -1.
  EXPECT_EQ(compiler.RefusedBlock(), -1);
  // The failed image allocation leaves the caller's pointer null and the size at 7.
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(size, 7u);
}

// Unlike an Abs at index 1 with 0 inputs, which is refused above, a convolution there is accepted,
// and its record stores n_inputs 0.
TEST(Qb3340Messages, AConvolutionAfterTheFirstNodeMayHaveNoInputs) {
  std::vector<float> weights;
  onnx_node conv = ConvNode(6, 6, 2, 4, 3, 3, 1, weights);
  conv.index = 1;
  conv.inputs_number = 0;
  const Compiled compiled = CompileNodes({Abs(0), conv});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  EXPECT_EQ(RecordOf<qb3340::S_ConvolutionHeader>(compiled, 1).func.n_inputs, 0);
}

}  // namespace
}  // namespace kova::qb3340_test
