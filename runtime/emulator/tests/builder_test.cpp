// The network builder and runner on Config Blocks made here: header and
// record checks, links, result banks, the scratch pool over many passes,
// dumps, and instances that outlive their model and each other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "compiled_network.h"
#include "kova/qb3340/block_kinds.h"
#include "kova/qb3340/config_block.h"

namespace kova::emulator_test {
namespace {

using namespace qb3340;

// The network header is sizeof(S_NNHeader) / 4 words long, and the records follow it.
constexpr std::size_t kHeaderWords = sizeof(S_NNHeader) / 4;

// A Config Block built record by record; every record is an Abs or Add of
// one plane size unless a test changes it.
class BlockWriter {
 public:
  // Dims are held as channels, height, width, the same order as the tests' Dims{2, 3, 5} literals
  // for a 5 × 3 × 2 input.
  BlockWriter(int width, int height, int channels) : dims_{channels, height, width} {
    words_.resize(kHeaderWords, 0);
    header().head_word0 = 3;
    header().head_word1 = 2;
    header().in_width = width;
    header().in_height = height;
    header().in_channels = channels;
    header().header_size = static_cast<std::int32_t>(kHeaderWords);
  }

  // Appends a record of the given type reading the given layers (none: the
  // network input); returns its word offset.
  std::size_t Add(BlockType type, std::vector<int> inputs, bool is_output = false,
                  int weights_words = 0) {
    const std::size_t offset = words_.size();
    // The resize zero-fills the record and its weights words, so any field a test does not set
    // reads 0.
    words_.resize(offset + RecordWords(type) + weights_words, 0);
    auto& func = *reinterpret_cast<S_FuncHeader*>(words_.data() + offset);
    func.func_type = type;
    // A record's index is its position in the block, which is also the number other records list
    // as an input.
    func.index = static_cast<std::int32_t>(offsets_.size());
    func.n_inputs = static_cast<std::int32_t>(inputs.size());
    std::copy(inputs.begin(), inputs.end(), func.inputs);
    func.header_size = RecordWords(type);
    func.weights_size = weights_words;
    func.is_output = is_output ? 1 : 0;
    // Abs, Add and the plane kinds share width, height and channels at the
    // front of their fields.
    auto* fields = reinterpret_cast<std::int32_t*>(&func + 1);
    fields[0] = dims_.width;
    fields[1] = dims_.height;
    fields[2] = dims_.channels;
    offsets_.push_back(offset);
    // Each result also takes the header's next result_dims and result_size entries, sized as
    // ChannelStride of the dims times the channel count.
    if (is_output) {
      auto& h = header();
      h.result_dims[h.n_results][0] = dims_.width;
      h.result_dims[h.n_results][1] = dims_.height;
      h.result_dims[h.n_results][2] = dims_.channels;
      h.result_size[h.n_results++] =
          static_cast<std::int32_t>(ChannelStride(dims_) * dims_.channels);
    }
    return offset;
  }

  template <typename Record>
  Record& At(int block) {
    return *reinterpret_cast<Record*>(words_.data() + offsets_[block]);
  }

  std::vector<std::uint32_t> Finish() {
    // The counts and total size are written only here, so edits made through At before Finish are
    // kept and the header matches the final length.
    header().n_blocks = static_cast<std::int32_t>(offsets_.size());
    header().total_size = static_cast<std::int32_t>(words_.size());
    return words_;
  }

  S_NNHeader& header() { return *reinterpret_cast<S_NNHeader*>(words_.data()); }
  const Dims& dims() const { return dims_; }
  int blocks() const { return static_cast<int>(offsets_.size()); }

