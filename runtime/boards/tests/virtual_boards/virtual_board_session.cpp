/*
 * Helpers shared by the virtual board tests: they walk a compiled model's per-cluster parts, find
 * tensor addresses, load a fixture model with its input, and wrap the test's own handle on a
 * virtual board library. VirtualBoards clears failure rules and the call log and sets two boards
 * with default serial numbers when it is built, so each test starts from a known state. Its
 * destructor clears the rules again, so a rule a test leaves behind does not reach the next test.
 * Calls reads the log, the filtered overload selects from it, and Fail installs a rule.
 */
#include "virtual_board_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fixture_files.h"

namespace kova::testing {

// Moves forward one header at a time. From part 0 it skips total_length bytes, and from each later
// part header_length bytes. Cluster 0 returns the model's own header; cluster 2 lands at part 0's
// total_length plus part 1's header_length.
const ddr::ModelHeader& PartOf(const std::uint32_t* model, std::uint32_t cluster) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(model);
  std::size_t offset = 0;
  for (std::uint32_t before = 0; before < cluster; ++before) {
    const auto& header = *reinterpret_cast<const ddr::ModelHeader*>(bytes + offset);
    offset += before == 0 ? header.total_length : header.header_length;
  }
  return *reinterpret_cast<const ddr::ModelHeader*>(bytes + offset);
}

std::uint32_t TensorAddress(const ddr::ModelHeader& part, bool output, std::uint32_t k) {
  const ddr::TensorsInfo& tensors = output ? part.output_tensors_info : part.input_tensors_info;
  return RecordAddress(tensors.tensor_info[k].address);
}

FixtureModel::FixtureModel(const std::string& name, bool multi_unit)
    : model(std::filesystem::path(KOVA_END_TO_END_FIXTURES) / (name + ".onnx"), multi_unit),
      input(
          ReadFloatFile(std::filesystem::path(KOVA_END_TO_END_FIXTURES) / (name + ".input.bin"))) {
  EXPECT_EQ(model.result(), 0) << name;
}

VirtualBoards::VirtualBoards(const std::string& file_name)
    : library(file_name), control(*library.control) {
  control.ClearFailures();
  control.ClearCallLog();
  // Refused while a board is open, which is why the result is checked.
  EXPECT_EQ(control.SetBoards(2, nullptr), VB_RESULT_OK);
}

VirtualBoards::~VirtualBoards() { control.ClearFailures(); }

std::vector<VirtualBoardCall> VirtualBoards::Calls() const {
  std::vector<VirtualBoardCall> calls(VB_CALL_LOG_CAPACITY);
  // ReadCallLog returns how many entries it copied, so the vector shrinks from its full capacity
  // to that count.
  calls.resize(control.ReadCallLog(calls.data(), VB_CALL_LOG_CAPACITY));
  return calls;
}

std::vector<VirtualBoardCall> VirtualBoards::Calls(VirtualBoardFunction function,
                                                   std::uint32_t cluster,
                                                   std::uint32_t address) const {
  std::vector<VirtualBoardCall> found;
  for (const VirtualBoardCall& call : Calls()) {
    if (call.function != function) continue;
    if (cluster != VB_ANY && call.cluster != cluster) continue;
    if (address != VB_ANY && call.address != address) continue;
    found.push_back(call);
  }
  return found;
}

std::pair<std::uint32_t, std::uint32_t> VirtualBoards::OpenHandles() const {
  std::pair<std::uint32_t, std::uint32_t> counts{99, 99};
  control.CountOpenHandles(&counts.first, &counts.second);
  return counts;
}

void VirtualBoards::Fail(VirtualBoardFunction function, std::uint32_t cluster, std::uint32_t core,
                         std::uint32_t address) {
  // times 0 fails every matching call, on any board, until ClearFailures runs.
  const VirtualBoardFailure rule{function, VB_ANY, cluster, core, address, VB_RESULT_FAILURE, 0};
  ASSERT_EQ(control.InjectFailure(&rule), VB_RESULT_OK);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace kova::testing
