#pragma once

#include <string>

namespace kova::testing {

// Compiles a DarkNet configuration with random weights for the QB5590
// family, single- and multi-unit, runs one frame of a random picture on the
// simulator and holds every network output to libdarknet's output of the
// layer it stands for. With `refusal`, both compiles must fail with a text
// holding it.
void ExpectRunsLikeLibDarkNet(const std::string& cfg, const char* refusal = nullptr);

}  // namespace kova::testing
