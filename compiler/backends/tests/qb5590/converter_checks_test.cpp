// What each converter accepts and refuses, with the whole messages.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "../../../import/tests/refusal_text.h"
#include "image_walker.h"
#include "model_records.h"

namespace kova::qb5590_test {
namespace {

// One scenario for Compile: the model inputs, a builder for the node list, the result code and
// whole message expected, and whether to compile multi-unit; code 0 with an empty message marks a
// network that must compile, and the test then walks its image.
struct Case {
  std::string name;
  network_info info;
  // Builds the nodes; constants live in the case's store.
  std::function<std::vector<onnx_node>(Constants&)> nodes;
  // In these cases 0 accepts, 5 goes with the "Unsupported operation" texts, and 4 with every
  // other refusal.
  int code;
  std::string message;
  // Only the multi-unit cases near the end set this, and each of them is refused only in that
  // mode.
  bool multi_unit = false;
  // Words the rule after the message gives, with the breaking values.
  std::string rule = "";
};

// n Abs nodes in a row on model input 0, so that the next node lands at
// table position n + 1.
std::vector<onnx_node> AbsChain(int n) {
  // Node numbers in messages count from 1 past the model inputs, so with one input AbsChain(4)
  // leaves the next node at position 5.
  std::vector<onnx_node> nodes;
  // Operands name earlier nodes by their zero-based index in the vector, so node i reads node i -
  // 1 and only the first reads the model input.
  for (int i = 0; i < n; ++i) nodes.push_back(Node(ABS, {i == 0 ? ModelInput(0) : i - 1}));
  return nodes;
}

// Asks the case's store for exactly as many constants as the node's weights_number declares; cases
// that want a mismatch change the count afterwards, as the short-weights case does.
onnx_node Weighted(onnx_node node, Constants& k) {
  node.weights = k.Make(static_cast<std::size_t>(node.weights_number));
  return node;
}

std::vector<onnx_node> One(onnx_node node) { return {node}; }

// Inputs lists channels, height and width, so kImage holds 3 x 8 x 8 = 192 values, the count the
// reshape and dense cases quote.
const network_info kImage = Inputs({{3, 8, 8}});
const network_info kWide = Inputs({{32, 16, 16}});

// Rebuilt on each call; each builder runs later against a store the test creates for that case
// alone.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&](Case c) { cases.push_back(std::move(c)); };

