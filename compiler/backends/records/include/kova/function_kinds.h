#pragma once

// One row per kind of function. The compiler sizes the headers it writes by
// it, the model check sizes the headers it walks by it, the planner and
// the check find a function's operands and its room by it, and the cluster
// program finds how it runs a kind and the vector-core call that does the
// kind's work in it: a new kind gets its row here, and its header record in
// model_format.h, instead of a line in each of their lists.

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

// Where a function keeps a copy of its operand, gathered from every
// cluster, while it runs.
enum class OperandCopy : std::uint8_t {
  none,                           // it reads its operand in place
  behind_buffer,                  // in the window behind its buffer
  behind_buffer_when_multi_unit,  // there in a multi-unit model; in place in a single-unit one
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

// How the cluster program runs a kind's functions. Kinds that share a way
// share its handler and its rules in the model check; a kind with
// parameters or steps of its own has a handler of its own.
enum class ClusterWork : std::uint8_t {
  own,  // its own handler, named in the cluster program
  // Each core maps its vertical strip of the one operand to the same strip
  // of the result through the kind's one call, whose parameters are the
  // strip's alone; the cores are called one at a time, or all before any
  // is awaited.
  strips_one_core_at_a_time,
  strips_all_cores_then_await,
  binary,   // two operands element by element, broadcast as the check allows
  pooling,  // a window over the operand, with its padding and seams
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
  OperandCopy operand_copy;
  CoreCall core_call;
  ClusterWork cluster_work;
};

// In FunctionType order; `unknown` and every number after it have no row.
inline constexpr FunctionKind kFunctionKinds[] = {
    // The cluster CPU copies the host's input into place.
    {.type = initialization,
     .name = "initialization",
     .header_bytes = sizeof(InitializationHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = kNoCoreCall,
     .cluster_work = ClusterWork::own},
    {.type = abs,
     .name = "abs",
     .header_bytes = sizeof(AbsHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::abs),
     .cluster_work = ClusterWork::strips_one_core_at_a_time},
    {.type = addition,
     .name = "addition",
     .header_bytes = sizeof(AdditionHeader),
     .operands = Operands::input_and_term,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::addition),
     .cluster_work = ClusterWork::binary},
    {.type = average_pooling,
     .name = "average_pooling",
     .header_bytes = sizeof(AveragePoolingHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::average_pooling),
     .cluster_work = ClusterWork::pooling},
    {.type = clip,
     .name = "clip",
     .header_bytes = sizeof(ClipHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::clip),
     .cluster_work = ClusterWork::own},
    {.type = concatenation,
     .name = "concatenation",
     .header_bytes = sizeof(ConcatenationHeader),
     .operands = Operands::input_and_terms,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = kNoCoreCall,
     .cluster_work = ClusterWork::own},
    // `convolution`, then `prelu` over the result where it has slopes; a
    // depthwise one `depthwise_convolution`, which applies its slopes itself.
    {.type = convolution,
     .name = "convolution",
     .header_bytes = sizeof(ConvolutionHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = kSeveralCoreCalls,
     .cluster_work = ClusterWork::own},
    {.type = dense,
     .name = "dense",
     .header_bytes = sizeof(DenseHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::behind_buffer,
     .core_call = OneCall(RPC::dense),
     .cluster_work = ClusterWork::own},
    {.type = flatten,
     .name = "flatten",
     .header_bytes = sizeof(FlattenHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = kNoCoreCall,
     .cluster_work = ClusterWork::own},
    // `global_average_pooling` over every core's strip, then `collect_pixels`
    // of the cores' (and a multi-unit model's clusters') partial sums.
    {.type = global_average_pooling,
     .name = "global_average_pooling",
     .header_bytes = sizeof(GlobalAveragePoolingHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = kSeveralCoreCalls,
     .cluster_work = ClusterWork::own},
    {.type = max_pooling,
     .name = "max_pooling",
     .header_bytes = sizeof(MaxPoolingHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::max_pooling),
     .cluster_work = ClusterWork::pooling},
    {.type = multiplication,
     .name = "multiplication",
     .header_bytes = sizeof(MultiplicationHeader),
     .operands = Operands::input_and_term,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::multiplication),
     .cluster_work = ClusterWork::binary},
    {.type = reshape,
     .name = "reshape",
     .header_bytes = sizeof(ReshapeHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::behind_buffer,
     .core_call = kNoCoreCall,
     .cluster_work = ClusterWork::own},
    // By its mode: `resize_linear_asymmetric` or `resize_linear_half_pixel_2`;
    // the cluster CPU copies the pixels of a nearest-neighbour resize alone.
    {.type = resize,
     .name = "resize",
     .header_bytes = sizeof(ResizeHeader),
     .operands = Operands::input,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = kSeveralCoreCalls,
     .cluster_work = ClusterWork::own},
    {.type = scale,
     .name = "scale",
     .header_bytes = sizeof(ScaleHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::scale),
     .cluster_work = ClusterWork::own},
    {.type = sigmoid,
     .name = "sigmoid",
     .header_bytes = sizeof(SigmoidHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::sigmoid),
     .cluster_work = ClusterWork::strips_all_cores_then_await},
    {.type = slice,
     .name = "slice",
     .header_bytes = sizeof(SliceHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::behind_buffer_when_multi_unit,
     .core_call = kNoCoreCall,
     .cluster_work = ClusterWork::own},
    {.type = subtraction,
     .name = "subtraction",
     .header_bytes = sizeof(SubtractionHeader),
     .operands = Operands::input_and_term,
     .gathers_dense_operand = false,
     .operand_copy = OperandCopy::none,
     .core_call = OneCall(RPC::subtraction),
     .cluster_work = ClusterWork::binary},
    {.type = transpose,
     .name = "transpose",
     .header_bytes = sizeof(TransposeHeader),
     .operands = Operands::input,
     .gathers_dense_operand = true,
     .operand_copy = OperandCopy::behind_buffer,
     .core_call = kNoCoreCall,
     .cluster_work = ClusterWork::own},
};

constexpr bool RowsAreInTypeOrder() {
  for (std::uint32_t type = 0; type < std::size(kFunctionKinds); ++type) {
    if (kFunctionKinds[type].type != type) return false;
  }
  return true;
}
static_assert(std::size(kFunctionKinds) == unknown && RowsAreInTypeOrder(),
              "every kind before `unknown` has its row, at its own number");

constexpr bool IsStripWork(ClusterWork work) {
  return work == ClusterWork::strips_one_core_at_a_time ||
         work == ClusterWork::strips_all_cores_then_await;
}

// The strip handler calls the kind's one call on one operand; the binary
// dispatcher reads a `term`.
constexpr bool ClusterWorkFitsOperandsAndCalls() {
  for (const FunctionKind& kind : kFunctionKinds) {
    if (IsStripWork(kind.cluster_work) &&
        (kind.operands != Operands::input || kind.core_call.how != CoreCall::one))
      return false;
    if ((kind.cluster_work == ClusterWork::binary) != (kind.operands == Operands::input_and_term))
      return false;
  }
  return true;
}
static_assert(ClusterWorkFitsOperandsAndCalls(),
              "a strip kind reads its input alone through one call; binary kinds read a term");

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
