// Frames on a loaded QB5590-family board: inputs go to the clusters between
// the two halves of an input handshake, the busy flag tells when the frame
// is over, and the outputs and the frame rate are read back.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "kova/boards/c_kova_qb5590.h"
#include "kova/boards/qb5590_handshake.h"
#include "kova/ddr.h"
#include "kova/stored_tensor.h"
#include "kova/work_split.h"
#include "qb5590_results.h"

namespace {

constexpr std::uint64_t kBusyFlag = offsetof(kova::ddr::CPUInterproc, is_busy);
constexpr std::uint64_t kFramesPerSecond = offsetof(kova::ddr::CPUInterproc, fps);
constexpr std::uint64_t kDebugArea = offsetof(kova::ddr::CPUInterproc, debug);

}  // namespace

const kova::CoreAccess& C_KOVA_QB5590::LoadedUnit(std::uint32_t unit) const {
  // A multi-unit model is driven through unit 0 alone.
  if (unit >= (is_multi_unit ? 1 : kUnits)) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
  if (!cpu_access[unit].IsOpen()) throw KOVA_QB5590_NOT_INITIALIZED;
  return cpu_access[unit];
}

KOVA_QB5590_RESULT C_KOVA_QB5590::Process(std::uint32_t unit, const float* const* inputs) noexcept {
  return kova::QB5590ResultOf([&] {
    const kova::CoreAccess& cpu = LoadedUnit(unit);
    if (inputs == nullptr) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
    // A frame that a failed input started is waited for like any other.
    if (!CatchUp(unit, kova::HandshakeTimeLimit())) throw KOVA_QB5590_MEMORY_WRITE_ERROR;
    std::uint32_t busy = 0;
    Read(cpu, interproc_address + kBusyFlag, &busy, 1, KOVA_QB5590_MEMORY_WRITE_ERROR);
    if (busy != 0) throw KOVA_QB5590_INCOMPLETE;
    for (std::uint32_t k = 0; k < unit_info[unit].input_count; ++k) {
      if (inputs[k] == nullptr) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
      SendInput(unit, k, inputs[k]);
    }
  });
}

// Every cluster that takes part gets both halves of the handshake, even
// one without rows to receive: it waits for them before it runs.
void C_KOVA_QB5590::SendInput(std::uint32_t unit, std::uint32_t tensor, const float* input) {
  const KOVA_TENSOR_SHAPE& shape = unit_info[unit].inputs[tensor];
  const std::uint64_t row_floats = std::uint64_t{shape.width} * kova::AlignedDepth(shape.depth);
  std::uint32_t arrivals[kova::CLUSTERS] = {};
  try {
    for (std::uint32_t cluster = FirstCluster(unit); cluster <= LastCluster(unit); ++cluster) {
      const std::uint64_t first_row = kova::UnitFirstRow(shape.height, cluster, is_multi_unit);
      const std::uint64_t rows = kova::UnitRows(shape.height, cluster, is_multi_unit);
      SendRows(cpu_access[cluster], input_address[cluster][tensor], input + first_row * row_floats,
               rows * row_floats, arrivals[cluster]);
    }
  } catch (KOVA_QB5590_RESULT) {
    KeepClustersInStep(unit, arrivals);
    throw;
  }
}

KOVA_QB5590_RESULT C_KOVA_QB5590::GetStatus(std::uint32_t unit, std::uint32_t* status) noexcept {
  return kova::QB5590ResultOf([&] {
    const kova::CoreAccess& cpu = LoadedUnit(unit);
    if (status == nullptr) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
    // Until the clusters have answered a failed input's handshakes, the
    // frame it started counts as running.
    bool answered = false;
    try {
      answered = CatchUp(unit, kova::CatchUpTimeLimit());
    } catch (KOVA_QB5590_RESULT) {
      throw KOVA_QB5590_MEMORY_READ_ERROR;
    }
    if (!answered) {
      *status = 1;
      return;
    }
    Read(cpu, interproc_address + kBusyFlag, status, 1, KOVA_QB5590_MEMORY_READ_ERROR);
    // A caller polls this while the board works: leave it the processor.
    std::this_thread::yield();
  });
}

KOVA_QB5590_RESULT C_KOVA_QB5590::GetOutput(std::uint32_t unit, float* const* outputs,
                                            double* fps) noexcept {
  return kova::QB5590ResultOf([&] {
    const kova::CoreAccess& cpu = LoadedUnit(unit);
    if (outputs == nullptr) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
    for (std::uint32_t k = 0; k < unit_info[unit].output_count; ++k) {
      if (outputs[k] != nullptr) ReadOutput(unit, k, outputs[k]);
    }
    if (fps != nullptr) {
      Read(cpu, interproc_address + kFramesPerSecond, fps, sizeof(double) / sizeof(std::uint32_t),
           KOVA_QB5590_MEMORY_READ_ERROR);
    }
  });
}

void C_KOVA_QB5590::ReadOutput(std::uint32_t unit, std::uint32_t tensor, float* output) const {
  const KOVA_TENSOR_SHAPE& shape = unit_info[unit].outputs[tensor];
  const std::uint64_t pixels = std::uint64_t{shape.width} * shape.height;
  const std::uint64_t stored_floats = pixels * kova::AlignedDepth(shape.depth);
  const std::uint32_t address = output_address[unit][tensor];
  if (shape.depth % 2 == 0) {
    Read(cpu_access[unit], address, output, stored_floats, KOVA_QB5590_MEMORY_READ_ERROR);
    return;
  }
  // Each stored pixel carries one float of padding, which the caller does not get.
  std::vector<float> stored(stored_floats);
  Read(cpu_access[unit], address, stored.data(), stored_floats, KOVA_QB5590_MEMORY_READ_ERROR);
  kova::CopyWithoutPixelPadding(stored.data(), output, pixels, shape.depth);
}

KOVA_QB5590_RESULT C_KOVA_QB5590::ReadDebugBuffer(std::uint32_t unit, std::uint32_t core,
                                                  std::uint32_t address, float* buffer,
                                                  std::uint32_t count) noexcept {
  return kova::QB5590ResultOf([&] {
    if (buffer == nullptr || unit >= kUnits) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
    const kova::CoreAccess& access =
        core < kova::VXU_IN_CLUSTER ? core_access[unit][core] : cpu_access[unit];
    if (!access.IsOpen()) throw KOVA_QB5590_NOT_INITIALIZED;
    Read(access, address, buffer, count, KOVA_QB5590_MEMORY_READ_ERROR);
  });
}

// The debug area holds the tick counts of the unit's last frame.
KOVA_QB5590_RESULT C_KOVA_QB5590::ReadDebugArea(std::uint32_t unit, float* buffer,
                                                std::uint32_t count) noexcept {
  return ReadDebugBuffer(unit, kova::pl::kControlProcessor,
                         static_cast<std::uint32_t>(interproc_address + kDebugArea), buffer,
                         std::min(count, kova::DEBUG_BUFFER_SIZE));
}
