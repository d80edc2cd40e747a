// Passes over hand-made record lists, without a model behind them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "passes/merge/merge_folds.h"
#include "passes/record_list_passes.h"

namespace {

// Takes sizes as {channels, height, width}; every other field keeps the default template.
onnx_node Record(std::int32_t type, std::array<std::int32_t, 3> input,
                 std::array<std::int32_t, 3> output) {
  onnx_node record;
  record.type = type;
  record.input_channels = input[0], record.input_height = input[1], record.input_width = input[2];
  record.output_channels = output[0], record.output_height = output[1],
  record.output_width = output[2];
  return record;
}

// The counters index the arrays directly, so both records must still have a free slot. Each edge
// is recorded as from's output and as to's input and source.
void Link(std::vector<onnx_node>& records, std::int32_t from, std::int32_t to) {
  records[from].outputs[records[from].outputs_number++] = to;
  records[to].inputs[records[to].inputs_number++] = from;
  records[to].sources[records[to].sources_number++] = from;
}

// Producer (3 x 2 x 2) -> Reshape to 2 x 3 x 2 -> reader.
std::vector<onnx_node> ReshapeBetweenTwoLayers() {
  // 3 x 2 x 2 and 2 x 3 x 2 both hold 12 values, so the reshape changes only the shape.
  std::vector<onnx_node> records = {Record(CONV, {1, 2, 2}, {3, 2, 2}),
                                    Record(RESHAPE, {3, 2, 2}, {2, 3, 2}),
                                    Record(CONV, {2, 3, 2}, {4, 3, 2})};
  Link(records, 0, 1);
  Link(records, 1, 2);
  for (std::size_t p = 0; p < records.size(); ++p) records[p].index = static_cast<std::int32_t>(p);
  // The name is set on the RESHAPE so the checks can see which record carries it after expansion.
  records[1].output_name = "reshaped";
  return records;
}

// A tensor as a board stores it: pixel by pixel, channels innermost.
struct stored_tensor {
  std::int32_t channels, height, width;
  std::vector<int> values;
  int& At(std::int32_t c, std::int32_t h, std::int32_t w) {
    // For a 3 x 2 x 2 tensor, value (c=1, h=1, w=0) sits at (1 * 2 + 0) * 3 + 1 = 7.
    return values[(h * width + w) * channels + c];
  }
};

// What a TRANSPOSE or RESHAPE record does to a stored tensor: a reshape
// keeps the stored order, output axis k of a transpose takes input axis
// transpose_perm[k].
stored_tensor Apply(const onnx_node& record, stored_tensor in) {
  // out starts as a copy of in's values, so a RESHAPE returns them untouched under the new sizes,
  // and a TRANSPOSE overwrites every position.
  stored_tensor out{record.output_channels, record.output_height, record.output_width, in.values};
  if (record.type == RESHAPE) return out;
  for (std::int32_t c = 0; c < out.channels; ++c) {
    for (std::int32_t h = 0; h < out.height; ++h) {
      for (std::int32_t w = 0; w < out.width; ++w) {
        std::int32_t from[3];
        // Output coordinate k goes to slot transpose_perm[k], so from becomes the input
        // coordinate. With perm {1, 0, 2}, out.At(c, h, w) reads in.At(h, c, w).
        from[record.transpose_perm[0]] = c, from[record.transpose_perm[1]] = h,
        from[record.transpose_perm[2]] = w;
        out.At(c, h, w) = in.At(from[0], from[1], from[2]);
      }
    }
  }
  return out;
}

TEST(RecordListPasses, ExpandedReshapeGivesOnnxOrderOfTheValues) {
  std::vector<onnx_node> records = ReshapeBetweenTwoLayers();
  std::vector<std::int32_t> tags = {10, 11, 12};
  // With the last argument false, the one RESHAPE becomes TRANSPOSE, RESHAPE, TRANSPOSE, and the 2
  // records added are returned. The new records get tag -1, and the later tag shifts to position
  // 4.
  ASSERT_EQ(ExpandReshape(records, tags, 1, false), 2);

  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(tags, (std::vector<std::int32_t>{10, 11, -1, -1, 12}));
  const std::int32_t types[] = {CONV, TRANSPOSE, RESHAPE, TRANSPOSE, CONV};
  for (std::int32_t p = 0; p < 5; ++p) {
    EXPECT_EQ(records[p].type, types[p]) << p;
    EXPECT_EQ(records[p].index, p);
  }
  EXPECT_EQ(records[0].outputs[0], 1);
  EXPECT_EQ(records[4].inputs[0], 3);
  EXPECT_EQ(records[4].sources[0], 3);
  // The first new record gets the name "dummy" and the last takes the reshape's name, so whatever
  // read "reshaped" now reads the final transpose.
  EXPECT_STREQ(records[1].output_name, "dummy");
  EXPECT_STREQ(records[3].output_name, "reshaped");

  // ONNX reshapes the channel-major sequence of the values: value k of
  // the 3 x 2 x 2 input is value k of the 2 x 3 x 2 result.
  stored_tensor tensor{3, 2, 2, std::vector<int>(12)};
  // Values are numbered in channel-major order, (c * 2 + h) * 2 + w, from 0 to 11.
  for (std::int32_t c = 0; c < 3; ++c) {
    for (std::int32_t h = 0; h < 2; ++h) {
      for (std::int32_t w = 0; w < 2; ++w) tensor.At(c, h, w) = (c * 2 + h) * 2 + w;
    }
  }
  // Follows the chain from record 1 through each first output until record 4, applying the three
  // new records in order.
  for (std::int32_t p = 1; p != 4; p = records[p].outputs[0]) {
    ASSERT_EQ(records[p].inputs_number, 1);
    tensor = Apply(records[p], tensor);
  }
  // Checks the final sizes 2 x 3 x 2 as one number.
  ASSERT_EQ(tensor.channels * 100 + tensor.height * 10 + tensor.width, 232);
  for (std::int32_t c = 0; c < 2; ++c) {
    for (std::int32_t h = 0; h < 3; ++h) {
      // Value k in channel-major order stays value k. For example, result (1, 0, 1) must hold (1 *
      // 3 + 0) * 2 + 1 = 7, which was input (1, 1, 1).
      for (std::int32_t w = 0; w < 2; ++w) EXPECT_EQ(tensor.At(c, h, w), (c * 3 + h) * 2 + w);
    }
  }
}

TEST(RecordListPasses, ReshapeInStoredOrderOnlyTakesItsShape) {
  std::vector<onnx_node> records = ReshapeBetweenTwoLayers();
  std::vector<std::int32_t> tags = {0, 1, 2};
  const std::vector<onnx_node> before = records;
  // With true the stored order already matches, so no record is added. The RESHAPE only gets a
  // three-value shape, and the reader downstream stays byte-for-byte unchanged.
  ASSERT_EQ(ExpandReshape(records, tags, 1, true), 0);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].shape_number, 3);
  EXPECT_EQ((std::array{records[1].shape[0], records[1].shape[1], records[1].shape[2]}),
            (std::array{2, 3, 2}));
  EXPECT_EQ(std::memcmp(&records[2], &before[2], sizeof(onnx_node)), 0);
}

