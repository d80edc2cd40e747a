#pragma once

// Checks the function headers of a compiled model before a cluster program
// turns their offsets into pointers. The cluster program trusts every
// header; a model built to pass the CRC could otherwise make it read or
// write outside its cluster's DDR window, or write over the headers it is
// still to run. It lives with the cluster program, needing nothing of the
// host, so that every back end that loads models can run it first.

#include <cstdint>

#include "kova/memory_map.h"
#include "kova/model_format.h"

namespace kova {

// One cluster's part of a model as the loader holds it, before it is copied
// to the model header of the cluster's window: `length` bytes from `header`.
struct ModelPart {
  const ddr::ModelHeader* header = nullptr;  // null: the cluster gets no model
  std::uint32_t length = 0;
};

// True when every function header of every part keeps to the rules the
// compiler writes and the cluster program relies on, and the input and
// output tables list those functions' tensors as the compiler lists them.
// The parts' own lengths and table entries are taken as checked. A
// multi-unit model is checked as one: all four parts are needed.
bool FunctionHeadersFit(const ModelPart (&parts)[CLUSTERS], bool is_multi_unit);

}  // namespace kova