  // Conv's arguments read as operand, input channels, filters, kernel, stride and padding; here
  // the operand is node 3, the last of four Abs nodes, so the refusal names Node 5.
  add({"kernel width 20 at position 5", kImage,
       [](Constants& k) {
         std::vector<onnx_node> nodes = AbsChain(4);
         onnx_node conv = Conv(3, 3, 4, 3, 1, 0);
         conv.kernel_width = 20;
         nodes.push_back(Weighted(conv, k));
         return nodes;
       },
       4, "ERROR: Node 5 (CONV): Invalid kernel width value"});
  // With group equal to the 32 channels, each channel has its own 3 x 3 kernel, hence 32 * 9
  // weights; stride 2 in both directions is accepted.
  add({"depthwise 32 channels stride 2", kWide,
       [](Constants& k) {
         onnx_node conv = Conv(ModelInput(0), 32, 32, 3, 2, 1);
         conv.group = 32;
         conv.weights_number = 32 * 9;
         return One(Weighted(conv, k));
       },
       0, ""});
  // Only the width stride becomes 2 while the height stride stays 1, and unequal strides are
  // refused.
  add({"depthwise stride 1 x 2", kWide,
       [](Constants& k) {
         onnx_node conv = Conv(ModelInput(0), 32, 32, 3, 1, 1);
         conv.group = 32;
         conv.stride_width = 2;
         conv.weights_number = 32 * 9;
         return One(Weighted(conv, k));
       },
       4, "ERROR: Node 1 (CONV): Invalid stride values"});
  // A tile of a convolution step must fit each of the cores' 64 KB banks: a
  // 13-wide kernel over 92 channels takes 20-channel K tiles, so 260 rows of
  // weight columns, 65 per core; 248 channels take 248 lanes, 250 take 256.
  for (const auto& [filters, code, message] :
       {std::tuple{248, 0, ""},
        std::tuple{
            250, 4,
            "ERROR: Node 1 (CONV): Convolution tile does not fit the vector cores' banks"}}) {
    // A 1 x 13 kernel over 92 channels, 2 rows and 20 columns gives 8 output columns; at 248
    // filters the tile fits the banks, while at 250 it spills into 256 lanes and is refused with
    // code 4.
    add({"13-wide kernel from 92 to " + std::to_string(filters) + " channels",
         Inputs({{92, 2, 20}}),
         [filters = filters](Constants& k) {
           onnx_node conv = Conv(ModelInput(0), 92, filters, 13, 1, 0);
           conv.kernel_height = 1;
           conv.weights_number = filters * 92 * 13;
           return One(Weighted(conv, k));
         },
         code, message});
  }
  // A kernel narrower than its stride across but not down: the cluster's
  // XY tiles then hold more positions than the windows bank takes.
  add({"1 x 3 kernel, stride 2 across, 160 channels", Inputs({{160, 130, 1}}),
       [](Constants& k) {
         // A 1-wide, 3-high kernel over a 130 x 1 plane; 16384 floats of 4 bytes are the 64 KB of
         // one bank, the limit the rule text quotes.
         onnx_node conv = Conv(ModelInput(0), 160, 8, 1, 1, 0);
         conv.kernel_height = 3;
         conv.stride_width = 2;
         conv.weights_number = 8 * 160 * 3;
         return One(Weighted(conv, k));
       },
       4, "ERROR: Node 1 (CONV): Convolution tile does not fit the vector cores' banks", false,
       "at most 16384 floats into each bank"});
  // Pool takes kind, operand, kernel and stride; a 4 x 4 window is accepted only when the stride
  // equals it.
  add({"max pooling 4 x 4 stride 4", kImage,
       [](Constants&) { return One(Pool(MAXPOOL, ModelInput(0), 4, 4)); }, 0, ""});
  add({"max pooling 4 x 4 stride 2", kImage,
       [](Constants&) { return One(Pool(MAXPOOL, ModelInput(0), 4, 2)); }, 4,
       "ERROR: Node 1 (MAXPOOL): Invalid kernel or stride size value"});
  // The same 5 x 5 window with stride 1 is accepted for max pooling but refused for average
  // pooling.
  add({"max pooling 5 x 5 stride 1", kImage,
       [](Constants&) { return One(Pool(MAXPOOL, ModelInput(0), 5, 1)); }, 0, ""});
  add({"average pooling 5 x 5 stride 1", kImage,
       [](Constants&) { return One(Pool(AVERAGEPOOL, ModelInput(0), 5, 1)); }, 4,
       "ERROR: Node 1 (AVERAGEPOOL): Invalid kernel or stride size value"});
  // Code 5 is used for kinds the back end does not translate, with the kind's name in brackets
  // when it has one.
  add({"lstm", kImage, [](Constants&) { return One(Node(LSTM, {ModelInput(0)})); }, 5,
       "ERROR: Node 1 (LSTM): Unsupported operation"});
  // A kind with no name leaves the brackets empty.
  add({"kind without a name", kImage, [](Constants&) { return One(Node(SHAPE, {ModelInput(0)})); },
       5, "ERROR: Node 1 (): Unsupported operation"});
  // The reader keeps it and lays it out as its operand, but names it only
  // once a back end translates it.
  add({"element-wise kind no back end translates", kImage,
       [](Constants&) { return One(Node(EXP, {ModelInput(0)})); }, 5,
       "ERROR: Node 1 (): Unsupported operation"});
  // An Upsample node is reported under the name RESIZE, and a scale of 1 is refused.
  add({"upsample names itself RESIZE", kImage,
       [](Constants&) {
         onnx_node upsample = Node(UPSAMPLE, {ModelInput(0)});
         upsample.scale = 1;
         return One(upsample);
       },
       4, "ERROR: Node 1 (RESIZE): Invalid resize scale factor"});
  // With two model inputs, the first node sits at position 2; reading input 1, a 5 x 5 x 5 shape
  // holds 125 values where 192 are read.
  add({"two inputs put the first node at 2", Inputs({{3, 8, 8}, {3, 8, 8}}),
       [](Constants&) {
         onnx_node reshape = Node(RESHAPE, {ModelInput(1)});
         reshape.shape[0] = reshape.shape[1] = reshape.shape[2] = 5;
         return One(reshape);
       },
       4, "ERROR: Node 2 (RESHAPE): Invalid shape values", false,
       "hold the 192 values it reads, and this one gives 5 channels, 5 high, 5 wide"});
  // A 3 x 1 x 1 channel vector broadcasts onto a 3 x 8 x 8 tensor from either side, while a 3 x 8
  // x 1 column in the next cases does not.
  add({"channel vector plus tensor", Inputs({{3, 1, 1}, {3, 8, 8}}),
       [](Constants&) {
         return One(Node(ADD, {ModelInput(0), ModelInput(1)}));
       },
       0, ""});
  add({"tensor plus channel vector", Inputs({{3, 8, 8}, {3, 1, 1}}),
       [](Constants&) {
         return One(Node(ADD, {ModelInput(0), ModelInput(1)}));
       },
       0, ""});
  add({"tensor plus a column", Inputs({{3, 8, 8}, {3, 8, 1}}),
       [](Constants&) {
         return One(Node(ADD, {ModelInput(0), ModelInput(1)}));
       },
       4, "ERROR: Node 2 (ADD): Invalid tensors dimensions", false,
       "they are 3 channels, 8 high, 8 wide and 3 channels, 8 high, 1 wide"});
  // One input of 2 x 8000 x 8000 = 128,000,000 values is refused as a whole with code 4.
  add({"one tensor larger than the window", Inputs({{2, 8000, 8000}}),
       [](Constants&) { return AbsChain(1); }, 4, "Model is too big"});
  // Its tiling counts the positions of an output row; the count must not
  // overflow on the way.
  add({"1 x 1 convolution over 2^31 - 1 columns", Inputs({{1, 1, 2147483647}}),
       [](Constants& k) { return One(Weighted(Conv(ModelInput(0), 1, 1, 1, 1, 0), k)); }, 4,
       "Model is too big"});

