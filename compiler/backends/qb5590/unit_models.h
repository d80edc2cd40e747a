#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kova/model_format.h>

#include "qb5590/unit_window.h"

namespace kova::qb5590 {

// The model memory of every unit a compile writes, one cluster window each
// (unit 0's alone in single-unit mode) with its model header at
// MODEL_HEADER_OFFSET. Units 1 to 3 hold the same functions as unit 0 over
// their own rows of every tensor.
struct UnitModels {
  // Reserves the windows and makes each model header's fixed part part of
  // its image.
  explicit UnitModels(bool multi_unit);

  std::uint32_t count() const { return multi_unit ? 4 : 1; }
  ddr::FuncHeader* Function(std::uint32_t unit, std::uint32_t number) const {
    return headers[unit]->func_header_table[number].item;
  }

  bool multi_unit;
  std::unique_ptr<UnitWindow> windows[4];
  std::uint8_t* bases[4] = {};
  ddr::ModelHeader* headers[4] = {};
};

// Input margins, multi-unit seams and padding areas of every kernel
// function; every producer's margins hold at least the larger of the largest
// stride height and half the largest kernel height.
void ComputeSeams(UnitModels& units, std::uint32_t largest_kernel_height,
                  std::uint32_t largest_stride_height);
// Units 1 to 3 take unit 0's function `number`, each over its own rows;
// nothing in single-unit mode.
void ReplicateToUnits(UnitModels& units, std::uint32_t number);
// Host addresses in every unit's headers become offsets in the board's
// window.
void RelocateAddresses(UnitModels& units);
// The image: unit 0's memory whole, then the headers of units 1 to 3, behind
// the CRC. Empties unit 0's window on the way.
void MakeMemoryImage(UnitModels& units, std::uint32_t** dst, std::uint32_t* dst_size);
// The model header lists at most MAX_TENSORS inputs and outputs: the text
// that refuses a model with more rather than cut its tables short, or "".
std::string TensorTablesOverflow(const UnitModels& units);
// Every unit's tables of the model's inputs (where the host writes each)
// and outputs (each one's copy).
void FillTensorTables(UnitModels& units);

}  // namespace kova::qb5590