 private:
  Dims dims_;
  std::vector<std::uint32_t> words_;
  std::vector<std::size_t> offsets_;
};

// A forward LSTM over the writer's input (input size its width, batch its
// height, sequence its channels) with hidden size 2 and no peepholes; its
// weights are zeros. Returns its block index.
int AddLstm(BlockWriter& writer, std::vector<int> inputs, bool is_output = false) {
  const Dims& dims = writer.dims();
  const std::int32_t hidden = 2, even_input = dims.width + dims.width % 2;
  // As a worked case, width 4 and height 2 give even_input 4, w_gate = 64 (8 rounded up to 64) and
  // states 4. That makes regions 256 + 256 + 16 + 8 = 536, so the weights get 576 words.
  const std::int32_t w_gate = (even_input * hidden + 63) / 64 * 64, r_gate = 64;
  const std::int32_t states = dims.height * hidden;
  const std::int32_t regions = 4 * w_gate + 4 * r_gate + 8 * hidden + 2 * states;
  writer.Add(kLSTMBlock, std::move(inputs), is_output, (regions + 63) / 64 * 64);
  const int block = writer.blocks() - 1;
  auto& lstm = writer.At<S_LSTMHeader>(block);
  lstm.hidden_size = hidden;
  lstm.direction = 0;
  lstm.directions_number = 1;
  lstm.w_words = 4 * w_gate;
  lstm.r_words = 4 * r_gate;
  lstm.b_words = 8 * hidden;
  // Initial h and c each hold one hidden-size row per batch entry.
  lstm.initial_h_words = lstm.initial_c_words = states;
  return block;
}

std::vector<std::uint32_t> AbsChain(int n) {
  BlockWriter writer(5, 3, 2);
  for (int i = 0; i < n; ++i) {
    // Layer 0 reads the network input, each later layer reads the one before it, and only the last
    // is a result.
    writer.Add(kAbsBlock, i == 0 ? std::vector<int>{} : std::vector<int>{i - 1}, i == n - 1);
  }
  return writer.Finish();
}

std::vector<float> Ramp(const Dims& dims) {
  std::vector<float> values(dims.count());
  // Starting at -10.5 mixes signs: Ramp[0] = -10.5, Ramp[1] = -9.5, Ramp[10] = -0.5 and Ramp[11] =
  // 0.5.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) - 10.5f;
  return values;
}

struct Failure {
  int status, code, func;
};

Failure InitFailure(const std::vector<std::uint32_t>& words) {
  emulator::C_EMU_TZA emulator;
  // Each call builds a fresh emulator with both dump switches off and no folder, so tests reading
  // two fields call it twice.
  EXPECT_FALSE(emulator.Init(words, false, false, ""));
  return {emulator.debug_info.status, emulator.debug_info.code, emulator.debug_info.func};
}

TEST(Builder, LayerCountMustLieBetweenOneAndThreeHundred) {
  auto none = AbsChain(1);
  reinterpret_cast<S_NNHeader*>(none.data())->n_blocks = 0;
  EXPECT_EQ(InitFailure(none).code, 1);
  EXPECT_EQ(InitFailure(none).status, 2);
  // Here 300 records are written but the header claims 301.
  auto too_many = AbsChain(300);
  reinterpret_cast<S_NNHeader*>(too_many.data())->n_blocks = 301;
  EXPECT_EQ(InitFailure(too_many).code, 1);

  const auto chain = AbsChain(300);
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(chain, false, false, ""));
  EXPECT_EQ(emulator.debug_info.n_funcs, 300);
  const Dims dims{2, 3, 5};
  // Three hundred Abs layers still give |x|, since Abs of a non-negative value returns that value.
  const auto result = RunPass(emulator, Ramp(dims), dims, dims);
  ASSERT_EQ(result.size(), dims.count());
  for (std::size_t i = 0; i < result.size(); ++i) EXPECT_EQ(result[i], std::fabs(Ramp(dims)[i]));
}

// Input planes whose size does not fit 64 bits are refused as too large
// for the arena, not wrapped into a small size: 16 planes of 2^60 + 64
// floats would wrap to 1024.
TEST(Builder, InputTooLargeForTheArenaIsRefused) {
  for (const std::int32_t channels : {1, 16}) {
    auto words = AbsChain(1);
    auto& header = *reinterpret_cast<S_NNHeader*>(words.data());
    header.in_width = header.in_height = 1 << 30;
    header.in_channels = channels;
    EXPECT_EQ(InitFailure(words).status, 1) << channels;
  }
}

TEST(Builder, InputPlanesFollowThePlaneLayout) {
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(AbsChain(1), false, false, ""));
  // (round64(6 · 3) + 64) · 2 floats each.
  EXPECT_EQ(emulator.info.slots[1] - emulator.info.slots[0], 256);
}

