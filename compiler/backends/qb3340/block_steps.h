#pragma once

// What the QB3340 block builders share: the checks with their messages, the
// rounding rules of the Config Block and the common first steps of a block.

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "kova/qb3340/engine_rules.h"
#include "qb3340/loader.h"
#include "qb3340/refusal_rules.h"

namespace kova::qb3340 {

inline constexpr std::int32_t kMaxLinks = 32;

// Sizes are computed wide and checked before they go into a 32-bit field
// (plane_layout.h counts a record's signed words in 64 bits).
inline std::int64_t Round8(std::int64_t x) { return (x + 7) / 8 * 8; }
inline bool FitsInt32(std::int64_t x) { return x <= std::numeric_limits<std::int32_t>::max(); }
// a x b for counts (not negative), held at the largest value instead of
// wrapping, so that any count check against it fails.
inline std::int64_t Product(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::int64_t>::max()
                                                : product;
}

// Floats of `planes` stored planes, held at the largest value like Product.
inline std::int64_t PlaneSetFloats(std::int64_t width, std::int64_t height, std::int64_t planes) {
  return Product(PlaneFloats(width, height), planes);
}

// "Wrong <field> in <Kind> Block", the form of every field refusal.
inline std::string WrongText(std::string_view field, std::string_view kind) {
  return "Wrong " + std::string(field) + " in " + std::string(kind) + " Block";
}

// Refuses with the field the engine rules name (null: the engine runs it)
// and the rule in words.
inline void ThrowIfRefused(const char* field, std::string_view kind, const std::string& rule) {
  if (field != nullptr) KOVA_QB3340_Loader::ThrowIf(true, WrongText(field, kind), rule);
}

// A count the node gives without its data: such an array is refused with
// its count's message rather than read.
inline bool Missing(const void* data, std::int64_t count) { return count > 0 && data == nullptr; }

// "<what> must hold <needed> values, and it holds <given>": the rule of
// every count check; `data` null where the node gives the count only.
inline std::string CountRule(std::string_view what, const std::string& needed, std::int64_t given,
                             const void* data) {
  return std::string(what) + " must hold " + needed + " values, and it holds " +
         std::to_string(given) + (Missing(data, given) ? " without the values themselves" : "");
}

// The block's field `field`, refused below 1 with "Wrong <field> in <Kind>
// Block".
inline std::int32_t AtLeastOne(std::int32_t value, std::string_view field, std::string_view kind) {
  if (value < 1)
    KOVA_QB3340_Loader::ThrowIf(true, WrongText(field, kind),
                                "the block's " + std::string(field) +
                                    " must be at least 1, and it is " + std::to_string(value));
  return value;
}
// The same, refused when negative.
inline std::int32_t NotNegative(std::int32_t value, std::string_view field, std::string_view kind) {
  if (value < 0)
    KOVA_QB3340_Loader::ThrowIf(true, WrongText(field, kind),
                                "the block's " + std::string(field) +
                                    " must not be negative, and it is " + std::to_string(value));
  return value;
}

// width and height of the block's input; kinds differ in how their
// height message is spelt.
template <class Record>
void ReadInputPlane(const onnx_node& node, Record& record, std::string_view kind,
                    std::string_view height_word) {
  record.width = AtLeastOne(node.input_width, "Width", kind);
  record.height = AtLeastOne(node.input_height, height_word, kind);
}

// The element-wise kinds stage whole rows in a slice; a vector (1 x 1) is
// one row of its channels.
template <class Record>
void CheckRowFitsSlice(const Record& record, std::string_view kind) {
  const bool vector = IsVector(record.width, record.height);
  const std::int64_t row = vector ? record.n_in_channels : record.width;
  KOVA_QB3340_Loader::ThrowIf(
      !RowFitsSlice(row), WrongText("Width", kind),
      "the block stages whole rows (a 1x1 tensor's channels as one row) in the engine's slice "
      "of " +
          std::to_string(kSliceFloats) + " floats, and a row here holds " + std::to_string(row) +
          ": feed the network a narrower input");
}

// use_relu and relu_value of the kinds that carry an activation; only one
// the block applies.
template <class Record>
void ReadActivation(const onnx_node& node, std::int32_t type, Record& record,
                    std::string_view kind) {
  record.use_relu = NotNegative(node.activation, "use_relu", kind);
  if (!AppliesActivation(type, node.activation)) {
    KOVA_QB3340_Loader::ThrowIf(true, WrongText("use_relu", kind),
                                ActivationRule(type, node.activation, node.activation_alpha));
  }
  KOVA_QB3340_Loader::ThrowIf(node.activation_alpha < 0.0f, WrongText("relu_value", kind),
                              "the activation's slope must not be negative, and it is " +
                                  std::to_string(node.activation_alpha));
  record.relu_value = node.activation_alpha;
}

inline bool HasPrelu(const onnx_node& node) {
  return node.activation == static_cast<std::int32_t>(activation_type::PRELU);
}

// PRELU slopes, one per channel, when the node's activation is PRELU.
inline void CheckPreluSlopes(const onnx_node& node, std::int64_t channels,
                             const std::string& text) {
  const bool wrong_count =
      node.prelu_slope_number != channels || Missing(node.prelu_slope, node.prelu_slope_number);
  if (!HasPrelu(node) || !wrong_count) return;
  KOVA_QB3340_Loader::ThrowIf(
      true, text,
      "the QB3340 takes one PRelu slope per channel, " + std::to_string(channels) +
          " here, and the slope has " + std::to_string(node.prelu_slope_number) +
          (node.prelu_slope_number == 1
               ? " value: repeat it, as a slope of shape [" + std::to_string(channels) + ", 1, 1]"
               : " values"));
}

// The per-filter arrays of a block with filters: bias, PRELU slopes and the
// batch normalization to fold must each have one value per filter.
inline void CheckFilterArrays(const onnx_node& node, std::int64_t filters, std::string_view kind,
                              std::string_view bias_text_end) {
  const std::string block = " in " + std::string(kind) + " block";
  const std::string per_filter = "none or one per filter, " + std::to_string(filters) + ",";
  KOVA_QB3340_Loader::ThrowIf((node.bias_number != 0 && node.bias_number != filters) ||
                                  Missing(node.bias, node.bias_number),
                              "Wrong size of biases" + block + std::string(bias_text_end),
                              CountRule("the bias", per_filter, node.bias_number, node.bias));
  CheckPreluSlopes(node, filters, "Wrong size of prelu" + block);
  const bool bn_missing = node.bn_scale == nullptr || node.bn_bias == nullptr ||
                          node.bn_mean == nullptr || node.bn_variance == nullptr;
  KOVA_QB3340_Loader::ThrowIf(
      node.bn_number != 0 && (node.bn_number != filters || bn_missing),
      "Wrong size of batch normalization" + block,
      CountRule("the batch normalization's scale, bias, mean and variance each", per_filter,
                node.bn_number, bn_missing ? nullptr : node.bn_scale));
}

}  // namespace kova::qb3340

