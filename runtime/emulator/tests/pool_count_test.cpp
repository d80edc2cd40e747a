// The compiler's count of the engine's scratch pool against what the
// emulator really takes from it running the compiled network: a count below
// the real one lets a network near the memory limit compile and then fail to
// load.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "block_nodes.h"
#include "kova/emulator/blob_alloc.h"
#include "kova/emulator/emu_tza.h"
#include "kova/qb3340/engine_memory.h"
#include "kova/saturating.h"
#include "qb3340/first_fit_pool.h"

namespace kova::qb3340_test {
namespace {

constexpr std::int32_t kWidth = 6, kHeight = 4, kChannels = 2;

onnx_node Node(layer_type type, std::int32_t index, std::vector<std::int32_t> inputs) {
  return PlaneNode(type, index, std::move(inputs), kWidth, kHeight, kChannels);
}

// The readers' lists as the model reader builds them: one entry per link.
std::vector<onnx_node> Linked(std::vector<onnx_node> nodes) {
  for (const onnx_node& reader : nodes) {
    for (std::int32_t k = 0; k < reader.inputs_number; ++k) {
      onnx_node& producer = nodes[static_cast<std::size_t>(reader.inputs[k])];
      producer.outputs[producer.outputs_number++] = reader.index;
    }
  }
  return nodes;
}

onnx_node Result(onnx_node node) {
  node.is_graph_output = 1;
  return node;
}

struct PoolCase {
  const char* name;
  std::function<std::vector<onnx_node>()> nodes;
};

void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

const PoolCase kPoolCases[] = {
    // Each output larger than all before it: a block finds no hole it fits
    // and lies above the freed ones, higher than the sum of the outputs live
    // at once.
    {"growing_outputs_leave_holes",
     [] {
       const auto upsample = [](std::int32_t index, std::int32_t scale) {
         onnx_node node = Node(UPSAMPLE, index, {index - 1});
         node.scale = 2;
         node.input_width *= scale / 2;
         node.input_height *= scale / 2;
         node.output_width *= scale;
         node.output_height *= scale;
         return node;
       };
       const auto wide = [](std::int32_t index) {
         return PlaneNode(ABS, index, {index - 1}, 4 * kWidth, 4 * kHeight, kChannels);
       };
       return Linked({Node(ABS, 0, {}), upsample(1, 2), upsample(2, 4), wide(3), wide(4)});
     }},
    {"chain",
     [] {
       return Linked({Node(ABS, 0, {}), Node(ABS, 1, {0}), Node(ABS, 2, {1})});
     }},
    // Read by two blocks and listed with one reader (as the model reader
    // once listed a producer whose ReLU it folded): the output goes back
    // once, after the second link is read.
    {"branches_listed_once",
     [] {
       std::vector<onnx_node> nodes =
           Linked({Node(ABS, 0, {}), Node(ABS, 1, {0}), Node(ABS, 2, {0}), Node(ADD, 3, {1, 2})});
       nodes[0].outputs_number = 1;
       return nodes;
     }},
    {"three_branches_two_results",
     [] {
       return Linked({Node(ABS, 0, {}), Result(Node(ABS, 1, {0})), Node(SIGMOID, 2, {0}),
                      Result(Node(ABS, 3, {0})), Node(ABS, 4, {2})});
     }},
    {"one_block_read_twice",
     [] {
       return Linked(
           {Node(ABS, 0, {}), Node(ABS, 1, {0}), Node(ADD, 2, {1, 1}), Node(ABS, 3, {2})});
     }},
    // A channel Concat's readers read its sources, which stay taken until
    // the last of them has run.
    {"channel_concat",
     [] {
       std::vector<onnx_node> nodes = {Node(ABS, 0, {}), Node(ABS, 1, {0}), Node(CONCAT, 2, {0, 1}),
                                       Node(ABS, 3, {2}), Node(ABS, 4, {2})};
       nodes[2].output_channels *= 2;
       for (const std::size_t reader : {3u, 4u}) {
         nodes[reader].input_channels = nodes[reader].output_channels = 2 * kChannels;
       }
       return Linked(nodes);
     }},
    // An LSTM nobody reads: its output and its two states stay taken, each
    // a block of its own, while the blocks after it come and go.
    {"lstm_output_and_states",
     [] {
       static std::vector<float> w, r;
       // The sequence as planes: one step of a 70-wide row.
       const auto row = [](std::int32_t index, std::vector<std::int32_t> inputs) {
         return PlaneNode(ABS, index, std::move(inputs), 70, 1, 1);
       };
       return Linked({row(0, {}), LstmNode(1, {0}, 1, 70, 3, 0, w, r), row(2, {0}), row(3, {2})});
     }},
};

class PoolCount : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolCount, EqualsWhatTheEmulatorTakes) {
  const Compiled compiled = CompileNodes(GetParam().nodes());
  ASSERT_TRUE(compiled.ok) << compiled.error;
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(compiled.words, false, false, ""))
      << "code " << emulator.debug_info.code << " func " << emulator.debug_info.func;
  const qb3340::S_NNHeader& header = compiled.header;
  const std::vector<float> input(
      qb3340::InputFloats(static_cast<std::uint64_t>(header.in_width),
                          static_cast<std::uint64_t>(header.in_height),
                          static_cast<std::uint64_t>(header.in_channels)),
      0.5f);
  emulator::S_TZInfo destinations{};
  ASSERT_TRUE(emulator.Operate(input, destinations));
  EXPECT_GT(compiled.pool_peak, 0u);
  EXPECT_EQ(compiled.pool_peak, emulator.pool_peak_floats());
}

