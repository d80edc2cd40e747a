#pragma once

// One row per kind of function. The compiler sizes the headers it writes by
// it, the loader's check sizes the headers it walks by it, and the planner
// and the check find a function's operands by it: a new kind gets its row
// here, and its header record in model_format.h, instead of a line in each
// of their lists.

#include <cstdint>
#include <iterator>

#include "kova/model_format.h"

namespace kova::ddr {

// Which earlier results a function reads.
enum class Operands {
  input,            // `input` alone
  input_and_term,   // `input` and a binary kind's `term` (itself for a constant)
  input_and_terms,  // `input` and a concatenation's `term` list
};

struct FunctionKind {
  FunctionType type;
  const char* name;
  std::uint32_t header_bytes;  // of the kind's header record
  Operands operands;
  // Multi-unit: the function puts a dense result's channels together from
  // every cluster before it reads them; other kinds cannot take a dense
  // operand.
  bool gathers_dense_operand;
};

// In FunctionType order; `unknown` and every number after it have no row.
inline constexpr FunctionKind kFunctionKinds[] = {
    {initialization, "initialization", sizeof(InitializationHeader), Operands::input, false},
    {abs, "abs", sizeof(AbsHeader), Operands::input, true},
    {addition, "addition", sizeof(AdditionHeader), Operands::input_and_term, false},
    {average_pooling, "average_pooling", sizeof(AveragePoolingHeader), Operands::input, false},
    {clip, "clip", sizeof(ClipHeader), Operands::input, true},
    {concatenation, "concatenation", sizeof(ConcatenationHeader), Operands::input_and_terms, false},
    {convolution, "convolution", sizeof(ConvolutionHeader), Operands::input, false},
    {dense, "dense", sizeof(DenseHeader), Operands::input, true},
    {flatten, "flatten", sizeof(FlattenHeader), Operands::input, false},
    {global_average_pooling, "global_average_pooling", sizeof(GlobalAveragePoolingHeader),
     Operands::input, false},
    {max_pooling, "max_pooling", sizeof(MaxPoolingHeader), Operands::input, false},
    {multiplication, "multiplication", sizeof(MultiplicationHeader), Operands::input_and_term,
     false},
    {reshape, "reshape", sizeof(ReshapeHeader), Operands::input, true},
    {resize, "resize", sizeof(ResizeHeader), Operands::input, false},
    {scale, "scale", sizeof(ScaleHeader), Operands::input, true},
    {sigmoid, "sigmoid", sizeof(SigmoidHeader), Operands::input, true},
    {slice, "slice", sizeof(SliceHeader), Operands::input, true},
    {subtraction, "subtraction", sizeof(SubtractionHeader), Operands::input_and_term, false},
    {transpose, "transpose", sizeof(TransposeHeader), Operands::input, true},
};

constexpr bool RowsAreInTypeOrder() {
  for (std::uint32_t type = 0; type < std::size(kFunctionKinds); ++type) {
    if (kFunctionKinds[type].type != type) return false;
  }
  return true;
}
static_assert(std::size(kFunctionKinds) == unknown && RowsAreInTypeOrder(),
              "every kind before `unknown` has its row, at its own number");

// The kind's row; null for a number that is no kind.
constexpr const FunctionKind* FindFunctionKind(std::uint32_t type) {
  return type < std::size(kFunctionKinds) ? &kFunctionKinds[type] : nullptr;
}

// Bytes of a header of this kind; 0 for a number that is no kind.
constexpr std::uint32_t HeaderBytes(std::uint32_t type) {
  const FunctionKind* kind = FindFunctionKind(type);
  return kind != nullptr ? kind->header_bytes : 0;
}

// Whether the kind reads a second operand through a binary header's `term`.
constexpr bool IsBinary(std::uint32_t type) {
  const FunctionKind* kind = FindFunctionKind(type);
  return kind != nullptr && kind->operands == Operands::input_and_term;
}

}  // namespace kova::ddr