// The layer at position 0 reads the network input, marked by source ~0, and that source survives
// composition. Tags come out as 0, 1, 2, and each link still joins the same neighbours.
TEST(RecordListPasses, FinalListRenumbersLinksAndKeepsNetworkInputs) {
  std::vector<onnx_node> validated = ReshapeBetweenTwoLayers();
  validated[0].network_inputs_number = validated[0].sources_number = 1;
  validated[0].sources[0] = ~0;
  std::vector<onnx_node> final_records;
  std::vector<std::int32_t> tags;
  ComposeFinalList(validated, final_records, tags);
  EXPECT_EQ(tags, (std::vector<std::int32_t>{0, 1, 2}));
  ASSERT_EQ(final_records.size(), 3u);
  EXPECT_EQ(final_records[0].sources[0], ~0);
  EXPECT_EQ(final_records[2].inputs[0], 1);
  EXPECT_EQ(final_records[1].outputs[0], 2);
}

// A transposed convolution of a 2x2 kernel and stride 2 from 3 channels of
// 5 x 6 (the network input) to 4 channels of 10 x 12, with a bias.
struct deconv_list {
  // 48 values, that is 3 input channels x 4 output channels x a 2 x 2 kernel, each 0.5.
  std::vector<float> weights = std::vector<float>(3 * 4 * 4, 0.5f);
  std::vector<float> bias = {1, 2, 3, 4};
  // Stride 2 doubles 5 x 6 to the 10 x 12 output, which is the size the split expects.
  std::vector<onnx_node> validated = {Record(CONV_TRANSPOSE, {3, 5, 6}, {4, 10, 12})};