INSTANTIATE_TEST_SUITE_P(Networks, PoolCount, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The compiler's placement model against the emulator's pool, step by step
// through a long mix of takes and give-backs. Many blocks live at once fill
// the pool's list, so placement without a list entry to split with is
// compared too.
TEST(PoolPlacement, EqualsTheEmulatorsPoolStepByStep) {
  constexpr std::size_t kAreaFloats = qb3340::kPoolListFloats + 64 * 100000;
  std::vector<float> area(kAreaFloats);
  emulator::C_BlobAlloc emulated;
  ASSERT_TRUE(emulated.Init(area.data(), kAreaFloats));
  const float* start = emulated.blocks().GetAt(0)->address;
  qb3340::FirstFitPool modelled;
  std::mt19937 random(3340);
  std::vector<std::uint64_t> live;  // offsets
  int holes_handed_out_whole = 0;
  for (int step = 0; step < 6000; ++step) {
    // Takes outweigh give-backs until about 120 blocks are live.
    if (live.empty() || random() % 240 >= live.size()) {
      const std::uint64_t floats = 1 + random() % 400;
      const float* address = emulated.Allocate(floats);
      const std::optional<std::uint64_t> offset = modelled.Take(floats);
      ASSERT_EQ(offset.has_value(), address != nullptr) << "step " << step;
      if (!offset) continue;
      ASSERT_EQ(*offset, static_cast<std::uint64_t>(address - start)) << "step " << step;
      live.push_back(*offset);
      const auto& blocks = modelled.blocks();
      const auto placed = std::find_if(blocks.begin(), blocks.end(),
                                       [&](const auto& block) { return block.offset == *offset; });
      const bool hole = std::next(placed) != blocks.end();
      if (hole && placed->size > qb3340::TakenFloats(floats)) ++holes_handed_out_whole;
    } else {
      const std::size_t k = random() % live.size();
      emulated.Deallocate(start + live[k]);
      modelled.GiveBack(live[k]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // The same blocks in the same places; the model's last block has no end.
    emulator::C_TZList& list = emulated.blocks();
    const auto& blocks = modelled.blocks();
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(list.count())) << "step " << step;
    std::size_t i = 0;
    for (const emulator::BlockNode* node = list.GetAt(0); node != nullptr;
         node = list.GetNext(), ++i) {
      EXPECT_EQ(blocks[i].offset, static_cast<std::uint64_t>(node->address - start));
      EXPECT_EQ(blocks[i].used, node->used != 0);
      if (i + 1 < blocks.size()) EXPECT_EQ(blocks[i].size, node->size);
    }
    if (modelled.highest() != saturating::kSaturated) {
      ASSERT_EQ(modelled.highest(), emulated.peak_floats()) << "step " << step;
    }
  }
  // The mix reached the list's limit: holes were handed out whole.
  EXPECT_GT(holes_handed_out_whole, 0);
}

}  // namespace
}  // namespace kova::qb3340_test
