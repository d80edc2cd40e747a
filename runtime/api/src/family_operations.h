#pragma once

// How a runtime instance reaches the back ends: one row of operations per
// family. Each operation calls the family's flat functions and throws the
// KOVA_RESULT that the family's code translates to, so the runtime instance
// never asks which family it holds.

#include <cstdint>
#include <span>

#include "kova.h"
#include "kova/board_types.h"

namespace kova {

inline constexpr std::uint32_t kUnits = 4;

// A back-end instance with its models loaded, as the per-frame operations
// see it.
struct LoadedBackEnd {
  std::uint32_t id;
  std::span<const KOVA_MODEL_INFO, kUnits> unit_info;
  double clock_hz;  // turns the QB3340 family's tick counts into frames per second
};

struct FamilyOperations {
  BoardFamily family;

  // Creates an instance for the board type and returns the number of boards
  // it finds. Writes the id as soon as there is one, so that a failure after
  // that still leaves it to destroy.
  std::uint32_t (*create)(const BoardType& type, std::uint32_t& id);
  // Ignores id 0.
  void (*destroy)(std::uint32_t id) noexcept;
  void (*blink)(std::uint32_t id, std::uint32_t board_number);

  // Whether the (non-null) model array and the size array hold what the
  // family loads.
  bool (*accepts_models)(const std::uint32_t* const* models, const std::uint32_t* sizes);
  // Loads the models and describes them in the units' records.
  void (*load)(std::uint32_t id, std::uint32_t board_number, const std::uint32_t* const* models,
               const std::uint32_t* sizes, std::span<KOVA_MODEL_INFO, kUnits> unit_info);
  // Hands a frame to the unit; takes a non-null input array.
  using Submit = void (*)(const LoadedBackEnd& back_end, std::uint32_t unit,
                          const float* const* inputs);
  Submit process;
  Submit process_stream;
  void (*get_status)(const LoadedBackEnd& back_end, std::uint32_t unit, std::uint32_t* status);
  // Takes a non-null output array.
  void (*get_output)(const LoadedBackEnd& back_end, std::uint32_t unit, float* const* outputs,
                     double* fps);
  void (*read_debug_buffer)(const LoadedBackEnd& back_end, std::uint32_t unit, float* buffer,
                            std::uint32_t count);
  // Unloads the models; the instance stays until destroy.
  void (*release)(std::uint32_t id) noexcept;
};

const FamilyOperations& OperationsOf(BoardFamily family);

}  // namespace kova