  deconv_list() {
    // The record points at this struct's own weight and bias vectors. It is the only layer, fed
    // straight from the network input (source ~0).
    onnx_node& t = validated[0];
    t.kernel_width = t.kernel_height = t.stride_width = t.stride_height = 2;
    t.group = 1;
    t.weights = weights.data();
    t.weights_number = static_cast<std::int32_t>(weights.size());
    t.bias = bias.data();
    t.bias_number = 4;
    t.network_inputs_number = t.sources_number = 1;
    t.sources[0] = ~0;
  }

  // ComposeConvTransposeList fills it with the refused record and the rule text the tests search.
  composition_refusal refusal;

  std::int32_t Compose(const float_buffers& buffers, std::string& message) {
    std::vector<onnx_node> final_records;
    std::vector<std::int32_t> tags;
    // The composed list and tags are discarded; only the status, the message and refusal are
    // checked.
    return ComposeConvTransposeList(validated, final_records, tags, buffers, message, refusal);
  }
};

float* Allocate(std::vector<std::vector<float>>& kept, std::size_t count) {
  // Each buffer stays alive in kept until the test ends, so the pointer handed out stays valid.
  return kept.emplace_back(count).data();
}

TEST(RecordListPasses, TransposedConvolutionSplitsOnlyWhatItsSizesDescribe) {
  std::vector<std::vector<float>> kept;
  const float_buffers buffers = [&](std::size_t count) { return Allocate(kept, count); };
  std::string message;
  // The unchanged list must compose. Each case below changes one field and must fail with the same
  // message, while the refusal's rule names the broken condition with its values.
  ASSERT_EQ(deconv_list().Compose(buffers, message), READER_OK) << message;

  // Sizes of 6 x 5 x 3 into 4 channels.
  const struct {
    const char* what;
    void (*change)(onnx_node&);
    const char* rule;  // the reason the rule gives, with its values
  } cases[] = {
      {"two groups", [](onnx_node& t) { t.group = 2; }, "it has group 2"},
      {"weights of another count", [](onnx_node& t) { t.weights_number -= 1; },
       "weights must hold 3 x 4 x 2 x 2 = 48 values, and they hold 47"},
      {"no weights", [](onnx_node& t) { t.weights = nullptr; }, "and they hold none"},
      {"a bias per column", [](onnx_node& t) { t.bias_number = 6; },
       "it has 6 biases for its 4 output channels"},
      {"batch norm of two channels", [](onnx_node& t) { t.bn_number = 2; },
       "batch normalisation folded into it has 2 values of each array for its 4 output channels"},
      {"two PRelu slopes", [](onnx_node& t) { t.prelu_slope_number = 2; },
       "its PRelu has 2 slopes for its 4 output channels"},
      {"output cropped by padding", [](onnx_node& t) { t.pad_left = 1, t.output_width = 11; },
       "it has padding: 1 left, 0 top, 0 after"},
      {"output grown at its end", [](onnx_node& t) { t.output_height = 11; },
       "its output is 12x11 for an input of 6x5"},
      {"padding before, grown after", [](onnx_node& t) { t.pad_top = 1; },
       "it has padding: 0 left, 1 top, 0 after"},
      {"rows too wide to pair", [](onnx_node& t) { t.input_width = 1 << 30; },
       "must fit 32-bit counts; its input is 1073741824x5x3 into 4 channels"},
  };
  for (const auto& c : cases) {
    // A fresh list per case keeps the changes from piling up.
    deconv_list list;
    c.change(list.validated[0]);
    message.clear();
    EXPECT_EQ(list.Compose(buffers, message), READER_MODEL_ERROR) << c.what;
    EXPECT_EQ(
        message,
        "ERROR: ConvTranspose sizes do not fit a 2x2 kernel of stride 2. decomposeConvTranspose error. ")
        << c.what;
    EXPECT_EQ(list.refusal.record, 0) << c.what;
    EXPECT_NE(list.refusal.rule.find(c.rule), std::string::npos)
        << c.what << ": " << list.refusal.rule;
  }
}

