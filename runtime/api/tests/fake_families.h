#pragma once

// Back ends that answer as a test tells them and note every call, so the
// runtime instance's own logic can be checked without boards or simulator.

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "kova.h"
#include "kova/runtime/qb3340_functions.h"

namespace fake {

struct Families {
  // Each call as "<FAMILY>_<Function> <arguments>", e.g. "QB5590_Destroy 7".
  std::vector<std::string> calls;
  // What a function answers, by name without arguments ("QB3340_Initialize"); 0 when absent.
  std::map<std::string, std::uint32_t> results;
  // Thrown by a function instead of answering.
  std::map<std::string, std::exception_ptr> throws;

  std::uint32_t id = 7;  // every family's Create writes it
  std::uint32_t board_count = 1;
  KOVA_QB3340_MODEL_INFO qb3340_info{};
  KOVA_QB3340_OUTPUT qb3340_output{};
  KOVA_MODEL_INFO unit_info[4]{};  // QB5590 family and simulator
  double fps = 0.0;                // QB5590 family
};

Families& families();

// The calls whose function name starts with `prefix`.
std::vector<std::string> CallsTo(const std::string& prefix);

}  // namespace fake
