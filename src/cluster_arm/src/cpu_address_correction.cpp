/*
 * Turns the offsets stored in this cluster's model headers into addresses in its own window. In
 * multi-unit mode it then copies each function's constants from cluster 0's headers into this
 * cluster's buffers, and fills fixed input padding when buffers are not reused.
 * CorrectModelAddresses reads Header(0, k) pointers as addresses, so cluster 0 must have corrected
 * its headers first. Dense weights take their own path: SplitDenseWeights copies only this
 * cluster's share of the filters.
 */
#include "dma.h"
#include "kova/cpu.h"
#include "kova/dense_share.h"
#include "kova/function_addresses.h"
#include "padding.h"

namespace kova {

namespace {

// Rounds a count up to the next even number: Even(5) = 6 / 2 * 2 = 6, and Even(4) = 5 / 2 * 2 = 4.
std::uint32_t Even(std::uint32_t n) { return (n + 1) / 2 * 2; }

}  // namespace

void CPU::CorrectModelAddresses() {
  ddr::ModelHeader& model = *model_headers[cluster_number];
  // The start of this cluster's CPUInterproc; every stored offset in its headers is relative to
  // it.
  const auto base = reinterpret_cast<std::uintptr_t>(cpu_interproc[cluster_number]);
  for (std::uint32_t k = 0; k < model.functions; ++k) {
    // Stored offsets become addresses in this cluster's window; an absent
    // (zero) optional offset stays absent.
    model.func_header_table[k].item_address += base;
    // ForEachAddress visits each address field of the item together with its kind. A zero address
    // whose kind may be absent stays zero, so later null tests such as binary.biases != nullptr
    // still see it as missing.
    ddr::ForEachAddress(*model.func_header_table[k].item,
                        [base](std::uint64_t& address, ddr::AddressKind kind) {
                          if (address != 0 || !ddr::MayBeAbsent(kind)) address += base;
                        });
  }

  // Constants live only in unit 0's image; cluster 0 corrected its own
  // headers before this cluster was started, so its addresses are valid.
  if (is_multi_unit && cluster_number != 0) {
    for (std::uint32_t k = 0; k < model.functions; ++k) {
      ddr::FuncHeader& header = Header(k);
      const ddr::FuncHeader& first = Header(0, k);
      // Only binary, convolution, dense and scale functions get constants copied; other kinds keep
      // whatever their buffers hold.
      switch (header.type) {
        case ddr::addition:
        case ddr::multiplication:
        case ddr::subtraction: {
          auto& binary = static_cast<ddr::BinaryFuncHeader&>(header);
          const auto& source = static_cast<const ddr::BinaryFuncHeader&>(first);
          if (binary.weights != nullptr) {
            // A weight count of 1 or of the channel count is the same on every cluster, so it is
            // copied whole from cluster 0.
            if (binary.weights_size == 1 || binary.weights_size == first.channels) {
              dma::Copy(source.weights, binary.weights, Even(binary.weights_size));
            } else {
              // A whole tensor: this cluster's rows follow those of the clusters
              // before it, except in a one-row result, which every cluster holds whole.
              std::size_t skipped = 0;
              // Example: for cluster 2, where clusters 0 and 1 each have height 3, side_width 4
              // and aligned_channels 8, skipped = 96 + 96 = 192 floats. With side_height 1 the
              // loop never runs and skipped stays 0.
              for (std::uint32_t c = 0; c < cluster_number && header.side_height > 1; ++c) {
                const ddr::FuncHeader& before = Header(c, header.number);
                skipped += std::size_t{before.height} * before.side_width * before.aligned_channels;
              }
              // Copies this cluster's rows compactly, side_width pixels per row, starting at the
              // skipped offset in cluster 0's weights.
              dma::Copy(source.weights + skipped, binary.weights,
                        header.side_width * header.height * header.aligned_channels);
            }
          }
          if (binary.prelus != nullptr)
            dma::Copy(source.prelus, binary.prelus, header.aligned_channels);
          // Of the three binary kinds, only multiplication copies biases.
          if (header.type == ddr::multiplication && binary.biases != nullptr) {
            dma::Copy(source.biases, binary.biases, header.aligned_channels);
          }
          break;
        }
        case ddr::convolution: {
          auto& convolution = static_cast<ddr::ConvolutionHeader&>(header);
          const auto& source = static_cast<const ddr::ConvolutionHeader&>(first);
          // Counts the weights: for example, 16 input channels, a 3x3 kernel and 32 output
          // channels give 16 * 9 * 32 = 4608, and biases add 32 more. The single copy from weights
          // covers the biases and prelus too, so this relies on them lying right after the
          // weights.
          std::uint32_t floats = Header(header.input).aligned_channels * convolution.kernel_height *
                                 convolution.kernel_width *
                                 (convolution.is_depthwise ? 1 : header.aligned_channels);
          if (convolution.biases != nullptr) floats += header.aligned_channels;
          if (convolution.prelus != nullptr) floats += header.aligned_channels;
          dma::Copy(source.weights, convolution.weights, floats);
          break;
        }
        case ddr::dense: SplitDenseWeights(header.number); break;
        case ddr::scale: {
          auto& scale = static_cast<ddr::ScaleHeader&>(header);
          // Copies twice the aligned channel count, starting at the multipliers.
          dma::Copy(static_cast<const ddr::ScaleHeader&>(first).multipliers, scale.multipliers,
                    2 * header.aligned_channels);
          break;
        }
        default: break;
      }
    }
  }

  // Without buffer reuse the padding around a kernel's input never changes:
  // fill it once here.
  if (model.is_memory_overlay == 0) {
    for (std::uint32_t k = 0; k < model.functions; ++k) {
      const ddr::FuncHeader& header = Header(k);
      // This is the same SetPadding call that PrepareInput makes on every run, made once here
      // instead.
      if (PadsItsInput(header.type)) {
        SetPadding(static_cast<const ddr::KernelFuncHeader&>(header).padding,
                   Header(header.input).data, false);
      }
    }
  }
}

// Copies this cluster's block of dense filters out of cluster 0's full weights. Each filter spans
// the whole input of cluster 0. For example, a 2x2 input with 8 aligned channels gives per_filter
// = 32; with 16 filters before this cluster, the copy starts 512 floats in. Biases and prelus hold
// one value per filter, so they are offset by filters_before alone.
void CPU::SplitDenseWeights(std::uint32_t number) {
  const auto& full = static_cast<const ddr::DenseHeader&>(Header(0, number));
  const ddr::FuncHeader& full_input = Header(0, full.input);
  const std::size_t per_filter =
      std::size_t{full_input.side_width} * full_input.side_height * full_input.aligned_channels;
  const auto header_of = [&](std::uint32_t c) -> const ddr::FuncHeader& {
    return Header(c, number);
  };
  const std::size_t filters_before = ddr::DenseFiltersBefore(header_of, cluster_number);
  auto& own = static_cast<ddr::DenseHeader&>(Header(number));
  dma::Copy(full.weights + filters_before * per_filter, own.weights,
            static_cast<std::uint32_t>(ddr::DenseFilterBlock(own.cluster_output_aligned_channels) *
                                       per_filter));
  if (own.biases != nullptr) {
    dma::Copy(full.biases + filters_before, own.biases, own.cluster_output_aligned_channels);
  }
  if (own.prelus != nullptr) {
    dma::Copy(full.prelus + filters_before, own.prelus, own.cluster_output_aligned_channels);
  }
}

}  // namespace kova
