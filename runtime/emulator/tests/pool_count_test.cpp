// The compiler's count of the engine's scratch pool against what the
// emulator really takes from it running the compiled network: a count below
// the real one lets a network near the memory limit compile and then fail to
// load.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "block_nodes.h"
#include "kova/emulator/emu_tza.h"
#include "kova/qb3340/engine_memory.h"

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
};

class PoolCount : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolCount, EqualsWhatTheEmulatorTakes) {
  const Compiled compiled = CompileNodes(GetParam().nodes());
  ASSERT_TRUE(compiled.ok) << compiled.error;
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(compiled.words, false, false, ""))
      << "code " << emulator.debug_info.code << " func " << emulator.debug_info.func;
  const std::vector<float> input(qb3340::InputFloats(kWidth, kHeight, kChannels), 0.5f);
  emulator::S_TZInfo destinations{};
  ASSERT_TRUE(emulator.Operate(input, destinations));
  EXPECT_GT(compiled.pool_peak, 0u);
  EXPECT_EQ(compiled.pool_peak, emulator.pool_peak_floats());
}

INSTANTIATE_TEST_SUITE_P(Networks, PoolCount, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova::qb3340_test