TEST(Builder, RefusesBadRecordsWithTheirIndex) {
  struct Row {
    const char* what;
    void (*spoil)(BlockWriter&);
    int code, func;
  };
  // Code 5 marks a bad type or a record whose size or weights do not fit the block. Code 8 marks
  // an input that is not an earlier layer, or too many inputs. In each case func is the spoiled
  // record's index.
  const Row rows[] = {
      {"type 3", [](BlockWriter& w) { w.At<S_FuncHeader>(2).func_type = 3; }, 5, 2},
      {"type 20", [](BlockWriter& w) { w.At<S_FuncHeader>(1).func_type = 20; }, 5, 1},
      {"own index", [](BlockWriter& w) { w.At<S_FuncHeader>(1).inputs[0] = 1; }, 8, 1},
      {"later index", [](BlockWriter& w) { w.At<S_FuncHeader>(1).inputs[0] = 3; }, 8, 1},
      {"negative index", [](BlockWriter& w) { w.At<S_FuncHeader>(2).inputs[0] = -1; }, 8, 2},
      {"too many inputs", [](BlockWriter& w) { w.At<S_FuncHeader>(2).n_inputs = 33; }, 8, 2},
      {"weights past the end", [](BlockWriter& w) { w.At<S_FuncHeader>(1).weights_size = 1 << 20; },
       5, 1},
      {"record shorter than its kind",
       [](BlockWriter& w) { w.At<S_FuncHeader>(1).header_size = 38; }, 5, 1},
      {"huge record", [](BlockWriter& w) { w.At<S_FuncHeader>(3).header_size = 0x7fffffff; }, 5, 3},
  };
  for (const Row& row : rows) {
    BlockWriter writer(5, 3, 2);
    // Each row spoils a fresh four-layer Abs chain whose layer 3 is the result, so only one record
    // differs from a valid block.
    for (int i = 0; i < 4; ++i)
      writer.Add(kAbsBlock, i == 0 ? std::vector<int>{} : std::vector<int>{i - 1}, i == 3);
    row.spoil(writer);
    const Failure failure = InitFailure(writer.Finish());
    EXPECT_EQ(failure.status, 2) << row.what;
    EXPECT_EQ(failure.code, row.code) << row.what;
    EXPECT_EQ(failure.func, row.func) << row.what;
  }
}

TEST(Builder, RefusesMoreThanFiveResultsAndTenSources) {
  BlockWriter outputs(5, 3, 2);
  // Six Abs layers read the input, and only five go through Add as results, so the header lists
  // five.
  for (int i = 0; i < 6; ++i) outputs.Add(kAbsBlock, {}, i < 5);
  // The sixth is flagged afterwards, outside the header's result list, and is refused as layer 5
  // with code 8.
  outputs.At<S_FuncHeader>(5).is_output = 1;
  const auto words = outputs.Finish();
  EXPECT_EQ(InitFailure(words).code, 8);
  EXPECT_EQ(InitFailure(words).func, 5);

  // A virtual Concat of eleven layers holds eleven sources.
  BlockWriter sources(5, 3, 1);
  std::vector<int> all;
  for (int i = 0; i < 11; ++i) {
    sources.Add(kAbsBlock, {});
    all.push_back(i);
  }
  sources.Add(kConcatBlock, all);
  sources.Add(kAbsBlock, {11}, true);
  const Failure failure = InitFailure(sources.Finish());
  EXPECT_EQ(failure.code, 8);
  EXPECT_EQ(failure.func, 11);
}

TEST(Builder, RefusesReadingAKindThatProducesNothing) {
  BlockWriter writer(5, 3, 2);
  writer.Add(kReshapeBlock, {});
  writer.At<S_ReshapeHeader>(0).n_filters = 2;
  writer.Add(kAbsBlock, {0}, true);
  emulator::C_EMU_TZA emulator;
  EXPECT_FALSE(emulator.Init(writer.Finish(), false, false, ""));
  // The refusal names the Reshape (func 0), the layer that is read, not its reader.
  EXPECT_EQ(emulator.debug_info.code, 6);
  EXPECT_EQ(emulator.debug_info.func, 0);
  EXPECT_EQ(emulator.debug_info.reason, 9);
}

// LSTM layers take the source of a Transpose in front of them as it is;
// any other reader, or the Transpose as a result, is refused like a reader
// of the other kinds that produce nothing.
TEST(Builder, ATransposeFeedsOnlyLstmLayers) {
  struct Row {
    const char* what;
    bool also_read_by_abs, is_result, accepted;
  };
  const Row rows[] = {
      {"read by an LSTM", false, false, true},
      {"also read by Abs", true, false, false},
      {"a result", false, true, false},
  };
  for (const Row& row : rows) {
    BlockWriter writer(4, 2, 3);  // input size 4, batch 2, sequence 3
    writer.Add(kTransposeBlock, {}, row.is_result);
    writer.At<S_TransposeHeader>(0).n_filters = 3;
    AddLstm(writer, {0});
    // Here the Abs reads the Transpose directly, as a second reader.
    if (row.also_read_by_abs) writer.Add(kAbsBlock, {0});
    emulator::C_EMU_TZA emulator;
    EXPECT_EQ(emulator.Init(writer.Finish(), false, false, ""), row.accepted) << row.what;
    // The accepted network has no result, and the pass runs with every info slot null.
    if (row.accepted) {
      emulator::S_TZInfo info{};
      EXPECT_TRUE(emulator.Operate(ToPlanes(Ramp(writer.dims()), writer.dims()), info)) << row.what;
      continue;
    }
    // Each refusal names the Transpose, layer 0.
    EXPECT_EQ(emulator.debug_info.code, 6) << row.what;
    EXPECT_EQ(emulator.debug_info.func, 0) << row.what;
    EXPECT_EQ(emulator.debug_info.reason, 9) << row.what;
  }
}

