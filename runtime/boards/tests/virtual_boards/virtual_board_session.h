#pragma once

// What the tests on QB5590-family virtual boards share: the board library
// held open by the test, its call log and open handles, and models.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiled_model_runner.h"
#include "kova/ddr.h"
#include "virtual_board_library_handle.h"

namespace kova::testing {

// The byte address of a field of a cluster's shared record, as the host
// reaches it through the cluster's control processor.
constexpr std::uint32_t RecordAddress(std::size_t offset) {
  return static_cast<std::uint32_t>(CPU_LOCAL_MEMORY_AREA_SIZE + offset);
}

// The part of a model that `cluster` holds: the model itself, or a part of
// a multi-unit model.
const ddr::ModelHeader& PartOf(const std::uint32_t* model, std::uint32_t cluster);

// The board address of input or output tensor `k` of a unit's part of a model.
std::uint32_t TensorAddress(const ddr::ModelHeader& part, bool output, std::uint32_t k);

// The end-to-end fixture's model, compiled, and its input.
struct FixtureModel {
  FixtureModel(const std::string& name, bool multi_unit);
  CompiledModel model;
  std::vector<float> input;
};

// A test's own hold on a board type's virtual board library, which outlives
// every instance the runtime makes: each test starts with no failure rule,
// an empty call log and the default boards.
class VirtualBoards {
 public:
  explicit VirtualBoards(const std::string& file_name = "libqb5590load.so");
  ~VirtualBoards();

  std::vector<VirtualBoardCall> Calls() const;
  // The calls of `function`, for cluster and address when they are not VB_ANY.
  std::vector<VirtualBoardCall> Calls(VirtualBoardFunction function, std::uint32_t cluster = VB_ANY,
                                      std::uint32_t address = VB_ANY) const;
  // Descriptors and accesses open now.
  std::pair<std::uint32_t, std::uint32_t> OpenHandles() const;
  void Fail(VirtualBoardFunction function, std::uint32_t cluster, std::uint32_t core,
            std::uint32_t address);

  VirtualBoardLibraryHandle library;
  const VirtualBoardControl& control;
};

// Every float of both, bit for bit.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace kova::testing
