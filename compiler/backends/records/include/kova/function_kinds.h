#pragma once

// One row per kind of function. The compiler sizes the headers it writes by
// it, the loader's check sizes the headers it walks by it, the planner and
// the check find a function's operands by it, and the cluster program finds
// the vector-core call that does a kind's work in it: a new kind gets its
// row here, and its header record in model_format.h, instead of a line in
// each of their lists.

#include <cstdint>
#include <iterator>

#include "kova/model_format.h"
#include "kova/rpc.h"

namespace kova::ddr {

// Which earlier results a function reads.
enum class Operands {
  input,            // `input` alone
  input_and_term,   // `input` and a binary kind's `term` (itself for a constant)
  input_and_terms,  // `input` and a concatenation's `term` list
};

// Which vector-core calls do a kind's work. Kinds and calls do not match
// one to one: some kinds are only data the cluster CPU moves, and some
// make several calls or choose theirs by their header's fields (their rows
// say which), so the calls have numbers of their own (RPC::FunctionType).
struct CoreCall {
  enum How : std::uint8_t {
    one,      // `code`, for every function of the kind
    none,     // the cluster CPU does it alone, moving data
    several,  // several calls, or one the header's fields choose
  } how;
  RPC::FunctionType code;  // for `one`
};
constexpr CoreCall OneCall(RPC::FunctionType code) { return {CoreCall::one, code}; }
inline constexpr CoreCall kNoCoreCall{CoreCall::none, RPC::dummy};
inline constexpr CoreCall kSeveralCoreCalls{CoreCall::several, RPC::dummy};

struct FunctionKind {
  FunctionType type;
  const char* name;
  std::uint32_t header_bytes;  // of the kind's header record
  Operands operands;
  // Multi-unit: the function puts a dense result's channels together from
  // every cluster before it reads them; other kinds cannot take a dense
  // operand.
  bool gathers_dense_operand;
  CoreCall core_call;
};

// In FunctionType order; `unknown` and every number after it have no row.
inline constexpr FunctionKind kFunctionKinds[] = {
    // The cluster CPU copies the host's input into place.
    {initialization, "initialization", sizeof(InitializationHeader), Operands::input, false,
     kNoCoreCall},
    {abs, "abs", sizeof(AbsHeader), Operands::input, true, OneCall(RPC::abs)},
    {addition, "addition", sizeof(AdditionHeader), Operands::input_and_term, false,
     OneCall(RPC::addition)},
    {average_pooling, "average_pooling", sizeof(AveragePoolingHeader), Operands::input, false,
     OneCall(RPC::average_pooling)},
    {clip, "clip", sizeof(ClipHeader), Operands::input, true, OneCall(RPC::clip)},
    {concatenation, "concatenation", sizeof(ConcatenationHeader), Operands::input_and_terms, false,
     kNoCoreCall},
    // `convolution`, then `prelu` over the result where it has slopes; a
    // depthwise one `depthwise_convolution`, which applies its slopes itself.
    {convolution, "convolution", sizeof(ConvolutionHeader), Operands::input, false,
     kSeveralCoreCalls},
    {dense, "dense", sizeof(DenseHeader), Operands::input, true, OneCall(RPC::dense)},
    {flatten, "flatten", sizeof(FlattenHeader), Operands::input, false, kNoCoreCall},
    // `global_average_pooling` over every core's strip, then `collect_pixels`
    // of the cores' (and a multi-unit model's clusters') partial sums.
    {global_average_pooling, "global_average_pooling", sizeof(GlobalAveragePoolingHeader),
     Operands::input, false, kSeveralCoreCalls},
    {max_pooling, "max_pooling", sizeof(MaxPoolingHeader), Operands::input, false,
     OneCall(RPC::max_pooling)},
    {multiplication, "multiplication", sizeof(MultiplicationHeader), Operands::input_and_term,
     false, OneCall(RPC::multiplication)},
    {reshape, "reshape", sizeof(ReshapeHeader), Operands::input, true, kNoCoreCall},
    // By its mode: `resize_linear_asymmetric` or `resize_linear_half_pixel_2`;
    // the cluster CPU copies the pixels of a nearest-neighbour resize alone.
    {resize, "resize", sizeof(ResizeHeader), Operands::input, false, kSeveralCoreCalls},
    {scale, "scale", sizeof(ScaleHeader), Operands::input, true, OneCall(RPC::scale)},
    {sigmoid, "sigmoid", sizeof(SigmoidHeader), Operands::input, true, OneCall(RPC::sigmoid)},
    {slice, "slice", sizeof(SliceHeader), Operands::input, true, kNoCoreCall},
    {subtraction, "subtraction", sizeof(SubtractionHeader), Operands::input_and_term, false,
     OneCall(RPC::subtraction)},
    {transpose, "transpose", sizeof(TransposeHeader), Operands::input, true, kNoCoreCall},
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

// The vector-core calls of a kind's functions; none for a number that is
// no kind.
constexpr CoreCall CoreCallOf(std::uint32_t type) {
  const FunctionKind* kind = FindFunctionKind(type);
  return kind != nullptr ? kind->core_call : kNoCoreCall;
}

}  // namespace kova::ddr
