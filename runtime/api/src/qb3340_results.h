#pragma once

// How the runtime instance turns what the QB3340 family reports into the
// shapes, layouts and rates of its own interface.

#include <cstdint>

#include "kova.h"
#include "kova/runtime/qb3340_functions.h"

namespace kova {

// Unit 0's record: one input, and the family's results as outputs.
KOVA_MODEL_INFO QB3340UnitInfo(const KOVA_QB3340_MODEL_INFO& info);

// Bytes from one input row to the next: the board keeps rows of even width.
std::uint32_t QB3340RowPitchBytes(std::uint32_t input_width);

// Copies each result the caller asked for into its buffer, reordered from
// channel planes to channels innermost. Nothing is copied when the first
// buffer is null; a null buffer after it is skipped.
void DeliverQB3340Outputs(const KOVA_QB3340_OUTPUT& output, const KOVA_MODEL_INFO& unit_info,
                          float* const* outputs);

// A frame that took no ticks, or a negative count, has no meaningful rate
// and reports 0.
double QB3340FramesPerSecond(double clock_hz, std::uint64_t ticks);

}  // namespace kova
