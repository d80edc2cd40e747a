// The QB3340 back end built with the engine emulated on the host, through
// the runtime's exports.

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "compiled_network.h"
#include "kova.h"
#include "kova/qb3340/config_block.h"
#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

class EmulatedEngine : public ::testing::TestWithParam<Case> {};

TEST_P(EmulatedEngine, MatchesNumpyAndTheEmulatorBitForBit) {
  CheckAgainstNumpyAndTheEmulator(GetParam(), KOVA_BOARD_TYPE_QB3340);
}

INSTANTIATE_TEST_SUITE_P(Networks, EmulatedEngine, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Each Process hands out its own frame, whichever of the emulator's banks
// it wrote.
TEST(EmulatedFrames, ProcessAndProcessStreamHandOutTheRightFrame) {
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    SCOPED_TRACE(board_type);
    CheckFrameOrder(board_type);
  }
}

// With the engine on the host there is one board, which shows nothing and
// counts no ticks.
TEST(EmulatedFrames, TheHostIsOneBoard) {
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    std::uint32_t count = 0;
    EXPECT_EQ(KOVA_GetBoardCount(board_type, &count), KOVA_RESULT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(KOVA_Blink(board_type, 0), KOVA_RESULT_OK);
    EXPECT_EQ(KOVA_Blink(board_type, 1), KOVA_RESULT_NO_BOARD);
  }
  const Case& c = CaseNamed("map_and_vector");
  RuntimeBoard board(Compile(c), KOVA_BOARD_TYPE_QB3340);
  double fps = -1;
  board.Run(std::vector<float>(c.in.count() + c.in.channels * c.in.height), false, &fps);
  EXPECT_EQ(fps, 0.0);
}

// A model the emulator cannot build (a convolution record changed after
// the compiler to a stride no packing variant has) fails the load with the
// model loading error.
TEST(EmulatedFrames, AModelTheEngineRefusesFailsTheLoad) {
  RuntimeBoard board(emulator_test::WithConvolutionStride3(Compile(CaseNamed("conv_3x3"))),
                     KOVA_BOARD_TYPE_QB3340);
  EXPECT_EQ(board.initialized(), KOVA_RESULT_MODEL_LOADING_ERROR);
}

// Loads a Config Block on the emulated engine and, when it loads, runs a
// frame whose tensors are sized from the model information, as a caller
// sizes them: a block the checks should have refused shows its fault to
// the sanitizers. Returns whether it loaded.
bool LoadAndRunAFrame(const std::vector<std::uint32_t>& words) {
  // Larger tensors are not worth the sweep's memory; the model still loads.
  constexpr std::uint64_t kMostFloats = std::uint64_t{1} << 22;
  RuntimeBoard board(words, KOVA_BOARD_TYPE_QB3340);
  if (board.initialized() != KOVA_RESULT_OK) return false;
  const KOVA_MODEL_INFO info = board.Info();
  const auto floats = [](const KOVA_TENSOR_SHAPE& shape) {
    return (std::uint64_t{shape.width} + 1) * shape.height * shape.depth;
  };
  std::uint64_t total = floats(info.inputs[0]);
  for (std::uint32_t k = 0; k < info.output_count && k < 8; ++k) total += floats(info.outputs[k]);
  if (info.input_count != 1 || info.output_count > 8 || total > kMostFloats) return true;
  std::vector<float> input(floats(info.inputs[0]), 0.5f);
  const float* inputs[1] = {input.data()};
  std::vector<std::vector<float>> outputs(info.output_count);
  std::vector<float*> output_pointers;
  for (std::uint32_t k = 0; k < info.output_count; ++k) {
    outputs[k].assign(floats(info.outputs[k]), 0.0f);
    output_pointers.push_back(outputs[k].data());
  }
  if (KOVA_Process(board.handle(), 0, inputs) == KOVA_RESULT_OK)
    KOVA_GetOutput(board.handle(), 0, output_pointers.data(), nullptr);
  return true;
}

