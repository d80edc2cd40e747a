/*
 * Turns a QB3340 refusal into the rule it broke, spelled out with the values that break it, for
 * text that follows the refusal's own message. Small helpers format sizes as WxH and list the
 * kernel and pooling windows held in the engine's variant tables. Each public function chooses its
 * wording from the refused field or the block kind, then splices in that block's numbers.
 * ConvolutionRule hands its activation case to ActivationRule, and LSTMWeightsRule names the
 * reading block through BlockKindName. Nothing here keeps state, so the functions can be called in
 * any order.
 */
#include "qb3340/refusal_rules.h"

#include <algorithm>

#include "kova/qb3340/convolution_tiling.h"
#include "kova/saturating.h"

namespace kova::qb3340 {
namespace {

// Formats a pair as "WIDTHxHEIGHT", e.g. Size(224, 112) gives "224x112"; the same form serves
// kernels, strides and feature maps.
std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Accepts any table whose elements have kernel_width and kernel_height and joins their sizes with
// ", " (entries 1x1 and 3x3 would read "1x1, 3x3"). The separator is added only once text is
// non-empty, so there is no leading comma, and an empty table gives "".
std::string Windows(const auto& table) {
  std::string text;
  for (const auto& v : table) {
    if (!text.empty()) text += ", ";
    text += Size(v.kernel_width, v.kernel_height);
  }
  return text;
}

// Joins like Windows, but each entry also gives its stride and, for kAllSides or kRightBottom
// padding, a note on where the padding lies; any other padding value adds no note.
std::string PoolingWindows(const auto& table) {
  std::string text;
  for (const PoolingVariant& v : table) {
    if (!text.empty()) text += ", ";
    text += Size(v.kernel_w, v.kernel_h) + " stride " + Size(v.stride_w, v.stride_h);
    if (v.padding == WindowPadding::kAllSides) text += " padded alike on all sides";
    if (v.padding == WindowPadding::kRightBottom)
      text += " with a column and a row after the input";
  }
  return text;
}

// An activation code with no case falls to a generic phrase, so the rule text is still produced
// for it.
const char* ActivationName(std::int32_t activation) {
  switch (activation) {
    case kReluActivation: return "Relu";
    case kLeakyActivation: return "LeakyRelu";
    case kSlopeActivation: return "PRelu";
    case 4: return "ReLU6 (Clip 0..6)";
    default: return "an unknown activation";
  }
}

}  // namespace

// Any type without a case reads "unknown", so callers can pass a kind without checking it first.
const char* BlockKindName(std::int32_t type) {
  switch (type) {
    case kConcatBlock: return "Concat";
    case kConvolutionBlock: return "Convolution";
    case kMaxPoolingBlock: return "MaxPooling";
    case kDenseBlock: return "Dense";
    case kGlobalAveragePoolingBlock: return "GlobalAveragePooling";
    case kAddBlock: return "Add";
    case kUpsampleBlock: return "Upsample";
    case kAvgPoolingBlock: return "AvgPooling";
    case kLSTMBlock: return "LSTM";
    case kScaleBlock: return "Scale";
    case kTransposeBlock: return "Transpose";
    case kMatMulBlock: return "MatMul";
    case kSliceBlock: return "Slice";
    case kConvTransposeBlock: return "ConvTranspose";
    case kReshapeBlock: return "Reshape";
    case kSigmoidBlock: return "Sigmoid";
    case kAbsBlock: return "Abs";
    case kMulBlock: return "Mul";
    default: return "unknown";
  }
}

// field is compared exactly against the names the refusal uses, and an unrecognised field gives an
// empty string. Both width cases come from the stride-2 evenness rule: "Width" reports the input
// and output widths, while "Out Width" reports the output width with the input in brackets.
std::string ConvolutionRule(std::string_view field, const ConvolutionFields& conv) {
  const std::string kernel = Size(conv.kernel_width, conv.kernel_height);
  if (field == "Width") {
    return "a stride-2 " + kernel +
           " convolution reads two input columns per output column, so the widths in and "
           "out of every stride-2 stage must be even (export at 224x224, not 225x225): input "
           "width " +
           std::to_string(conv.width) + ", output width " + std::to_string(conv.out_width);
  }
  if (field == "Out Width") {
    return "a stride-2 " + kernel + " convolution must give an even output width, it gives " +
           std::to_string(conv.out_width) + " (input width " + std::to_string(conv.width) +
           "): choose an input size whose stride-2 stages all stay even";
  }
  if (field == "kernel_size") {
    return "the QB3340 runs the kernels " + Windows(kConvolutionVariants) + ", not " + kernel;
  }
  // Reports the padding as pad_w only and the stride as stride_w x stride_h, so a 3x3 kernel with
  // pad 1 at stride 3x3 reads "with padding 1 at other strides, not at stride 3x3".
  if (field == "stride") {
    return "the QB3340 runs this " + kernel + " kernel with padding " + std::to_string(conv.pad_w) +
           " at other strides, not at stride " + std::to_string(conv.stride_w) + "x" +
           std::to_string(conv.stride_h);
  }
  // Both pads go into the text together with the output size they produce from the input size.
  if (field == "pad") {
    return "padding must be none or (kernel - 1) / 2 on every side alike, as the QB3340 runs "
           "it for a " +
           kernel + " kernel: pads " + std::to_string(conv.pad_w) + " (columns) and " +
           std::to_string(conv.pad_h) + " (rows) give " + Size(conv.out_width, conv.out_height) +
           " from " + Size(conv.width, conv.height);
  }
  // The convolution fields carry no slope, so 0.0f is passed, and a LeakyRelu here reads "of slope
  // 0.000000".
  if (field == "use_relu") return ActivationRule(kConvolutionBlock, conv.use_relu, 0.0f);
  return "";
}

std::string TilingRule(const ConvolutionFields& conv) {
  // One input channel per group is the last size the search tries.
  const std::int64_t kernel_area = std::int64_t{conv.kernel_width} * conv.kernel_height;
  // Rounds the filter count up to a multiple of 8: 30 filters gives (30 + 7) / 8 * 8 = 32, and 32
  // stays 32. The int64 operands keep large kernels and filter counts from overflowing 32-bit
  // arithmetic.
  const std::int64_t filters_per_row = (std::int64_t{conv.n_filters} + 7) / 8 * 8;
  const std::int64_t group_rows = Even(kernel_area + 1);
  // When even a one-channel group's table exceeds kMaxGroupWords, no input width helps, so the
  // only advice is fewer filters.
  if (group_rows * filters_per_row > kMaxGroupWords) {
    return "one input channel's filter table, " + std::to_string(group_rows) + " rows of " +
           std::to_string(filters_per_row) + " filters, must fit " +
           std::to_string(kMaxGroupWords) + " words: use fewer filters";
  }
  // The widest row is the smaller of two limits: what the slice holds per group row, and what the
  // work buffer holds per rounded filter row. Both divisions floor.
  const std::int64_t widest = std::min(std::int64_t{kSliceFloats} / group_rows,
                                       std::int64_t{kWorkBufferFloats} / filters_per_row);
  return "one output row must fit the engine's tile: a " +
         Size(conv.kernel_width, conv.kernel_height) + " convolution into " +
         std::to_string(conv.n_filters) + " filters takes rows of at most about " +
         std::to_string(widest) + " columns, and this one is " + std::to_string(conv.out_width) +
         " wide (input " + Size(conv.width, conv.height) + "): feed the network a narrower input";
}

std::string ActivationRule(std::int32_t type, std::int32_t activation, float alpha) {
  std::string applied;
  // Which activations a block applies depends only on its type: convolution and dense take three,
  // Add and Mul two, MaxPooling none of its own, and any other type none.
  switch (type) {
    case kConvolutionBlock:
    case kDenseBlock: applied = "Relu, LeakyRelu and PRelu"; break;
    case kAddBlock:
    case kMulBlock: applied = "Relu and LeakyRelu"; break;
    case kMaxPoolingBlock:
      applied =
          "none of its own (a Relu or LeakyRelu of slope 0 or more moves onto the "
          "convolution, Add or Mul before it when nothing else reads that)";
      break;
    default: applied = "none"; break;
  }
  std::string rule =
      "this block applies " + applied + ", and the node carries " + ActivationName(activation);
  // Only LeakyRelu carries a slope; std::to_string prints a float with six decimals, so 0.1f reads
  // "0.100000".
  if (activation == kLeakyActivation) rule += " of slope " + std::to_string(alpha);
  return rule + ": put the activation after a convolution or dense layer, or leave it out";
}

std::string LSTMWeightsRule(std::int64_t gates, std::int64_t hidden, std::int64_t input,
                            std::int64_t w_needed, std::int64_t w_values, std::int32_t read) {
  // The step count reads "1 value" but "3 values"; w_needed is printed as given, not recomputed
  // from the three factors.
  std::string rule = "the kit sizes every LSTM by the network input, whose steps hold " +
                     std::to_string(input) + (input == 1 ? " value" : " values") +
                     ", so W must hold " + std::to_string(gates) + " x " + std::to_string(hidden) +
                     " x " + std::to_string(input) + " = " + std::to_string(w_needed) +
                     " values, and it holds " + std::to_string(w_values);
  // When W's length divides evenly by gates x hidden, the quotient is the step size W was made
  // for. For example, gates 4, hidden 8 and 96 values give 96 % 32 = 0 and "steps of 3 values".
  // The w_values > 0 test keeps an empty W from claiming steps of 0.
  if (w_values > 0 && w_values % (gates * hidden) == 0)
    rule += ", for steps of " + std::to_string(w_values / (gates * hidden)) + " values";
  // read is -1 when the LSTM reads the network input, and then no reader kind is named.
  if (read >= 0)
    rule +=
        "; this one reads what a block of kind " + std::string(BlockKindName(read)) + " computes";
  return rule +
         ": an LSTM reads the network input (as it lies or through a Transpose), not another "
         "LSTM's Y or another layer's result";
}

std::string EngineMemoryRule(const EngineMemoryFigures& figures, bool at_block) {
  const auto bytes = [](std::uint64_t floats) {
    // The test comes before the multiply so floats * sizeof(float) cannot wrap. Any count above
    // kSaturated / sizeof(float) prints as a phrase instead of a byte count, and that includes a
    // total of kSaturated.
    return floats > saturating::kSaturated / sizeof(float)
               ? std::string("more than any engine holds")
               : std::to_string(floats * sizeof(float)) + " bytes";
  };
  // The five parts, pool included, are summed through saturating::Add rather than plain +, and the
  // sum then goes through bytes like each part.
  std::uint64_t total = 0;
  for (const std::uint64_t part :
       {figures.model_floats, figures.result_copies_floats, figures.input_slots_floats,
        figures.result_outputs_floats, figures.pool_floats})
    total = saturating::Add(total, part);
  const std::string parts = "(" + bytes(figures.model_floats) + "), two copies of its results (" +
                            bytes(figures.result_copies_floats) + "), two input slots (" +
                            bytes(figures.input_slots_floats) + "), the results' outputs (" +
                            bytes(figures.result_outputs_floats) + ") and the scratch pool";
  const std::string engine = "the engine's memory, " + bytes(kEngineMemoryFloats) + ", must hold ";
  // With at_block, pool_floats is the pool at the moment this block's output is taken, and the
  // advice targets that layer; otherwise it is the pool at its busiest over the whole model.
  if (at_block) {
    return engine + "the model " + parts + ", which reaches " + bytes(figures.pool_floats) +
           " when this block's output is taken: " + bytes(total) +
           " in all; feed the network a smaller input, or give this layer fewer channels";
  }
  return "the whole model does not fit: " + engine + "its records and weights " + parts +
         " at its busiest (" + bytes(figures.pool_floats) + "): " + bytes(total) +
         " in all; use fewer or smaller layers, or a smaller input";
}

std::string PoolingRule(std::string_view field, bool max_pooling, std::int32_t kernel_w,
                        std::int32_t kernel_h, std::int32_t stride_w, std::int32_t stride_h,
                        std::int32_t pad, std::int32_t pad_end, std::int64_t width) {
  // pad_end only adds a note when nonzero; its value is not printed.
  const std::string window = Size(kernel_w, kernel_h) + " stride " + Size(stride_w, stride_h) +
                             " padding " + std::to_string(pad) +
                             (pad_end != 0 ? " (and after the input)" : "");
  // The supported-window list comes from the max or the average variant table, chosen by
  // max_pooling.
  const std::string runs =
      max_pooling ? PoolingWindows(kMaxPoolingVariants) : PoolingWindows(kAvgPoolingVariants);
  // Only "Width" has its own wording; every other field falls through to the list of windows the
  // engine pools.
  if (field == "Width") {
    return "the windows must stay on the input or on the padding the engine adds (no "
           "ceil_mode window past the input), and a tile's rows must fit the engine's slice: " +
           window + " over " + std::to_string(width) + " columns does not";
  }
  return "the QB3340 pools windows of " + runs + ", not " + window;
}

}  // namespace kova::qb3340