// An LSTM record whose regions cannot hold what its geometry reads is
// refused at set-up rather than read past its weights.
TEST(Builder, RefusesLstmRecordsTheirWeightsDoNotHold) {
  struct Row {
    const char* what;
    void (*spoil)(S_LSTMHeader&);
  };
  // Against the sizes as built (W and R gates of 64 words each, B 16, states 4): a W of 8 words
  // gives each gate 2 of the 8 its rows need. A B of 8 holds only the input half of 16. A
  // seq_length of 3 exceeds the 2 channels.
  const Row rows[] = {
      {"as built", [](S_LSTMHeader&) {}},
      {"direction 3", [](S_LSTMHeader& h) { h.direction = 3; }},
      {"two directions counted for one", [](S_LSTMHeader& h) { h.directions_number = 2; }},
      {"W not four gate blocks", [](S_LSTMHeader& h) { h.w_words -= 1; }},
      {"W blocks shorter than their rows", [](S_LSTMHeader& h) { h.w_words = 4 * 2; }},
      {"R blocks shorter than their rows", [](S_LSTMHeader& h) { h.r_words = 4 * 2; }},
      {"B without its recurrent half", [](S_LSTMHeader& h) { h.b_words = 4 * 2; }},
      {"negative B", [](S_LSTMHeader& h) { h.b_words = -16; }},
      {"initial_c shorter than the batch", [](S_LSTMHeader& h) { h.initial_c_words = 1; }},
      {"peepholes shorter than three rows", [](S_LSTMHeader& h) { h.p_words = 2; }},
      {"regions past the weights", [](S_LSTMHeader& h) { h.p_words = 1 << 20; }},
      {"sequence longer than the input", [](S_LSTMHeader& h) { h.seq_length = 3; }},
  };
  for (const Row& row : rows) {
    // Input size 3 rounds up to 4, so AddLstm sizes W as for width 4, with two batch entries and a
    // sequence of two.
    BlockWriter writer(3, 2, 2);
    const int lstm = AddLstm(writer, {});
    // This Abs over the network input is the only result, so the LSTM record is the only one a row
    // changes.
    writer.Add(kAbsBlock, {}, true);
    row.spoil(writer.At<S_LSTMHeader>(lstm));
    emulator::C_EMU_TZA emulator;
    // Only the first row, whose spoil changes nothing, is accepted; captureless lambdas are told
    // apart by their function pointers.
    const bool accepted = row.spoil == rows[0].spoil;
    EXPECT_EQ(emulator.Init(writer.Finish(), false, false, ""), accepted) << row.what;
    if (accepted) continue;
    EXPECT_EQ(emulator.debug_info.code, 6) << row.what;
    EXPECT_EQ(emulator.debug_info.func, lstm) << row.what;
    EXPECT_EQ(emulator.debug_info.reason, 9) << row.what;
  }
}

// An LSTM result is three: its sequence and its two final states.
TEST(Builder, AnLstmResultCountsThree) {
  // Two Abs results plus the LSTM's three make five, the limit. Three Abs results make six, and
  // the LSTM is the layer refused.
  for (const int abs_results : {2, 3}) {
    BlockWriter writer(4, 2, 3);
    for (int i = 0; i < abs_results; ++i) writer.Add(kAbsBlock, {}, true);
    const int lstm = AddLstm(writer, {}, true);
    const auto words = writer.Finish();
    if (abs_results == 2) {
      emulator::C_EMU_TZA emulator;
      EXPECT_TRUE(emulator.Init(words, false, false, ""));
      continue;
    }
    EXPECT_EQ(InitFailure(words).code, 8);
    EXPECT_EQ(InitFailure(words).func, lstm);
  }
}

