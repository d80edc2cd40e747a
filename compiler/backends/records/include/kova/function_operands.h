#pragma once

// Which functions' outputs a function reads, as the compiler plans their
// buffers' lives and the loader checks them.

#include <cstdint>
#include <vector>

#include "kova/function_kinds.h"
#include "kova/model_format.h"

namespace kova::ddr {

// The functions whose outputs a function reads: its input, the second
// operand of a binary kind (the function itself for a constant), every
// further operand of a concatenation.
inline std::vector<std::uint32_t> OperandsOf(const FuncHeader* header) {
  std::vector<std::uint32_t> operands{header->input};
  const FunctionKind* kind = FindFunctionKind(header->type);
  if (kind == nullptr) return operands;
  if (kind->operands == Operands::input_and_term) {
    operands.push_back(static_cast<const BinaryFuncHeader*>(header)->term);
  } else if (kind->operands == Operands::input_and_terms) {
    const auto* concat = static_cast<const ConcatenationHeader*>(header);
    operands.insert(operands.end(), concat->term, concat->term + concat->terms);
  }
  return operands;
}

}  // namespace kova::ddr