namespace kova {

template <class Record>
Record& KOVA_QB3340_Loader::AppendRecord(const onnx_node& node, qb3340::BlockType type,
                                         std::string_view name, std::string_view kind,
                                         bool has_weights) {
  BlockRecord& block = blocks_.emplace_back();
  block.bytes.reset(new (std::nothrow) std::byte[sizeof(Record)]);
  ThrowIf(block.bytes == nullptr, "Error Alloc " + std::string(name),
          "this computer has no memory left for the block's record");
  Record& record = *new (block.bytes.get()) Record{};
  record.func.func_type = type;
  record.func.is_output = !IsResult(node)              ? 0
                          : type == qb3340::kLSTMBlock ? qb3340::LSTMIsOutput(LSTMResults(node))
                                                       : 1;
  if (!has_weights) weights_.emplace_back();
  record.func.index = node.index;
  CheckSources(node, type, kind);
  if (!qb3340::CarriesActivation(type)) MoveActivationToProducer(node, type, kind);
  // The engine computes nothing a result could hold.
  ThrowIf(IsResult(node) && qb3340::ComputesNothing(type), qb3340::WrongText("is_output", kind),
          "the engine computes nothing for this block, so it cannot be a network output: "
          "output the layers it reads, or end the network with a layer after it");
  if (node.index == 0) return record;  // reads the network input
  const std::string wrong_input = "Wrong Input For " + std::string(kind) + " Block";
  // A block without links reads the network input, where its kind may.
  const qb3340::NetworkInput network_input = qb3340::FindBlockKind(type)->network_input;
  ThrowIf(node.inputs_number == 0 && network_input != qb3340::NetworkInput::any_block, wrong_input,
          network_input == qb3340::NetworkInput::never
              ? "a block of this kind reads other layers only, and this one reads none"
              : "a block of this kind reads the network input only as the network's first "
                "layer, and this one is layer " +
                    std::to_string(node.index) + " and reads no other layer");
  record.func.n_inputs = node.inputs_number;
  std::memcpy(record.func.inputs, node.inputs, sizeof(std::int32_t) * node.inputs_number);
  return record;
}

}  // namespace kova