  // Constants are counted before they are read.
  add({"convolution weights short", kImage,
       [](Constants& k) {
         // 4 filters x 3 channels x 3 x 3 = 108 weights are made, then the count is lowered to
         // 107, so count and shape disagree.
         onnx_node conv = Weighted(Conv(ModelInput(0), 3, 4, 3, 1, 1), k);
         conv.weights_number -= 1;
         return One(conv);
       },
       4, "ERROR: Node 1 (CONV): Invalid weights size", false,
       "takes 108 weights, and the node has 107"});
  // Without Weighted, the node keeps the weight count Conv gave it but holds no constants.
  add({"convolution weights missing", kImage,
       [](Constants&) { return One(Conv(ModelInput(0), 3, 4, 3, 1, 1)); }, 4,
       "ERROR: Node 1 (CONV): Invalid weights size"});
  add({"convolution bias count", kImage,
       [](Constants& k) {
         // The bias must number one per filter, 4, and this one has 3.
         onnx_node conv = Weighted(Conv(ModelInput(0), 3, 4, 3, 1, 1), k);
         conv.bias = k.Make(3);
         conv.bias_number = 3;
         return One(conv);
       },
       4, "ERROR: Node 1 (CONV): Invalid bias", false,
       "one bias per output channel (4), and the node has 3"});
  add({"batch normalisation arrays missing", kImage,
       [](Constants& k) {
         // Three of the normalisation arrays share one 4-value array, and the fourth is left
         // unset.
         onnx_node conv = Weighted(Conv(ModelInput(0), 3, 4, 3, 1, 1), k);
         conv.bn_number = 4;
         conv.bn_scale = conv.bn_bias = conv.bn_mean = k.Make(4);
         return One(conv);
       },
       4, "ERROR: Node 1 (CONV): Invalid weights size", false, "one of them is missing"});
  add({"prelu slopes of another count", kImage,
       [](Constants& k) {
         // These cases use activation 3 as PReLU; it needs one slope per output channel, 4 here,
         // and gets 3.
         onnx_node conv = Weighted(Conv(ModelInput(0), 3, 4, 3, 1, 1), k);
         conv.activation = 3;
         conv.prelu_slope = k.Make(3);
         conv.prelu_slope_number = 3;
         return One(conv);
       },
       4, "ERROR: Node 1 (CONV): Invalid weights size", false,
       "one per channel (4), and the node has 3"});
  // The dense node declares a 1 x 1 x 192 operand; the producer gives the same 192 values as 3 x 8
  // x 8, and the shape mismatch alone gets it refused.
  add({"dense input other than its producer's", kImage,
       [](Constants& k) { return One(Weighted(Dense(ModelInput(0), 1, 1, 192, 10), k)); }, 4,
       "ERROR: Node 1 (DENSE): Invalid weights size", false,
       "where the layer before it gives 3 channels, 8 high, 8 wide"});
  add({"scale multipliers missing", kImage,
       [](Constants&) {
         // The count promises 3 multipliers, but no constants are attached.
         onnx_node scale = Node(SCALE, {ModelInput(0)});
         scale.weights_number = 3;
         return One(scale);
       },
       4, "ERROR: Node 1 (SCALE): Invalid weights size", false,
       "one multiplier per output channel (3), and the node has none"});
  add({"binary bias count", kImage,
       [](Constants& k) {
         // The weight count is fine, but 2 biases are given for the 3 channels of the operand.
         onnx_node add = Node(ADD, {ModelInput(0)});
         add.weights_number = 1;
         add.weights = k.Make(1);
         add.bias_number = 2;
         add.bias = k.Make(2);
         return One(add);
       },
       4, "ERROR: Node 1 (ADD): Invalid bias", false,
       "one bias per output channel (3), and the node has 2"});

