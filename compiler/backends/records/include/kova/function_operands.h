#pragma once

// Which functions' outputs a function reads, and until when each output is
// needed: the compiler plans its buffers' reuse by it and the model check
// holds the buffers alive together apart by it.

#include <cstdint>
#include <utility>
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

// The number of the last function that reads each function's result, or
// `functions` for a result no function reads; `header_of(k)` is function
// k's header.
template <typename HeaderOf>
std::vector<std::uint32_t> LastReaders(std::uint32_t functions, HeaderOf&& header_of) {
  std::vector<std::uint32_t> last_reader(functions, functions);
  for (std::uint32_t reader = 1; reader < functions; ++reader) {
    for (const std::uint32_t operand : OperandsOf(&header_of(reader))) {
      // A binary function with a constant names itself.
      if (operand != reader) last_reader[operand] = reader;
    }
  }
  return last_reader;
}

// The number of the function after which each function's buffer may be
// reused: its last reader (`last_readers`, as LastReaders finds them), or
// the function count (never) for a result the host reads (`read_by_host(k)`)
// or no function reads, and for every input of a model of several, whose
// frame runs once per input, the last run reading every input written
// before it.
template <typename HeaderOf, typename ReadByHost>
std::vector<std::uint32_t> LastUses(std::vector<std::uint32_t> last_readers, HeaderOf&& header_of,
                                    ReadByHost&& read_by_host) {
  const auto functions = static_cast<std::uint32_t>(last_readers.size());
  std::vector<std::uint32_t> last_use = std::move(last_readers);
  std::uint32_t inputs = 0;
  for (std::uint32_t number = 0; number < functions; ++number) {
    if (header_of(number).type == initialization) ++inputs;
  }
  for (std::uint32_t number = 0; number < functions; ++number) {
    if (read_by_host(number) || (header_of(number).type == initialization && inputs > 1))
      last_use[number] = functions;
  }
  return last_use;
}

// The same for `functions` functions whose readers are not yet known.
template <typename HeaderOf, typename ReadByHost>
std::vector<std::uint32_t> LastUses(std::uint32_t functions, HeaderOf&& header_of,
                                    ReadByHost&& read_by_host) {
  return LastUses(LastReaders(functions, header_of), header_of, read_by_host);
}

}  // namespace kova::ddr
