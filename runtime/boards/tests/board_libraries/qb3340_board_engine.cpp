// The engine of a virtual QB3340-family board: the network that the
// program on core 1 builds from the model in board memory, run by the
// engine emulator the runtime carries. fake_qb3340_board.c calls it.

#include <cstdint>
#include <span>

#include "kova/emulator/emu_tza.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/plane_layout.h"

namespace {

struct Engine {
  kova::emulator::C_EMU_TZA network;
  std::int32_t results = 0;
  std::uint64_t input_floats = 0;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

}  // namespace

extern "C" {

// Builds the network from a model of at most `capacity` words; non-zero
// when the emulator refuses it.
std::int32_t ENGINE_Build(const std::uint32_t* model, std::uint32_t capacity) {
  const auto& header = *reinterpret_cast<const kova::qb3340::S_NNHeader*>(model);
  Engine& engine = TheEngine();
  if (header.total_size <= 0 || static_cast<std::uint32_t>(header.total_size) > capacity ||
      !engine.network.Init(std::span(model, static_cast<std::size_t>(header.total_size)), false,
                           false, "")) {
    engine.results = 0;
    return 1;
  }
  engine.results = header.n_results;
  engine.input_floats = kova::qb3340::PlaneFloats(header.in_width, header.in_height) *
                        static_cast<std::uint64_t>(header.in_channels);
  return 0;
}

// One frame: the input planes at word `input` of board memory, result i
// written at word results[i].
std::int32_t ENGINE_Run(std::uint32_t* memory, std::uint32_t input, const std::uint32_t* results) {
  Engine& engine = TheEngine();
  if (engine.results == 0) return 1;
  kova::emulator::S_TZInfo destinations{};
  for (std::int32_t i = 0; i < engine.results; ++i) {
    float* result = reinterpret_cast<float*>(memory + results[i]);
    destinations.slots[kova::emulator::kResultSlotsBank0 + i] = result;
    destinations.slots[kova::emulator::kResultSlotsBank1 + i] = result;
  }
  const std::span<const float> planes(reinterpret_cast<const float*>(memory + input),
                                      engine.input_floats);
  return engine.network.Operate(planes, destinations) ? 0 : 1;
}

void ENGINE_Stop() {
  TheEngine().network.Release();
  TheEngine().results = 0;
}

}  // extern "C"