TEST(Builder, RefusesAReaderLargerThanItsSource) {
  BlockWriter writer(5, 3, 2);
  writer.Add(kAbsBlock, {});
  writer.Add(kAbsBlock, {0}, true);
  // Source layer 0 has planes of 3 rows, so a reader of 300-row planes is larger than what it
  // reads.
  writer.At<S_SigmoidHeader>(1).height = 300;  // reads planes of 300 rows
  const Failure failure = InitFailure(writer.Finish());
  EXPECT_EQ(failure.code, 8);
  EXPECT_EQ(failure.func, 1);
}

// Records whose sizes the kinds' arithmetic cannot hold, or whose
// geometry no step runs, are refused when the network is built rather than
// computed with every frame: a convolution with a negative, mismatched or
// unpacked stride, a plane of 2^31 - 1 columns or tile rows too wide to
// count in 32 bits, poolings and a row concatenation beyond what 32 bits
// count, and an average pooling padded by more than its border correction
// knows. Compiled records are changed after the compiler, which refuses
// them itself, so the emulator's own checks answer.
TEST(Builder, RefusesSizesItsArithmeticCannotHold) {
  // KOVA_EMULATOR_MODELS_DIR is a macro naming the folder of model files the test compiles.
  const std::string models = KOVA_EMULATOR_MODELS_DIR;
  std::string error;
  const auto convolution = CompileOnnxFile(models + "/conv_3x3.onnx", error);
  ASSERT_FALSE(convolution.empty()) << error;
  auto average = CompileOnnxFile(models + "/avgpool_k3x3_s1_p1111_c0_2x6x7.onnx", error);
  ASSERT_FALSE(average.empty()) << error;
  // The first record must be the average pooling, because the pad edit below goes to the first
  // record.
  ASSERT_EQ(FirstRecord<S_FuncHeader>(average).func_type, kAvgPoolingBlock);
  // Each lambda edits a copy of the compiled words, so every row starts from the accepted record.
  const auto conv_with = [&](auto change) {
    auto words = convolution;
    change(FirstRecord<S_ConvolutionHeader>(words).conv);
    return words;
  };
  const auto average_padded_by_2 = [&] {
    auto words = average;
    FirstRecord<S_AvgPoolingHeader>(words).pad = 2;
    return words;
  };
  // The row arithmetic of a convolution record is done in 64 bits: rows of
  // 2^30 columns are refused, not overflowed on the way.
  const auto rows_too_wide_to_count = [] {
    // Two rows of 2^30 columns make 2^31 values in one tile, one more than a signed 32-bit count
    // holds.
    BlockWriter writer(4, 2, 1);
    writer.Add(kConvolutionBlock, {}, true, 64);
    auto& c = writer.At<S_ConvolutionHeader>(0).conv;
    c.width = c.out_width = c.even_out_width = 1 << 30;
    c.height = c.out_height = 2;
    c.kernel_size = c.kernel_width = c.kernel_height = c.kernel_area = 1;
    c.stride = c.stride_w = c.stride_h = 1;
    c.n_filters = c.n_in_channels = c.group_channels = c.channel_groups = 1;
    c.filters_aligned = 8;
    c.group_rows = 2;
    c.group_words = 16;
    c.tile_rows = 2;  // a tile of two such rows
    return writer.Finish();
  };
  // block_with writes one result record of the given type over an 8 × 8 × 2 input and lets a
  // lambda edit its fields.
  const auto block_with = [](BlockType type, auto change) {
    BlockWriter writer(8, 8, 2);
    writer.Add(type, {}, true);
    change(writer.At<S_FuncHeader>(0));
    return writer.Finish();
  };
  const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> rows = {
      {"negative stride",
       conv_with([](ConvolutionFields& c) { c.stride = c.stride_w = c.stride_h = -1; })},
      {"stride 2 on this geometry",
       conv_with([](ConvolutionFields& c) { c.stride = c.stride_w = c.stride_h = 2; })},
      {"stride 3, which no packing variant runs", WithConvolutionStride3(convolution)},
      {"2^31 - 1 columns",
       conv_with([](ConvolutionFields& c) { c.width = c.out_width = c.even_width = 0x7fffffff; })},
      {"tile rows past 32 bits", conv_with([](ConvolutionFields& c) { c.tile_rows = 0x40000000; })},
      {"a tile of two rows of 2^30 columns", rows_too_wide_to_count()},
      {"pad beyond the kernel",
       conv_with([](ConvolutionFields& c) { c.pad = c.pad_w = c.pad_h = 0x40000000; })},
      {"max pooling of 2^31 - 1 columns", block_with(kMaxPoolingBlock,
                                                     [](S_FuncHeader& f) {
                                                       auto& h =
                                                           reinterpret_cast<S_MaxPoolingHeader&>(f);
                                                       // Comma expressions chain the assignments. The
                                                       // output width matches kernel 2 and stride 2: (2^31
                                                       // − 1 − 2) / 2 + 1 = 2^30 − 1.
                                                       h.width = 0x7fffffff,
                                                       h.out_width = h.even_out_width = 0x3fffffff,
                                                       h.out_height = 4;
                                                       h.kernel_size = h.kernel_w = h.kernel_h = 2,
                                                       h.stride = h.stride_w = h.stride_h = 2;
                                                     })},
      {"average pooling padded by 2^30", block_with(kAvgPoolingBlock,
                                                    [](S_FuncHeader& f) {
                                                      auto& h =
                                                          reinterpret_cast<S_AvgPoolingHeader&>(f);
                                                      h.out_width = h.even_out_width =
                                                          h.out_height = 8,
                                                      h.kernel_size = 3, h.stride = 1;
                                                      h.pad = 0x40000000, h.count_include_pad = 1;
                                                    })},
      {"average pooling padded by 2, the padding not counted", average_padded_by_2()},
      {"rows of 2^30 columns joined", block_with(kConcatBlock,
                                                 [](S_FuncHeader& f) {
                                                   auto& h = reinterpret_cast<S_ConcatHeader&>(f);
                                                   // Converted to int32, 0x80000000u is -2^31, the bit
                                                   // pattern of the 2 · 2^30 joined columns.
                                                   h.axis = 2, h.width = 0x40000000,
                                                   h.out_width = h.even_out_width =
                                                       static_cast<std::int32_t>(0x80000000u);
                                                   h.out_height = 8,
                                                   h.n_in_channels = h.n_filters = 2;
                                                 })},
      {"a dense vector of 2^31 - 1 cubed values", block_with(kDenseBlock,
                                                           [](S_FuncHeader& f) {
                                                             auto& h =
                                                                 reinterpret_cast<S_DenseHeader&>(
                                                                     f);
                                                             // (2^31 − 1)^3 is close to 2^93 values, beyond even
                                                             // a 64-bit count.
                                                             h.width = h.height =
                                                                 h.n_in_channels = 0x7fffffff;
                                                             h.n_filters = 1;
                                                             h.chunks.row_words = 0x7fffffff;
                                                           })},
  };
  for (const auto& [what, words] : rows) {
    emulator::C_EMU_TZA emulator;
    EXPECT_FALSE(emulator.Init(words, false, false, "")) << what;
    EXPECT_EQ(emulator.debug_info.status, 2) << what;
    EXPECT_EQ(emulator.debug_info.code, 6) << what;
    EXPECT_EQ(emulator.debug_info.func, 0) << what;
    EXPECT_EQ(emulator.debug_info.reason, 9) << what;
  }
}

