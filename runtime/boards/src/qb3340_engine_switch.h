#pragma once

// Whether the QB3340-family back end runs its models on the host's engine
// emulator instead of a board. The shipped library drives boards; a test
// build of the back end defines KOVA_QB3340_EMULATE_ENGINE to 1.

#ifndef KOVA_QB3340_EMULATE_ENGINE
#define KOVA_QB3340_EMULATE_ENGINE 0
#endif

namespace kova {

inline constexpr bool emulate_engine = KOVA_QB3340_EMULATE_ENGINE != 0;
inline constexpr bool use_board = !emulate_engine;

// Handed to the emulator: no per-layer dump files.
inline constexpr bool dump_layer_inputs = false;
inline constexpr bool dump_layer_outputs = false;
inline constexpr const char* dump_directory = "";

}  // namespace kova
