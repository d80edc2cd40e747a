#pragma once

// Which fields of a function header are addresses. The compiler turns them
// from its own pointers into window offsets, the cluster program turns the
// offsets into its pointers, and the model check holds them to the
// window: all three walk the fields through ForEachAddress, so a field
// added to a record is an address for all of them at once.

#include <cstdint>
#include <type_traits>

#include "kova/model_format.h"

namespace kova::ddr {

// What an address points at, and whether a header may leave it 0 (absent).
enum class AddressKind {
  buffer,             // `data` and `substrate`: the function's own buffer
  output,             // `last`: the output copy, 0 unless the host reads it
  constant,           // constant data the kind always has
  optional_constant,  // constant data the kind may go without
};

namespace address_fields {

// `Derived` with the constness of `Base`.
template <typename Derived, typename Base>
using Like = std::conditional_t<std::is_const_v<Base>, const Derived, Derived>;

template <typename Derived, typename Base>
Like<Derived, Base>& As(Base& header) {
  return static_cast<Like<Derived, Base>&>(header);
}

}  // namespace address_fields

// Calls `visit(address, kind)` for every address field of `header`, in
// record order; `address` is the field's u64, writable when `header` is.
template <typename Header, typename Visitor>
void ForEachAddress(Header& header, Visitor&& visit) {
  static_assert(std::is_same_v<std::remove_const_t<Header>, FuncHeader>);
  using address_fields::As;
  visit(header.data_address, AddressKind::buffer);
  visit(header.substrate_address, AddressKind::buffer);
  visit(header.last_address, AddressKind::output);
  switch (header.type) {
    case addition:
    case subtraction:
    case multiplication: {
      // The constant second operand, slopes and biases are all optional;
      // only multiplication's kernel reads the biases, the others leave them 0.
      auto& binary = As<BinaryFuncHeader>(header);
      visit(binary.weights_address, AddressKind::optional_constant);
      visit(binary.prelus_address, AddressKind::optional_constant);
      visit(binary.biases_address, AddressKind::optional_constant);
      break;
    }
    case scale: {
      auto& scale = As<ScaleHeader>(header);
      visit(scale.multipliers_address, AddressKind::constant);
      visit(scale.adders_address, AddressKind::constant);
      break;
    }
    case convolution: {
      auto& convolution = As<ConvolutionHeader>(header);
      visit(convolution.weights_address, AddressKind::constant);
      visit(convolution.biases_address, AddressKind::optional_constant);
      visit(convolution.prelus_address, AddressKind::optional_constant);
      break;
    }
    case dense: {
      auto& dense = As<DenseHeader>(header);
      visit(dense.weights_address, AddressKind::constant);
      visit(dense.biases_address, AddressKind::optional_constant);
      visit(dense.prelus_address, AddressKind::optional_constant);
      break;
    }
    default: break;
  }
}

// Whether a header may hold 0 in a field of this kind.
constexpr bool MayBeAbsent(AddressKind kind) {
  return kind == AddressKind::output || kind == AddressKind::optional_constant;
}

}  // namespace kova::ddr