// The tiling words of a convolution record must be the ones the tiling rule
// gives its geometry and group size: each word one more than the compiler
// wrote is refused, not run with tiles, tables or strides the engine would
// read otherwise.
TEST(Builder, RefusesTilingWordsTheRuleDoesNotGive) {
  std::string error;
  const auto convolution =
      CompileOnnxFile(std::string(KOVA_EMULATOR_MODELS_DIR) + "/conv_3x3.onnx", error);
  ASSERT_FALSE(convolution.empty()) << error;
  {
    // The unchanged record must be accepted, so each refusal below comes from the one word raised.
    emulator::C_EMU_TZA emulator;
    ASSERT_TRUE(emulator.Init(convolution, false, false, ""));
  }
// This pairs each field's name, used in the failure message, with a pointer to that member.
#define KOVA_TILING_WORD(field) \
  std::pair { #field, &ConvolutionFields::field }
  const std::pair<const char*, std::int32_t ConvolutionFields::*> words[] = {
      KOVA_TILING_WORD(kernel_area),
      KOVA_TILING_WORD(group_channels),
      KOVA_TILING_WORD(channel_groups),
      KOVA_TILING_WORD(rest_channels),
      KOVA_TILING_WORD(group_rows),
      KOVA_TILING_WORD(filters_per_row),
      KOVA_TILING_WORD(filters_aligned),
      KOVA_TILING_WORD(group_words),
      KOVA_TILING_WORD(group_words_aligned),
      KOVA_TILING_WORD(even_out_width),
      KOVA_TILING_WORD(tile_rows),
      KOVA_TILING_WORD(tile_pixels),
      KOVA_TILING_WORD(full_tiles),
      KOVA_TILING_WORD(rest_pixels),
      KOVA_TILING_WORD(rest_rows),
      KOVA_TILING_WORD(output_tile_words),
      KOVA_TILING_WORD(output_tile_words_aligned),
      KOVA_TILING_WORD(output_plane_words),
      KOVA_TILING_WORD(even_width),
      KOVA_TILING_WORD(input_plane_words),
      KOVA_TILING_WORD(input_tile_rows),
      KOVA_TILING_WORD(input_rest_rows),
      KOVA_TILING_WORD(input_tile_words),
      KOVA_TILING_WORD(input_rest_words),
      KOVA_TILING_WORD(input_tile_step),
      KOVA_TILING_WORD(input_tile_advance),
  };
#undef KOVA_TILING_WORD
  for (const auto& [name, word] : words) {
    auto changed = convolution;
    // Each word is raised on its own copy, so exactly one word differs from the accepted record.
    ++(FirstRecord<S_ConvolutionHeader>(changed).conv.*word);
    emulator::C_EMU_TZA emulator;
    EXPECT_FALSE(emulator.Init(changed, false, false, "")) << name;
    EXPECT_EQ(emulator.debug_info.code, 6) << name;
    EXPECT_EQ(emulator.debug_info.reason, 9) << name;
  }
}

TEST(Runner, PassesAlternateResultBanksAndKeepNoModelPointer) {
  auto words = std::make_unique<std::vector<std::uint32_t>>(AbsChain(2));
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(*words, false, false, ""));
  // Overwriting and then freeing the words after Init checks that passes read nothing from them.
  std::fill(words->begin(), words->end(), 0xdeadbeef);  // the caller's copy is gone
  words.reset();
  const Dims dims{2, 3, 5};
  const auto planes = ToPlanes(Ramp(dims), dims);
  // Each bank holds 256 floats, enough for two channels of 128 floats each.
  std::vector<float> bank0(256, 0.0f), bank1(256, 0.0f);
  emulator::S_TZInfo info{};
  info.slots[emulator::kResultSlotsBank0] = bank0.data();
  info.slots[emulator::kResultSlotsBank1] = bank1.data();
  ASSERT_TRUE(emulator.Operate(planes, info));
  // The first pass writes |Ramp[0]| = 10.5 to bank 0 while bank 1 stays zero; the second pass
  // writes bank 1.
  EXPECT_EQ(FromPlanes(bank0.data(), dims)[0], 10.5f);
  EXPECT_EQ(FromPlanes(bank1.data(), dims)[0], 0.0f);
  ASSERT_TRUE(emulator.Operate(planes, info));
  EXPECT_EQ(FromPlanes(bank1.data(), dims)[0], 10.5f);
  // After two passes result_bank() names bank 0 again.
  EXPECT_EQ(emulator.result_bank(), 0u);
  // A short input is refused rather than read past.
  EXPECT_FALSE(emulator.Operate(std::span<const float>(planes).first(255), info));
}