// Other kernels and strides are refused too. Only the 3x3 kernel gets its own message, and every
// rule states what the split needs alongside the layer's own values.
TEST(RecordListPasses, TransposedConvolutionOfAnotherKernelOrStrideNamesThem) {
  std::vector<std::vector<float>> kept;
  const float_buffers buffers = [&](std::size_t count) { return Allocate(kept, count); };
  const struct {
    std::array<std::int32_t, 4> kernel_and_stride;  // kernel width, height, stride width, height
    const char* message;
    const char* rule;
  } cases[] = {
      {{3, 3, 2, 2},
       "ConvTranspose3x3  does not  supported yet.decomposeConvTranspose error. ",
       "it has a kernel 3x3"},
      {{4, 4, 2, 2}, "decomposeConvTranspose error. ", "it has a kernel 4x4"},
      {{2, 2, 1, 1}, "decomposeConvTranspose error. ", "it has stride 1"},
      {{3, 2, 3, 2},
       "decomposeConvTranspose error. ",
       "it has a kernel 3 wide and 2 high at stride 3 along the width and 2 along the height"},
  };
  for (const auto& c : cases) {
    deconv_list list;
    onnx_node& t = list.validated[0];
    t.kernel_width = c.kernel_and_stride[0], t.kernel_height = c.kernel_and_stride[1];
    t.stride_width = c.kernel_and_stride[2], t.stride_height = c.kernel_and_stride[3];
    std::string message;
    EXPECT_EQ(list.Compose(buffers, message), READER_MODEL_ERROR);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(list.refusal.record, 0);
    EXPECT_NE(list.refusal.rule.find("as a 2x2 kernel at stride 2"), std::string::npos)
        << list.refusal.rule;
    EXPECT_NE(list.refusal.rule.find(c.rule), std::string::npos) << list.refusal.rule;
  }
}

// Both halves of the split read the transposed convolution's operand: a
// producer already read by as many layers as a record links cannot take it.
TEST(RecordListPasses, TransposedConvolutionWhoseProducerHasNoLinkLeftIsRefused) {
  std::vector<std::vector<float>> kept;
  const float_buffers buffers = [&](std::size_t count) { return Allocate(kept, count); };
  deconv_list list;
  // The layer now reads a producer instead of the network input. Inserting the producer first
  // moves the layer to position 1.
  list.validated[0].network_inputs_number = list.validated[0].sources_number = 0;
  list.validated[0].index = 1;
  list.validated.insert(list.validated.begin(), Record(CONV, {3, 5, 6}, {3, 5, 6}));
  Link(list.validated, 0, 1);
  std::string message;
  // With a free output slot on the producer, the split composes.
  ASSERT_EQ(list.Compose(buffers, message), READER_OK) << message;

  // Filling every output slot of the producer leaves no room for the extra reader the split adds.
  // The refusal therefore names record 1 as the refused layer.
  list.validated[0].outputs_number = std::ssize(list.validated[0].outputs);
  message.clear();
  EXPECT_EQ(list.Compose(buffers, message), READER_MODEL_ERROR);
  EXPECT_EQ(message,
            "ERROR: Too many input or outputs nodes in graph.decomposeConvTranspose error. ");
  EXPECT_EQ(list.refusal.record, 1);
  EXPECT_NE(list.refusal.rule.find("at most 32 layers: the layer it reads would have 33 readers"),
            std::string::npos)
      << list.refusal.rule;

  // Nor can an operand written after it be linked.
  std::swap(list.validated[0], list.validated[1]);
  list.validated[0].index = 0, list.validated[0].inputs[0] = 1;
  list.validated[1].index = 1, list.validated[1].outputs[0] = 0;
  message.clear();
  EXPECT_EQ(list.Compose(buffers, message), READER_MODEL_ERROR);
  EXPECT_EQ(list.refusal.record, 0);
  EXPECT_NE(list.refusal.rule.find("must come before it in the graph, and it is layer 1"),
            std::string::npos)
      << list.refusal.rule;
}

