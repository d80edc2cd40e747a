// Loading models onto a QB5590-family board: the models are checked as the
// simulator checks them before anything reaches the board, then each unit's
// cluster gets its programs, its shared record and its model, and answers
// a first handshake once its program has bound itself.

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "kova/boards/c_kova_qb5590.h"
#include "kova/ddr.h"
#include "kova/model_parts.h"
#include "qb5590_results.h"

namespace {

// Sets count to tensors.number and fills that many width, height and depth triples, so shapes must
// have room for every entry; nothing here bounds the loop by the array's size.
void CopyShapes(const kova::ddr::TensorsInfo& tensors, std::uint32_t& count,
                KOVA_TENSOR_SHAPE* shapes) {
  count = tensors.number;
  for (std::uint32_t k = 0; k < tensors.number; ++k) {
    const auto& tensor = tensors.tensor_info[k];
    shapes[k] = {tensor.width, tensor.height, tensor.depth};
  }
}

// Each address is the tensor's address plus window, cut to 32 bits: address 0x100 with window
// 0x300000 becomes 0x300100. No count is written here, because CopyShapes has already stored it
// from the same tensor list.
void CopyAddresses(const kova::ddr::TensorsInfo& tensors, std::uint64_t window,
                   std::uint32_t* addresses) {
  for (std::uint32_t k = 0; k < tensors.number; ++k) {
    addresses[k] = static_cast<std::uint32_t>(tensors.tensor_info[k].address + window);
  }
}

// Gives the field's size in 32-bit words from its type alone: an 8-byte field gives 2. Any
// remainder below four bytes is dropped.
template <typename Field>
constexpr std::uint64_t Words(const Field&) {
  return sizeof(Field) / sizeof(std::uint32_t);
}

}  // namespace

// Any code thrown inside the lambda becomes the result, and a failure releases the board again, so
// a failed call leaves nothing open. Null arguments fail before the previous board is released.
// Release comes before OpenBoard, so a repeated call starts from nothing.
KOVA_QB5590_RESULT C_KOVA_QB5590::Initialize(std::uint32_t board_number,
                                             const std::uint32_t* const* models,
                                             const std::uint32_t* sizes) noexcept {
  const KOVA_QB5590_RESULT result = kova::QB5590ResultOf([&] {
    if (models == nullptr || sizes == nullptr) throw KOVA_QB5590_INVALID_FUNC_PARAMETER;
    Release();
    OpenBoard(board_number);
    kova::ModelSet set;
    if (!kova::LocateModelParts(models, sizes, set)) throw KOVA_QB5590_MODEL_LOADING_ERROR;
    is_multi_unit = set.is_multi_unit;
    // Cleared so that a unit without a model reports an all-zero record.
    std::fill(std::begin(unit_info), std::end(unit_info), KOVA_MODEL_INFO{});
    for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
      const kova::ModelPart& part = set.units[unit];
      // Units with no model part get no description, and no core or control processor access is
      // opened for them here.
      if (part.header == nullptr) continue;
      DescribeUnit(unit, *part.header);
      LoadUnit(unit, *part.header, part.length);
    }
  });
  if (result != KOVA_QB5590_OK) Release();
  return result;
}

// Fills the unit's record and its input and output address tables, shifting each tensor's address
// by interproc_address.
void C_KOVA_QB5590::DescribeUnit(std::uint32_t unit, const kova::ddr::ModelHeader& image) {
  KOVA_MODEL_INFO& info = unit_info[unit];
  info.is_multi_unit = is_multi_unit ? 1 : 0;
  CopyShapes(image.input_tensors_info, info.input_count, info.inputs);
  CopyShapes(image.output_tensors_info, info.output_count, info.outputs);
  CopyAddresses(image.input_tensors_info, interproc_address, input_address[unit]);
  CopyAddresses(image.output_tensors_info, interproc_address, output_address[unit]);
}

void C_KOVA_QB5590::LoadUnit(std::uint32_t unit, const kova::ddr::ModelHeader& image,
                             std::uint32_t length) {
  // The vector cores first: the cluster program calls on them as it starts.
  for (std::uint32_t core = 0; core < kova::VXU_IN_CLUSTER; ++core) {
    OpenAccess(core_access[unit][core], unit, core);
    kova::ThrowIfFailed(kova::LoadEmbeddedProgram(core_access[unit][core], "kova_cluster_tz.abs"));
  }
  // The control processor is opened only after every vector core of the unit has its program.
  kova::CoreAccess& cpu = cpu_access[unit];
  OpenAccess(cpu, unit, kova::pl::kControlProcessor);

  // The counters and the busy flag start from zero before the program runs.
  const kova::ddr::CPUInterproc cleared{};
  // Writes one field of cleared at its offset in the shared record; Words gives the count, and
  // Write is handed the code to fail with.
  const auto clear = [&](std::size_t offset, const auto& field) {
    Write(cpu, interproc_address + offset, &field, Words(field), KOVA_QB5590_MEMORY_WRITE_ERROR);
  };
  // Only these three fields are cleared, because the model header that follows fills its own part
  // of the record.
  clear(offsetof(kova::ddr::CPUInterproc, host_cpu_sync), cleared.host_cpu_sync);
  clear(offsetof(kova::ddr::CPUInterproc, cpus_sync), cleared.cpus_sync);
  clear(offsetof(kova::ddr::CPUInterproc, is_busy), cleared.is_busy);
  // length is in bytes and is written as whole words, so a 4100-byte part writes 1025 words and
  // any trailing 1 to 3 bytes are not written.
  Write(cpu, interproc_address + offsetof(kova::ddr::CPUInterproc, model_header), &image,
        length / sizeof(std::uint32_t), KOVA_QB5590_MEMORY_WRITE_ERROR);

  // The program is loaded only after its record holds zeroed counters and the model, so it finds
  // both when it starts.
  kova::ThrowIfFailed(kova::LoadEmbeddedProgram(cpu, "kova_cluster_arm.axf"));
  Handshake(cpu);
}

// A unit counts as loaded once its control processor access is open, so this reports
// NOT_INITIALIZED for a unit that had no model.
KOVA_QB5590_RESULT C_KOVA_QB5590::GetModelInfo(std::uint32_t unit,
                                               KOVA_MODEL_INFO* info) const noexcept {
  if (info == nullptr || unit >= kUnits) return KOVA_QB5590_INVALID_FUNC_PARAMETER;
  if (!cpu_access[unit].IsOpen()) return KOVA_QB5590_NOT_INITIALIZED;
  *info = unit_info[unit];
  return KOVA_QB5590_OK;
}