TEST(Runner, ManyPassesDoNotDrainTheScratchPool) {
  // Layer 0 is read by nobody and is no result: its block must still go back.
  BlockWriter writer(64, 64, 4);
  // The loop runs 300 passes over 64 × 64 × 4 planes, and any pass that returns an empty result
  // fails at that pass number.
  writer.Add(kAbsBlock, {});
  writer.Add(kSigmoidBlock, {});
  writer.Add(kAbsBlock, {1}, true);
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(writer.Finish(), false, false, ""));
  const auto input = Ramp(writer.dims());
  for (int pass = 0; pass < 300; ++pass) {
    ASSERT_FALSE(RunPass(emulator, input, writer.dims(), writer.dims()).empty()) << pass;
  }
}

TEST(Runner, LstmStateBlocksGoBackEveryPass) {
  // The LSTM is no result and nobody reads it: its sequence and both state
  // blocks come from the pool on every pass.
  BlockWriter writer(4, 2, 3);
  // The LSTM reads the network input directly, and the Abs is the only result.
  AddLstm(writer, {});
  writer.Add(kAbsBlock, {}, true);
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(writer.Finish(), false, false, ""));
  const auto input = Ramp(writer.dims());
  for (int pass = 0; pass < 300; ++pass) {
    ASSERT_FALSE(RunPass(emulator, input, writer.dims(), writer.dims()).empty()) << pass;
  }
}

