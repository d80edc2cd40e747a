/*
 * Converts a dense layer node into a DenseHeader. It checks that the node reads its producer's
 * tensor and that the weight count equals input features times outputs. It then reserves constant
 * space for weights, for biases and for PReLU slopes when these are needed, and defers writing
 * them to a callback. Weights are laid out per unit of the split from SplitDenseChannels: each
 * unit gets one row per input pixel and stored channel, across its block of output columns, with
 * zeros in the padding. After replication, each unit's header gets its own output count from the
 * split.
 */
#include "qb5590/dense_split.h"
#include "qb5590/loader.h"
#include "qb5590/normalisation.h"
#include "qb5590/refusal_rules.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertDense(const onnx_node& node, ddr::FuncHeader* base,
                                      std::uint8_t*& next_free) {
  auto* header = static_cast<ddr::DenseHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  // A count below 1 is refused here, because n below is the same count taken as unsigned.
  FailIf(
      node.output_channels < 1, "Invalid filters quantity",
      "a dense layer has 1 output or more, and this one " + std::to_string(node.output_channels));
  header->relu_multiplier = ReluMultiplier(node, true);

  const ddr::FuncHeader* producer = Function(0, input);
  const std::uint32_t h = producer->side_height;
  const std::uint32_t w = producer->side_width;
  const std::uint32_t c = producer->channels;
  const std::uint32_t ca = producer->aligned_channels;
  const auto n = static_cast<std::uint32_t>(node.output_channels);
  // Counted in 64 bits from the producer's real channels: a 7x7x64 producer gives 3136 features,
  // so with 10 outputs the node must carry 31360 weights.
  const std::uint64_t features = std::uint64_t{h} * w * c;
  // The weights are read in the layout of the node's own input, which must
  // be the tensor the producer gives. A vector has one order however its
  // values are named: the channels of a dense result, or the row or column
  // that an element-wise layer after it gives.
  const bool same_layout = node.input_height == static_cast<std::int64_t>(h) &&
                           node.input_width == static_cast<std::int64_t>(w) &&
                           node.input_channels == static_cast<std::int64_t>(c);
  // Counts how many of the node's input axes are longer than 1.
  const int named_axes =
      (node.input_height > 1) + (node.input_width > 1) + (node.input_channels > 1);
  // A 1x1 producer may be read as a vector on one named axis, for example a 1x1x512 producer read
  // with width 512 and height and channels of 1; the length itself is then held by the weight
  // count check below.
  const bool vector_read_as_vector = h == 1 && w == 1 && node.input_height <= 1 && named_axes <= 1;
  if (!same_layout && !vector_read_as_vector) {
    Fail("Invalid weights size",
         "a dense layer's weights follow the layout of the tensor it reads, and the node reads " +
             qb5590::ShapeText(node.input_channels, node.input_height, node.input_width) +
             " where the layer before it gives " + qb5590::ShapeText(*producer));
  }
  // The count must match exactly; a null pointer or a negative count is refused too, and the
  // message says "none" for a null pointer.
  if (node.weights == nullptr || node.weights_number < 0 ||
      static_cast<std::uint64_t>(node.weights_number) != features * n) {
    Fail("Invalid weights size",
         "a dense layer of " + std::to_string(n) + " outputs over " + std::to_string(features) +
             " inputs takes " + std::to_string(features * n) + " weights, and the node has " +
             (node.weights == nullptr ? "none" : std::to_string(node.weights_number)));
  }
  CheckBiasAndNormalisation(node, n);

  FillShape(header, ddr::dense, input, n, 1, 1);
  // Splits the n outputs over four unit slots; the loops below use channels, block and total from
  // it, and even is used per unit at the end.
  const qb5590::DenseSplit split = qb5590::SplitDenseChannels(n, units->multi_unit);

  // Rows are counted over aligned channels, so padding channels also take rows, and each row is
  // split.total floats wide.
  const std::uint64_t row_count = std::uint64_t{h} * w * ca;
  // Space is reserved with batch normalisation alone, because norm.Bias can make a bias from a
  // zero one.
  const bool has_biases = node.bias_number != 0 || node.bn_number != 0;
  // Slopes are kept only for activation code 3; they go to the header's prelus field and are
  // checked by CheckSlopes.
  const bool has_slopes = node.activation == 3;
  // Reserved in the order weights, biases, slopes from next_free; the deferred writer fills the
  // pointers taken here.
  float* weights = TakeConstants(next_free, row_count * split.total);
  float* biases = has_biases ? TakeConstants(next_free, split.total) : nullptr;
  float* slopes = has_slopes ? TakeConstants(next_free, split.total) : nullptr;
  header->weights = weights;
  header->biases = biases;
  header->prelus = slopes;
  if (has_slopes) CheckSlopes(node, n);

  WriteConstantsLater(next_free, [=] {
    const qb5590::Normalisation norm(node, n);
    auto weight = [&](std::uint32_t o, std::uint64_t feature) {
      // With transpose_weights 1 the weights are feature-major, otherwise output-major: for 3136
      // features, 10 outputs, o 2 and feature 5, that is index 52 or 6277.
      const std::uint64_t index =
          node.transpose_weights == 1 ? feature * n + o : std::uint64_t{o} * features + feature;
      return norm.Weight(o, node.weights[index]);
    };
    // Each unit's rows hold its channels' weights for one input element, in
    // the order the cluster lays the input vector out: pixel by pixel, every
    // stored channel.
    float* out = weights;
    std::uint32_t first_output = 0;
    // Four unit slots; a slot with no channels gets no rows, and first_output carries on past the
    // outputs of earlier units.
    for (std::uint32_t unit = 0; unit < 4; ++unit) {
      const std::uint32_t count = split.channels[unit];
      if (count == 0) continue;
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          for (std::uint32_t k = 0; k < ca; ++k) {
            // The source feature index is channel-major, (k*h+y)*w+x, while the loops run pixel by
            // pixel: for h=w=2, k=1, y=0, x=1 it is 5.
            const std::uint64_t feature = (std::uint64_t{k} * h + y) * w + x;
            for (std::uint32_t j = 0; j < split.block[unit]; ++j) {
              *out++ = k < c && j < count ? weight(first_output + j, feature) : 0.0f;
            }
          }
        }
      }
      first_output += count;
    }
    if (biases != nullptr) {
      for (std::uint32_t o = 0; o < split.total; ++o) {
        // Slots from n up to split.total get 0; below n, a missing bias is taken as 0 before
        // normalisation.
        const float bias = o < n && node.bias_number != 0 ? node.bias[o] : 0.0f;
        biases[o] = o < n ? norm.Bias(o, bias) : 0.0f;
      }
    }
    // Writes split.total slopes, so padding slots are covered too.
    if (slopes != nullptr) WriteSlopes(node, n, slopes, split.total);
  });

  ReplicateToUnits(header->number);
  // Each unit's own copy of the header gets its share of the outputs and its even count from the
  // split.
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    auto* own = static_cast<ddr::DenseHeader*>(Function(unit, header->number));
    own->cluster_output_channels = split.channels[unit];
    own->cluster_output_aligned_channels = split.even[unit];
  }
}

}  // namespace kova