  // Activations a header cannot carry are refused, never dropped.
  add({"prelu folded into pooling", kImage,
       [](Constants& k) {
         onnx_node pool = Pool(MAXPOOL, ModelInput(0), 2, 2);
         pool.activation = 3;
         pool.prelu_slope = k.Make(3);
         pool.prelu_slope_number = 3;
         return One(pool);
       },
       4, "ERROR: Node 1 (MAXPOOL): Invalid relu type"});
  // This scale has no slopes at all; the refusal is about the activation kind rather than a count.
  add({"prelu folded into scale", kImage,
       [](Constants& k) {
         onnx_node scale = Node(SCALE, {ModelInput(0)});
         scale.weights_number = 3;
         scale.weights = k.Make(3);
         scale.activation = 3;
         return One(scale);
       },
       4, "ERROR: Node 1 (SCALE): Invalid relu type"});
  // Activation 1, the plain ReLU, is refused on a sigmoid node.
  add({"relu folded into a sigmoid", kImage,
       [](Constants&) {
         onnx_node sigmoid = Node(SIGMOID, {ModelInput(0)});
         sigmoid.activation = 1;
         return One(sigmoid);
       },
       4, "ERROR: Node 1 (SIGMOID): Invalid relu type"});

  // Sizes that cannot be computed are refused.
  add({"zero input width", Inputs({{3, 8, 0}}), [](Constants&) { return AbsChain(1); }, 4,
       "Invalid input dimensions: input 0 has width 0", false, "declare the input's shape"});
  // With no padding and stride 1, a 3-wide kernel over 2 columns leaves 2 - 3 + 1 = 0 output
  // columns.
  add({"kernel wider than its unpadded input", Inputs({{3, 8, 2}}),
       [](Constants& k) { return One(Weighted(Conv(ModelInput(0), 3, 4, 3, 1, 0), k)); }, 4,
       "ERROR: Node 1 (CONV): Invalid kernel width value", false,
       "none does: input 2, kernel 3, stride 1, padding 0"});
  // A scale of 2^30 on 8 columns would give 2^33, beyond 32 bits.
  add({"upsample beyond 32 bits", kImage,
       [](Constants&) {
         onnx_node upsample = Node(UPSAMPLE, {ModelInput(0)});
         upsample.scale = 1 << 30;
         return One(upsample);
       },
       4, "Model is too big"});
  // A 3 kernel over 8 with padding 2 would give 8 + 4 - 3 + 1 = 10, and the node declares 10 x 10,
  // yet it is refused with Invalid output size.
  add({"pads other than the centred ones", kImage,
       [](Constants& k) {
         onnx_node conv = Weighted(Conv(ModelInput(0), 3, 4, 3, 1, 2), k);
         conv.output_width = conv.output_height = 10;
         return One(conv);
       },
       4, "ERROR: Node 1 (CONV): Invalid output size"});
  // The width doubles from 8 to 16 while the height stays 8, so the two scales differ.
  add({"unequal upsample scales", kImage,
       [](Constants&) {
         onnx_node upsample = Node(UPSAMPLE, {ModelInput(0)});
         upsample.scale = 2;
         upsample.output_width = 16;
         upsample.output_height = 8;
         return One(upsample);
       },
       4, "ERROR: Node 1 (RESIZE): Invalid output size"});

