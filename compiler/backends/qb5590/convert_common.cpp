// Steps every converter shares: node messages, operands, activations, the
// base fill and constant blocks.

#include <algorithm>
#include <string>
#include <utility>

#include <kova/memory_map.h>

#include "qb5590/format_rules.h"
#include "qb5590/loader.h"
#include "qb5590/refusal_rules.h"

namespace kova {
namespace {

// Words for an activation code in refusal messages; code 4 also tells how the model can be changed
// so that it passes.
std::string ActivationName(std::int32_t code) {
  switch (code) {
    case 1: return "Relu";
    case 2: return "LeakyRelu";
    case 3: return "PRelu";
    case 4:
      return "ReLU6 (a Clip of 0 and 6 after a convolution): keep the Clip apart, after a BatchNormalization or Relu";
    default: return "activation code " + std::to_string(code);
  }
}

}  // namespace

// Every refusal carries code 4 and names the kind and number of the function being converted.
void KOVA_QB5590_Loader::Fail(const std::string& reason, const std::string& rule) const {
  ThrowIf(true, 4, reason, current_kind, current_number, rule);
}

void KOVA_QB5590_Loader::FailIf(bool condition, const char* reason, const std::string& rule) const {
  if (condition) Fail(reason, rule);
}

// Sources count only tensors the board computes, so constants are not counted here.
void KOVA_QB5590_Loader::CheckInputCount(const onnx_node& node, std::int32_t expected) const {
  if (node.sources_number != expected) {
    Fail("Invalid input number", "this function reads " + std::to_string(expected) +
                                     " tensor(s) the board computes, and the node has " +
                                     std::to_string(node.sources_number));
  }
}

// Turns a node source into a function number: sources from 0 upwards are layers numbered after the
// network inputs, and negative ones are inputs, -1 being input 0. With 2 inputs, source 0 gives 2,
// -2 gives 1, and -3 is refused.
std::uint32_t KOVA_QB5590_Loader::Operand(const onnx_node& node, std::int32_t i) const {
  const std::int32_t source = node.sources[i];
  std::int64_t number;
  if (source >= 0) {
    number = std::int64_t{source} + input_count;
  } else {
    number = -std::int64_t{source} - 1;
    if (number >= input_count) {
      Fail("Invalid input value", "operand " + std::to_string(i) + " names network input " +
                                      std::to_string(number) + ", and the model has " +
                                      std::to_string(input_count));
    }
  }
  // Operands must be functions converted earlier, so numbering order is also evaluation order.
  if (number >= current_number) {
    Fail("Invalid input value", "operand " + std::to_string(i) + " is function " +
                                    std::to_string(number) +
                                    ", which does not come before this one: a layer reads only "
                                    "results computed before it");
  }
  return static_cast<std::uint32_t>(number);
}

void KOVA_QB5590_Loader::FailIfDenseOperand(const ddr::FuncHeader* header) const {
  // Only multi-unit mode splits a dense result between the units, so single-unit models skip the
  // check.
  if (!units->multi_unit) return;
  for (std::uint32_t operand : qb5590::OperandsOf(header)) {
    if (Function(0, operand)->type == ddr::dense) {
      Fail("Dense operand is not supported in multi-unit mode",
           "in multi-unit mode a dense layer's channels are split between the units, and this "
           "function reads only its own unit's share of function " +
               std::to_string(operand) + ": compile single-unit");
    }
  }
}

// Kinds whose header has no place for an activation must not lose one.
void KOVA_QB5590_Loader::CheckNoActivation(const onnx_node& node) const {
  if (node.activation != 0)
    Fail("Invalid relu type", "this function applies no activation, and the node carries " +
                                  ActivationName(node.activation));
}

// Returns the multiplier applied to negative values: 0 for Relu, the slope for LeakyRelu, and 1
// for no activation or PRelu, whose slopes lie in their own block. A negative slope is refused
// whatever the code, and PRelu is refused when the function has no slope block.
float KOVA_QB5590_Loader::ReluMultiplier(const onnx_node& node, bool has_prelus) const {
  const std::int32_t code = node.activation;
  if (code < 0 || code > 3 || node.activation_alpha < 0.0f || (code == 3 && !has_prelus)) {
    Fail("Invalid relu type",
         "this function applies Relu, LeakyRelu of slope 0 or more" +
             std::string(has_prelus ? " and PRelu" : "") + ", and the node carries " +
             ActivationName(code) +
             (code == 2 ? " of slope " + std::to_string(node.activation_alpha) : ""));
  }
  if (code == 1) return 0.0f;
  if (code == 2) return node.activation_alpha;
  return 1.0f;
}

void KOVA_QB5590_Loader::FillShape(ddr::FuncHeader* header, ddr::FunctionType type,
                                   std::uint32_t input, std::uint64_t channels,
                                   std::uint64_t side_height, std::uint64_t side_width) const {
  // No dimension of a tensor can exceed the words of the window; beyond that
  // the 32-bit fields would wrap.
  constexpr std::uint64_t kLargest = SDRAM_SIZE / 4;
  // Each dimension is checked alone first, so that the product of three in-range values cannot
  // overflow 64 bits before it is compared.
  if (channels > kLargest || side_height > kLargest || side_width > kLargest ||
      channels * side_height * side_width > kLargest) {
    ThrowIf(true, 4, "Model is too big", "", -1,
            "a result must fit the model window of " + qb5590::BytesText(SDRAM_SIZE) +
                ", and this one has " + qb5590::ShapeText(channels, side_height, side_width));
  }
  header->type = type;
  header->input = input;
  header->channels = static_cast<std::uint32_t>(channels);
  // Channels are rounded up to an even count, e.g. 5 gives 6; constant blocks and padded writes
  // rely on this count.
  header->aligned_channels = static_cast<std::uint32_t>(qb5590::RoundUpEven(channels));
  header->side_width = static_cast<std::uint32_t>(side_width);
  qb5590::SplitWidth(header);
  header->side_height = static_cast<std::uint32_t>(side_height);
  // The height kept is unit 0's band of rows; the substrate starts with no margins, exactly the
  // tensor, until GiveProducerMargins or ComputeSeams widen it.
  header->height = UnitRows(header->side_height, 0, units->multi_unit);
  header->substrate_width = header->side_width;
  header->substrate_height = header->height;
}

void KOVA_QB5590_Loader::FillBase(ddr::FuncHeader* header, ddr::FunctionType type,
                                  std::uint32_t input) const {
  const ddr::FuncHeader* producer = Function(0, input);
  // Used by functions whose result has their producer's shape.
  FillShape(header, type, input, producer->channels, producer->side_height, producer->side_width);
}

// Reserves a block of floats at next_free and moves next_free past it, rounding up to an even
// count: 3 floats take 16 bytes.
float* KOVA_QB5590_Loader::TakeConstants(std::uint8_t*& next_free, std::uint64_t floats) {
  const std::uint64_t taken = static_cast<std::uint64_t>(next_free - units->bases[0]);
  // The first test keeps the multiply from overflowing; the second refuses a block whose end,
  // counted from unit 0's base, passes the window.
  if (floats > SDRAM_SIZE / 4 || taken + qb5590::RoundUpEven(floats) * 4 > SDRAM_SIZE) {
    ThrowIf(true, 4, "Model is too big", "", -1,
            "the weights and other constants of every layer lie in the model window of " +
                qb5590::BytesText(SDRAM_SIZE) + "; the layers before this one take " +
                qb5590::BytesText(taken) + ", and this one adds " + qb5590::BytesText(floats * 4));
  }
  floats = qb5590::RoundUpEven(floats);
  auto* block = reinterpret_cast<float*>(next_free);
  next_free += floats * 4;
  return block;
}

// The writer's end tells WriteConstants how much of the window must be claimed before it runs.
void KOVA_QB5590_Loader::WriteConstantsLater(const std::uint8_t* end, std::function<void()> write) {
  constants.writers.push_back({end, std::move(write)});
}

void KOVA_QB5590_Loader::CheckSlopes(const onnx_node& node, std::uint32_t count) const {
  // A PRelu takes one slope shared by all channels or exactly one per channel; anything else, or
  // no slopes at all, is refused.
  if (node.prelu_slope == nullptr ||
      (node.prelu_slope_number != 1 &&
       node.prelu_slope_number != static_cast<std::int64_t>(count))) {
    Fail("Invalid weights size", "a PRelu takes one slope for all channels or one per channel (" +
                                     std::to_string(count) + "), and the node has " +
                                     std::to_string(node.prelu_slope_number));
  }
}

void KOVA_QB5590_Loader::WriteSlopes(const onnx_node& node, std::uint32_t count, float* destination,
                                     std::uint32_t padded) {
  // One slope shared by every channel is broadcast.
  const bool shared = node.prelu_slope_number == 1;
  // Entries from count up to the padded length get a slope of zero.
  for (std::uint32_t c = 0; c < padded; ++c) {
    destination[c] = c < count ? node.prelu_slope[shared ? 0 : c] : 0.0f;
  }
}

void KOVA_QB5590_Loader::CheckBiasAndNormalisation(const onnx_node& node,
                                                   std::uint32_t outputs) const {
  const auto count = static_cast<std::int64_t>(outputs);
  if (node.bias_number != 0 && (node.bias == nullptr || node.bias_number != count))
    Fail("Invalid bias", qb5590::PerChannelRule("bias", outputs, node.bias, node.bias_number));
  // A batch normalisation needs all four arrays, and its count must equal the outputs.
  const bool normalisation_complete = node.bn_scale != nullptr && node.bn_bias != nullptr &&
                                      node.bn_mean != nullptr && node.bn_variance != nullptr;
  if (node.bn_number != 0 && (node.bn_number != count || !normalisation_complete)) {
    Fail("Invalid weights size",
         normalisation_complete
             ? qb5590::PerChannelRule("batch normalisation value", outputs, node.bn_scale,
                                      node.bn_number)
             : "a batch normalisation needs its scale, bias, mean and variance, and one of them "
               "is missing");
  }
}

void KOVA_QB5590_Loader::CheckOutputSize(const onnx_node& node,
                                         const ddr::FuncHeader* header) const {
  // A size of 0 or less in the node is unknown and is not compared.
  if ((node.output_width > 0 &&
       static_cast<std::uint32_t>(node.output_width) != header->side_width) ||
      (node.output_height > 0 &&
       static_cast<std::uint32_t>(node.output_height) != header->side_height)) {
    Fail("Invalid output size",
         "the QB5590 computes a result " + std::to_string(header->side_width) + " wide and " +
             std::to_string(header->side_height) + " high, and the model's shapes say " +
             std::to_string(node.output_width) + " wide and " + std::to_string(node.output_height) +
             " high");
  }
}

// Widens the producer's buffer so that the consumer finds the margins it
// reads or writes around the tensor.
void KOVA_QB5590_Loader::GiveProducerMargins(std::uint32_t producer, std::uint32_t right,
                                             std::uint32_t bottom, std::uint32_t left,
                                             std::uint32_t top) {
  ddr::FuncHeader* p = Function(0, producer);
  // The old right and bottom margins are taken before the left and top ones change, so each margin
  // only grows. With width 10, left 1 and substrate width 13, the right margin is 2; asking for
  // left 2 and right 1 gives left 2 and width 2 + 10 + 2 = 14.
  const std::uint32_t old_right = p->substrate_width - p->substrate_left - p->side_width;
  const std::uint32_t old_bottom = p->substrate_height - p->substrate_top - p->height;
  p->substrate_left = std::max(p->substrate_left, left);
  p->substrate_top = std::max(p->substrate_top, top);
  p->substrate_width = p->substrate_left + p->side_width + std::max(old_right, right);
  p->substrate_height = p->substrate_top + p->height + std::max(old_bottom, bottom);
}

}  // namespace kova