TEST(Runner, InstancesKeepTheirOwnEngineMemory) {
  emulator::C_EMU_TZA first, second;
  ASSERT_TRUE(first.Init(AbsChain(1), false, false, ""));
  BlockWriter writer(5, 3, 2);
  writer.Add(kSigmoidBlock, {}, true);
  ASSERT_TRUE(second.Init(writer.Finish(), false, false, ""));
  const Dims dims{2, 3, 5};
  // Ramp[1] = -9.5, so Abs gives 9.5. Repeating the run after second's pass checks that first's
  // result is unchanged.
  EXPECT_EQ(RunPass(first, Ramp(dims), dims, dims)[1], 9.5f);
  // Ramp[10] = -0.5, and sigmoid(-0.5) = 1 / (1 + e^0.5).
  EXPECT_NEAR(RunPass(second, Ramp(dims), dims, dims)[10], 1 / (1 + std::exp(0.5)), 1e-6);
  EXPECT_EQ(RunPass(first, Ramp(dims), dims, dims)[1], 9.5f);
}

TEST(Runner, InitTwiceKeepsOnlyTheSecondNetwork) {
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(AbsChain(1), false, false, ""));
  BlockWriter writer(5, 3, 2);
  writer.Add(kSigmoidBlock, {}, true);
  ASSERT_TRUE(emulator.Init(writer.Finish(), false, false, ""));
  const Dims dims{2, 3, 5};
  // A Sigmoid value at index 10 shows that the second network, not the Abs chain, runs.
  EXPECT_NEAR(RunPass(emulator, Ramp(dims), dims, dims)[10], 1 / (1 + std::exp(0.5)), 1e-6);
}

class Dumps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the test run's random seed and the test name, and the folder is
    // emptied before and after each test.
    dir_ = std::filesystem::temp_directory_path() /
           ("kova_emulator_dumps_" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Add of the input with itself, then Abs as the result.
  static std::vector<std::uint32_t> Network() {
    BlockWriter writer(5, 3, 2);
    writer.Add(kAddBlock, {});
    // Index 7 is the number the dump file names carry as id7.
    writer.At<S_AddHeader>(0).func.index = 7;
    writer.Add(kAbsBlock, {0}, true);
    return writer.Finish();
  }
  std::filesystem::path dir_;
};

TEST_F(Dumps, FirstLayerInputIsWrittenEveryPassWithSwitchesOff) {
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(Network(), false, false, dir_.string()));
  const Dims dims{2, 3, 5};
  ASSERT_FALSE(RunPass(emulator, Ramp(dims), dims, dims).empty());
  // The file name joins the layer index, kind, width, height and channels.
  const auto file = dir_ / "input_id7_add_w5_h3_c2.bin";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(ReadValues<float>(file.string()), Ramp(dims));
  // With both switches off, only the first layer's input is written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  // Deleting the file and running again shows it is written on every pass, not just once.
  std::filesystem::remove(file);
  ASSERT_FALSE(RunPass(emulator, Ramp(dims), dims, dims).empty());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(Dumps, OutputDumpsHoldTheRowsWithoutPadding) {
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(Network(), true, true, dir_.string()));
  const Dims dims{2, 3, 5};
  ASSERT_FALSE(RunPass(emulator, Ramp(dims), dims, dims).empty());
  const auto values = ReadValues<float>((dir_ / "out_id7_add_w5_h3_c2.bin").string());
  // The dump holds 30 values, 5 per row with no padding column, where planes keep even rows of 6.
  ASSERT_EQ(values.size(), dims.count());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], 2 * Ramp(dims)[i]);
  // The text dump holds the same values in the same order, read here one by one with >>.
  std::ifstream text(dir_ / "out_id7_add_w5_h3_c2.txt");
  float value = 0;
  std::size_t lines = 0;
  while (text >> value) EXPECT_EQ(value, values[lines++]);
  EXPECT_EQ(lines, values.size());
}

TEST_F(Dumps, AMissingFolderWritesNothingAndThePassRuns) {
  emulator::C_EMU_TZA emulator;
  // The dump folder named here does not exist.
  ASSERT_TRUE(emulator.Init(Network(), true, true, (dir_ / "missing").string()));
  const Dims dims{2, 3, 5};
  EXPECT_FALSE(RunPass(emulator, Ramp(dims), dims, dims).empty());
  // The pass leaves the missing folder uncreated.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace kova::emulator_test