TEST(RecordListPasses, TransposedConvolutionWithoutMemoryFailsWithItsText) {
  // Allocations succeed until granted buffers exist, then return null. Failing at the first,
  // second or third request all give READER_NO_MEMORY with one text.
  for (const std::size_t granted : {0, 1, 2}) {
    std::vector<std::vector<float>> kept;
    const float_buffers buffers = [&](std::size_t count) {
      return kept.size() < granted ? Allocate(kept, count) : nullptr;
    };
    std::string message;
    deconv_list list;
    EXPECT_EQ(list.Compose(buffers, message), READER_NO_MEMORY) << granted;
    EXPECT_EQ(
        message,
        "ERROR: Memory error while reading the Onnx weights file.decomposeConvTranspose error. ")
        << granted;
    EXPECT_NE(list.refusal.rule.find("no memory left for the weights"), std::string::npos)
        << list.refusal.rule;
  }
}

// A work list merged with every graph question answered plainly: windows
// exact, no constant operands, no fusion chains.
std::int32_t Merge(std::vector<onnx_node>& work, std::string& message) {
  // Static because the callback returns a reference that must outlive each call.
  static const std::string kOp = "Op";
  for (std::size_t p = 0; p < work.size(); ++p) work[p].index = static_cast<std::int32_t>(p);
  // Every record's op name is "Op", the string callback returns empty, the flag is false, the
  // number is -1 and there are no folds. Text passed to the last callback is dropped.
  merge_context context{work,
                        [](std::int32_t) -> const std::string& { return kOp; },
                        [](std::int32_t) { return std::string(); },
                        [](std::int32_t) { return false; },
                        [](std::int32_t) -> std::int64_t { return -1; },
                        [](std::int32_t) { return std::vector<fold>{}; },
                        message,
                        [](std::int32_t, const std::string&) {}};
  return MergeRecords(context);
}

TEST(RecordListPasses, MergeFoldsAPadIntoTheLayerItPads) {
  std::vector<onnx_node> work = {Record(PAD, {3, 4, 4}, {3, 6, 6}),
                                 Record(CONV, {3, 6, 6}, {8, 4, 4})};
  // Padding 1 on each side grows 4 x 4 to 6 x 6, which the 3 x 3 convolution brings back to 4 x 4.
  work[0].pad_left = work[0].pad_top = work[0].pad_end = 1;
  work[1].kernel_width = work[1].kernel_height = 3;
  work[0].keep = work[1].keep = 1;
  Link(work, 0, 1);
  std::string message;
  // The merge drops the PAD (keep 0) and moves its three paddings into the convolution, which now
  // takes the PAD's 4 x 4 input.
  ASSERT_EQ(Merge(work, message), READER_OK);
  EXPECT_EQ(work[0].keep, 0);
  EXPECT_EQ(work[1].pad_left + work[1].pad_top + work[1].pad_end, 3);
  EXPECT_EQ(work[1].input_width, 4);
  EXPECT_EQ(work[1].input_height, 4);
  EXPECT_EQ(message, "");

  // A maximum would take the Pad's zeros for values.
  work = {Record(PAD, {3, 4, 4}, {3, 6, 6}), Record(MAXPOOL, {3, 6, 6}, {3, 4, 4})};
  work[0].pad_left = 1;
  Link(work, 0, 1);
  // The PAD is not merged into the MAXPOOL; the call returns READER_INVALID_ARGUMENT and sets the
  // message.
  EXPECT_EQ(Merge(work, message), READER_INVALID_ARGUMENT);
  EXPECT_EQ(message, "ERROR: Unsupported pad in maxpool layer. ");
}

TEST(RecordListPasses, MergeTurnsAClipOfZeroAndSixIntoAConvolutionsRelu6) {
  // Only a clip to [0, 6] becomes the convolution's RELU6 and drops the CLIP. A clip to [-2, 6]
  // stays its own layer and leaves the activation at 0.
  for (const float low : {0.0f, -2.0f}) {
    std::vector<onnx_node> work = {Record(CONV, {3, 4, 4}, {8, 4, 4}),
                                   Record(CLIP, {8, 4, 4}, {8, 4, 4})};
    work[0].keep = work[1].keep = 1;
    work[1].clip_min = low;
    work[1].clip_max = 6.0f;
    Link(work, 0, 1);
    std::string message;
    ASSERT_EQ(Merge(work, message), READER_OK);
    const bool relu6 = low == 0.0f;
    EXPECT_EQ(work[0].activation, relu6 ? static_cast<std::int32_t>(activation_type::RELU6) : 0)
        << low;
    EXPECT_EQ(work[1].keep, relu6 ? 0 : 1) << low;
  }
}

}  // namespace