  // Parameters outside what the reader can mean.
  add({"transpose axis below 0", kImage,
       [](Constants&) {
         // The permutation [-1, 0, 1] names an axis below zero.
         onnx_node transpose = Node(TRANSPOSE, {ModelInput(0)});
         transpose.transpose_perm[0] = -1;
         transpose.transpose_perm[1] = 0;
         transpose.transpose_perm[2] = 1;
         return One(transpose);
       },
       4, "ERROR: Node 1 (TRANSPOSE): Invalid transpose values", false,
       "this one gives [-1, 0, 1]"});
  // Copied into the lambda by name: clang 14 cannot capture structured bindings.
  for (auto [start, step] : {std::pair{-10, 1}, std::pair{0, 0}}) {
    // A negative start and a zero step are each refused with the same text.
    add({"slice start " + std::to_string(start) + " step " + std::to_string(step), kImage,
         [start = start, step = step](Constants&) {
           onnx_node slice = Node(SLICE, {ModelInput(0)});
           slice.slice_on_height = 1;
           slice.slice_start_h = start;
           slice.slice_step_h = step;
           slice.slice_out_height = 2;
           return One(slice);
         },
         4, "ERROR: Node 1 (SLICE): Invalid slice value"});
  }
  // An axis of -1 is refused with the input-number text, not an axis text.
  add({"negative concatenation axis", kImage,
       [](Constants&) {
         onnx_node concat = Node(CONCAT, {ModelInput(0), ModelInput(0)});
         concat.axis = -1;
         return One(concat);
       },
       4, "ERROR: Node 1 (CONCAT): Invalid input number"});
  // Channels are joined on axis 0, but operand heights 8 and 4 differ.
  add({"channel concatenation of unequal heights", Inputs({{3, 8, 8}, {3, 4, 8}}),
       [](Constants&) {
         onnx_node concat = Node(CONCAT, {ModelInput(0), ModelInput(1)});
         concat.axis = 0;
         return One(concat);
       },
       4, "ERROR: Node 2 (CONCAT): Input height are not equals", false,
       "a Concat of channels takes tensors alike in the other axes, and operand 0 has 3 "
       "channels, 8 high, 8 wide, operand 1 3 channels, 4 high, 8 wide"});
  // The model header lists 8 inputs and 8 outputs; more are refused, not cut.
  add({"nine model inputs",
       Inputs({{1, 2, 2},
               {1, 2, 2},
               {1, 2, 2},
               {1, 2, 2},
               {1, 2, 2},
               {1, 2, 2},
               {1, 2, 2},
               {1, 2, 2},
               {1, 2, 2}}),
       [](Constants&) {
         // Nine operands, one per model input, one more than the header's eight slots.
         return One(Node(CONCAT,
                         {ModelInput(0), ModelInput(1), ModelInput(2), ModelInput(3), ModelInput(4),
                          ModelInput(5), ModelInput(6), ModelInput(7), ModelInput(8)}));
       },
       4, "Too many model inputs: 9, the model header holds at most 8", false, "the whole model"});
  add({"nine model outputs", kImage,
       [](Constants&) {
         // Each Abs node is flagged as a graph output, giving nine outputs.
         std::vector<onnx_node> nodes;
         for (int i = 0; i < 9; ++i) {
           nodes.push_back(Node(ABS, {ModelInput(0)}));
           nodes.back().is_graph_output = 1;
         }
         return nodes;
       },
       4, "Too many model outputs: 9, the model header holds at most 8"});
  // The only model input is input 0, so ordinal 1 lies past the end.
  add({"model input ordinal past the inputs", kImage,
       [](Constants&) { return One(Node(ABS, {ModelInput(1)})); }, 4,
       "ERROR: Node 1 (ABS): Invalid input value", false,
       "names network input 1, and the model has 1"});
  add({"operand not yet computed", kImage,
       [](Constants&) {
         // Operand 3 is a node index that does not exist before this node; the message reports it
         // one-based as function 4.
         return One(Node(CONCAT, {ModelInput(0), 3}));
       },
       4, "ERROR: Node 1 (CONCAT): Invalid input value", false, "operand 1 is function 4"});
  // Linear mode over an 8 x 8 plane: 32 is a factor of 4 and is refused, while 16 in the next case
  // is a factor of 2 and is accepted.
  add({"linear half-pixel resize by 4", kImage,
       [](Constants&) {
         onnx_node resize = Node(RESIZE, {ModelInput(0)});
         resize.resize_mode = 1;
         resize.resize_height = resize.resize_width = 32;
         return One(resize);
       },
       4, "ERROR: Node 1 (RESIZE): Invalid resize scale factor"});
  add({"linear half-pixel resize by 2", kImage,
       [](Constants&) {
         onnx_node resize = Node(RESIZE, {ModelInput(0)});
         resize.resize_mode = 1;
         resize.resize_height = resize.resize_width = 16;
         return One(resize);
       },
       0, ""});
  // A 5 x 5 stride-5 window with one cell of end padding is refused unless the padding counts
  // toward the average, as the next case shows.
  add({"average pooling 5 x 5 stride 5 padded without counting the padding", kImage,
       [](Constants&) {
         onnx_node pool = Pool(AVERAGEPOOL, ModelInput(0), 5, 5);
         pool.pad_end = 1;
         return One(pool);
       },
       4, "ERROR: Node 1 (AVERAGEPOOL): Invalid kernel or stride size value"});
  add({"the same counting the padding", kImage,
       [](Constants&) {
         onnx_node pool = Pool(AVERAGEPOOL, ModelInput(0), 5, 5);
         pool.pad_end = 1;
         pool.count_include_pad = 1;
         return One(pool);
       },
       0, ""});
  // A row concatenation (axis 1) is refused only in multi-unit mode.
  add({"multi-unit row concatenation", kImage,
       [](Constants&) {
         onnx_node concat = Node(CONCAT, {ModelInput(0), ModelInput(0)});
         concat.axis = 1;
         return One(concat);
       },
       4, "ERROR: Node 1 (CONCAT): Row concatenation is not supported in multi-unit mode", true});
  // A dense layer's channels are split between the units; the kernel kinds
  // and the binary kinds read only their own unit's share.
  add({"multi-unit convolution of a dense result", kImage,
       [](Constants& k) {
         // Dense maps the 8 x 8 x 3 input to 10 values, and the 1 x 1 convolution then reads node
         // 0 with 10 channels.
         return std::vector<onnx_node>{Weighted(Dense(ModelInput(0), 8, 8, 3, 10), k),
                                       Weighted(Conv(0, 10, 4, 1, 1, 0), k)};
       },
       4, "ERROR: Node 2 (CONV): Dense operand is not supported in multi-unit mode", true});
  add({"multi-unit addition of a dense result", kImage,
       [](Constants& k) {
         // Abs may read the dense result, but the Add taking it together with the Abs output is
         // refused at node 3.
         return std::vector<onnx_node>{Weighted(Dense(ModelInput(0), 8, 8, 3, 10), k),
                                       Node(ABS, {0}), Node(ADD, {1, 0})};
       },
       4, "ERROR: Node 3 (ADD): Dense operand is not supported in multi-unit mode", true});
  add({"multi-unit channel concatenation of dense results", kImage,
       [](Constants& k) {
         // Both operands are dense results, of 10 and 6 channels.
         onnx_node concat = Node(CONCAT, {0, 1});
         concat.axis = 0;
         return std::vector<onnx_node>{Weighted(Dense(ModelInput(0), 8, 8, 3, 10), k),
                                       Weighted(Dense(ModelInput(0), 8, 8, 3, 6), k), concat};
       },
       4, "ERROR: Node 3 (CONCAT): Dense operand is not supported in multi-unit mode", true});
  // Multi-unit flatten takes a single row, and the 3 x 8 x 8 input has 8.
  add({"multi-unit flatten of several rows", kImage,
       [](Constants&) { return One(Node(FLATTEN, {ModelInput(0)})); }, 4,
       "ERROR: Node 1 (FLATTEN): Flatten of more than one row is not supported in multi-unit mode",
       true, "takes one row, and this one 8"});
  return cases;
}

// Each case runs once in the mode it names; a default empty rule is always found, since find of an
// empty string returns 0.
TEST(Qb5590ConverterChecks, AcceptsAndRefusesWithWholeMessages) {
  for (const Case& c : Cases()) {
    // A fresh store per case keeps its constants alive while Compile reads them.
    Constants constants;
    const CompileResult result = Compile(c.info, c.nodes(constants), c.multi_unit);
    EXPECT_EQ(result.code, c.code) << c.name << ": " << result.message;
    EXPECT_TRUE(IsRefusal(result.message, c.message)) << c.name;
    EXPECT_NE(result.message.find(c.rule), std::string::npos) << c.name << ": " << result.message;
    if (result.code == 0) {
      const WalkedImage image = WalkImage(result.words);
      // The streamed front() is evaluated only when the expectation fails, that is, when faults is
      // not empty.
      EXPECT_TRUE(image.faults.empty()) << c.name << ": " << image.faults.front();
    }
  }
}

}  // namespace
}  // namespace kova::qb5590_test
