/*
 * Turns a Conv node into a convolution function, ordinary or depthwise. It refuses a group, filter
 * count, kernel or stride the cluster cannot run, and checks activation, bias, weight count and
 * batch normalisation. For an ordinary convolution, it checks that one step of each unit's share
 * of rows fits the vector cores' banks. It reserves blocks for weights, any biases and any slopes,
 * then queues their writing in the board's layout with the normalisation folded in.
 */
#include <string>

#include <kova/convolution_tiling.h>
#include <kova/work_split.h>

#include "qb5590/format_rules.h"
#include "qb5590/loader.h"
#include "qb5590/normalisation.h"
#include "qb5590/refusal_rules.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertConvolution(const onnx_node& node, ddr::FuncHeader* base,
                                            std::uint8_t*& next_free) {
  auto* header = static_cast<ddr::ConvolutionHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  const ddr::FuncHeader* producer = Function(0, input);
  const std::uint32_t c = producer->channels;
  const std::uint32_t ca = producer->aligned_channels;

  // What the cluster runs, with this node's values, for every refusal of
  // the convolution's shape.
  const auto check = [&](bool refused, const char* reason) {
    if (!refused) return;
    Fail(reason,
         "ordinary convolutions take kernels of 1 to 13 and strides of 1 to 4, depthwise ones "
         "(group = the " +
             std::to_string(c) +
             " input channels, as many filters) 3x3 at stride 1x1 or 2x2; "
             "this one has group " +
             std::to_string(node.group) + ", " + std::to_string(node.output_channels) +
             " filters, kernel " + std::to_string(node.kernel_width) + "x" +
             std::to_string(node.kernel_height) + ", stride " + std::to_string(node.stride_width) +
             "x" + std::to_string(node.stride_height));
  };
  // Only group 1 or a group equal to the input channels is accepted; with one input channel the
  // two coincide and the convolution is taken as ordinary.
  check(node.group != 1 && node.group != static_cast<std::int64_t>(c), "Invalid group value");
  const bool depthwise = node.group != 1;
  if (!depthwise) {
    check(node.output_channels < 1, "Invalid filters quantity");
    check(node.kernel_width < 1 || node.kernel_width > 13, "Invalid kernel width value");
    check(node.kernel_height < 1 || node.kernel_height > 13, "Invalid kernel height value");
    check(node.stride_width < 1 || node.stride_width > 4, "Invalid stride width value");
    check(node.stride_height < 1 || node.stride_height > 4, "Invalid stride height value");
  } else {
    check(node.output_channels != static_cast<std::int64_t>(c), "Invalid filters value");
    check(node.kernel_width != 3, "Invalid kernel width value");
    check(node.kernel_height != 3, "Invalid kernel height value");
    check(node.stride_width != 1 && node.stride_width != 2, "Invalid stride width value");
    check(node.stride_height != 1 && node.stride_height != 2, "Invalid stride height value");
    check(node.stride_width != node.stride_height, "Invalid stride values");
  }
  // Called only for its refusals; the multiplier it returns is not kept here.
  ReluMultiplier(node, true);
  if (node.bias_number != 0 && node.bias == nullptr)
    Fail("Invalid bias",
         qb5590::PerChannelRule("bias", static_cast<std::uint32_t>(node.output_channels), node.bias,
                                node.bias_number));

  const auto n = static_cast<std::uint32_t>(node.output_channels);
  const auto kw = static_cast<std::uint32_t>(node.kernel_width);
  const auto kh = static_cast<std::uint32_t>(node.kernel_height);
  // For example, 16 filters of 3x3 over 3 channels take 432 weights; a depthwise one over 3
  // channels takes 27.
  const std::uint64_t expected_weights = std::uint64_t{depthwise ? 1 : n} * c * kh * kw;
  if (node.weights == nullptr || node.weights_number < 0 ||
      static_cast<std::uint64_t>(node.weights_number) != expected_weights) {
    Fail("Invalid weights size",
         "a convolution of " + std::to_string(n) + " filters of " + std::to_string(kw) + "x" +
             std::to_string(kh) + " over " + std::to_string(c) + " input channels" +
             (depthwise ? ", depthwise," : "") + " takes " + std::to_string(expected_weights) +
             " weights, and the node has " +
             (node.weights == nullptr ? "none" : std::to_string(node.weights_number)));
  }
  CheckBiasAndNormalisation(node, n);

  header->type = ddr::convolution;
  header->input = input;
  header->channels = n;
  header->aligned_channels = static_cast<std::uint32_t>(qb5590::RoundUpEven(n));
  FillKernelHeader(node, header, "Invalid kernel width value", "Invalid kernel height value");
  header->is_depthwise = depthwise ? 1 : 0;
  // Each unit's cluster tiles the convolution over that unit's rows.
  for (std::uint32_t unit = 0; unit < Units() && !depthwise; ++unit) {
    const ConvolutionBankUse use = ConvolutionBankUse::Steps(
        *producer, *header, UnitRows(header->side_height, unit, units->multi_unit));
    if (!use.FitsBanks()) {
      Fail("Convolution tile does not fit the vector cores' banks",
           "one step of the convolution puts at most " +
               std::to_string(VXU_BANK_SIZE / sizeof(float)) +
               " floats into each bank of a vector core, and this one " +
               std::to_string(use.windows) + " of input windows, " +
               std::to_string(use.weight_columns) + " of weight columns and " +
               std::to_string(use.results) + " of results (kernel " + std::to_string(kw) + "x" +
               std::to_string(kh) + ", " + std::to_string(c) + " input channels, " +
               std::to_string(n) + " filters): use fewer channels or filters, or a smaller kernel");
    }
  }

  const std::uint32_t na = header->aligned_channels;
  const std::uint64_t per_position = depthwise ? 1 : na;
  // Weights are stored per kernel position for each aligned filter and aligned input channel: a
  // 3x3 kernel with 5 filters and 3 channels takes 9 * 6 * 4 = 216 floats, a depthwise one 9 * 1 *
  // 4.
  const std::uint64_t weight_floats = std::uint64_t{kw} * kh * per_position * ca;
  // A normalisation alone still needs biases, since its shift is folded into them.
  const bool has_biases = node.bias_number != 0 || node.bn_number != 0;
  const bool has_slopes = node.activation == 3;
  float* weights = TakeConstants(next_free, weight_floats);
  float* biases = has_biases ? TakeConstants(next_free, n) : nullptr;
  float* slopes = has_slopes ? TakeConstants(next_free, n) : nullptr;
  header->weights = weights;
  header->biases = biases;
  header->prelus = slopes;
  if (has_slopes) CheckSlopes(node, n);

  // Runs from WriteConstants once the window is planned, then writes in order: kernel row, filter,
  // kernel column, input channel innermost.
  WriteConstantsLater(next_free, [=] {
    const qb5590::Normalisation norm(node, n);
    float* out = weights;
    for (std::uint32_t y = 0; y < kh; ++y) {
      if (depthwise) {
        for (std::uint32_t x = 0; x < kw; ++x) {
          for (std::uint32_t k = 0; k < ca; ++k) {
            *out++ = k < c ? norm.Weight(k, node.weights[(k * kh + y) * kw + x]) : 0.0f;
          }
        }
        continue;
      }
      for (std::uint32_t m = 0; m < na; ++m) {
        for (std::uint32_t x = 0; x < kw; ++x) {
          for (std::uint32_t k = 0; k < ca; ++k) {
            *out++ =
                m < n && k < c
                    ? norm.Weight(m, node.weights[((std::uint64_t{m} * c + k) * kh + y) * kw + x])
                    : 0.0f;
          }
        }
      }
    }
    if (biases != nullptr) {
      for (std::uint32_t m = 0; m < n; ++m) {
        // Without a bias the normalisation folds onto zero.
        const float bias = node.bias_number != 0 ? node.bias[m] : 0.0f;
        biases[m] = norm.Bias(m, bias);
      }
      // An odd filter count leaves one aligned slot, which gets a zero bias.
      if (na > n) biases[n] = 0.0f;
    }
    if (slopes != nullptr) WriteSlopes(node, n, slopes, na);
  });

  ReplicateToUnits(header->number);
}

}  // namespace kova