// The words of a Config Block that say sizes and links: the header's and
// each block record's, but for the result slots and operand links left
// unused (weights are data). Each record's own fields, after the header
// every kind shares, are listed apart too.
struct SizeWords {
  std::vector<std::size_t> all;
  std::vector<std::vector<std::size_t>> record_fields;
};

SizeWords SizeWordsOf(const std::vector<std::uint32_t>& words) {
  using qb3340::S_FuncHeader;
  using qb3340::S_NNHeader;
  const auto& header = *reinterpret_cast<const S_NNHeader*>(words.data());
  SizeWords found;
  for (std::size_t word = 0; word < offsetof(S_NNHeader, result_dims) / 4; ++word)
    found.all.push_back(word);
  for (std::int32_t r = 0; r < header.n_results; ++r) {
    for (std::size_t k = 0; k < 4; ++k)
      found.all.push_back((offsetof(S_NNHeader, result_dims) / 4) + 4 * r + k);
    found.all.push_back((offsetof(S_NNHeader, result_size) / 4) + r);
  }
  std::size_t offset = static_cast<std::size_t>(header.header_size);
  for (std::int32_t block = 0; block < header.n_blocks; ++block) {
    const auto& func = *reinterpret_cast<const S_FuncHeader*>(words.data() + offset);
    const std::size_t fields = offset + sizeof(S_FuncHeader) / 4;
    const std::size_t end = offset + static_cast<std::size_t>(func.header_size);
    for (std::size_t word = offset; word < fields; ++word) {
      const std::size_t link = word - offset - offsetof(S_FuncHeader, inputs) / 4;
      if (link >= std::size(func.inputs) || link <= static_cast<std::size_t>(func.n_inputs))
        found.all.push_back(word);
    }
    auto& own = found.record_fields.emplace_back();
    for (std::size_t word = fields; word < end; ++word) {
      found.all.push_back(word);
      own.push_back(word);
    }
    offset = end + static_cast<std::size_t>(func.weights_size);
  }
  return found;
}

// One compiled network per kind of first block, from the fixtures: each
// word that says a size or a link set to edge values one at a time, and
// each pair of a record's own fields set to the largest int together (the
// products of sizes the engine forms). Every change is refused at load or
// runs a frame inside its buffers.
TEST(CraftedRecords, EveryChangedWordIsRefusedOrRunsInsideItsBuffers) {
  std::map<std::int32_t, std::vector<std::uint32_t>> models;
  for (const Case& c : Cases()) {
    std::string error;
    auto words = emulator_test::CompileOnnxFile(c.onnx(), error);
    if (words.empty()) continue;
    models.emplace(emulator_test::FirstRecord<qb3340::S_FuncHeader>(words).func_type, words);
  }
  ASSERT_GE(models.size(), 8u);
  constexpr std::uint32_t kLargest = 0x7fffffff;
  std::size_t refused = 0, ran = 0;
  const auto load = [&](const std::vector<std::uint32_t>& words) {
    ++(LoadAndRunAFrame(words) ? ran : refused);
  };
  for (const auto& [kind, original] : models) {
    SCOPED_TRACE(::testing::Message() << "first block of kind " << kind);
    const SizeWords size_words = SizeWordsOf(original);
    for (const std::size_t word : size_words.all) {
      for (const std::uint32_t value :
           {0u, kLargest, 0xffffffffu, original[word] + 1, original[word] - 1}) {
        if (value == original[word]) continue;
        SCOPED_TRACE(::testing::Message() << "word " << word << " := " << value);
        auto words = original;
        words[word] = value;
        load(words);
      }
    }
    for (const auto& fields : size_words.record_fields) {
      for (std::size_t a = 0; a < fields.size(); ++a) {
        for (std::size_t b = a + 1; b < fields.size(); ++b) {
          SCOPED_TRACE(::testing::Message()
                       << "words " << fields[a] << " and " << fields[b] << " := " << kLargest);
          auto words = original;
          words[fields[a]] = words[fields[b]] = kLargest;
          load(words);
        }
      }
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(ran, 0u);
}

}  // namespace
}  // namespace kova::qb3340_test
