#pragma once

#include <cstdint>
#include <initializer_list>

#include "kova/memory_map.h"
#include "kova/model_format.h"
#include "kova/vector_core_params.h"

namespace kova {

// How a convolution is cut into tiles that fit the vector cores' 64 KB
// banks. The cluster CPU and every core compute it from the same request
// parameters, so both sides walk the same loops without telling each
// other. Integer divisions truncate, as on the board.
struct ConvolutionTiling {
  // The call's geometry, as in ConvolutionParams.
  std::uint32_t src_substrate_width, src_channels, dst_width, dst_height, dst_substrate_width,
      dst_channels;
  std::uint32_t kernel_width, kernel_height, stride_width, stride_height;

  std::uint32_t X_OUT, Y_OUT, cl_XY, T_XY, sld_XY;
  std::uint32_t cl_K, T_K, sld_K;
  std::uint32_t cl_F, T_F, sld_F;
  // Input pixels read per line, and positions per stored output row.
  std::uint32_t sX2, sXi;

  static ConvolutionTiling From(const ConvolutionParams& p) {
    const std::uint32_t geometry[10] = {p.src_substrate_width.Value(), p.src_channels.Value(),
                                        p.dst_width.Value(),           p.dst_height.Value(),
                                        p.dst_substrate_width.Value(), p.dst_channels.Value(),
                                        p.kernel_width.Value(),        p.kernel_height.Value(),
                                        p.stride_width.Value(),        p.stride_height.Value()};
    return From(geometry);
  }
  static ConvolutionTiling From(const std::uint32_t (&params)[10]) {
    ConvolutionTiling t{};
    std::uint32_t* geometry[10] = {&t.src_substrate_width, &t.src_channels,        &t.dst_width,
                                   &t.dst_height,          &t.dst_substrate_width, &t.dst_channels,
                                   &t.kernel_width,        &t.kernel_height,       &t.stride_width,
                                   &t.stride_height};
    for (int i = 0; i < 10; ++i) *geometry[i] = params[i];
    // In 64 bits: a 2^31 - 1 wide output would overflow 32, and a kernel of
    // one column (kw - 2 < 0) truncates towards zero as on the board.
    const std::int64_t kw = static_cast<std::int32_t>(t.kernel_width);
    const std::int64_t sw = static_cast<std::int32_t>(t.stride_width);
    t.X_OUT = static_cast<std::uint32_t>(std::int64_t{t.dst_width} + 1 + (kw - 2) / sw);
    t.Y_OUT = t.dst_height;
    t.cl_XY = t.X_OUT * t.Y_OUT;
    t.T_XY = (t.cl_XY - 1) / ((65 - t.kernel_width) * 4) + 1;
    if (t.kernel_width < t.stride_width || t.kernel_height < t.stride_height) {
      t.T_XY = t.T_XY * t.stride_width * t.stride_height / t.kernel_width / t.kernel_height;
      // A kernel taller than its step makes up for one narrower than its
      // step: the scaling may truncate to no tile at all.
      if (t.T_XY == 0) t.T_XY = 1;
    }
    t.sld_XY = (t.cl_XY - 1) / t.T_XY + 1;
    t.cl_K = t.src_channels;
    t.T_K = (t.cl_K * t.kernel_width - 1) / 240 + 1;
    t.sld_K = (t.cl_K - 1) / (2 * t.T_K) * 2 + 2;
    t.cl_F = t.dst_channels;
    t.T_F = (t.cl_F - 1) / 256 + 1;
    t.sld_F = (t.cl_F - 1) / (2 * t.T_F) * 2 + 2;
    t.sX2 = (t.dst_width - 1) * t.stride_width + t.kernel_width;
    t.sXi = (t.sX2 - 1) / t.stride_width + 1;
    return t;
  }

  // Tiles of `slice` over `total` items; the last holds the rest.
  static std::uint32_t TileCount(std::uint32_t total, std::uint32_t slice) {
    return (total + slice - 1) / slice;
  }
  static std::uint32_t TileSize(std::uint32_t total, std::uint32_t slice, std::uint32_t tile) {
    const std::uint32_t start = tile * slice;
    return total - start < slice ? total - start : slice;
  }

  // Positions of an XY tile given to each of cores 0 to 2; core 3 the rest.
  static std::uint32_t PositionShare(std::uint32_t n) { return n > 9 ? (n - 1) / 4 + 1 : n / 4; }
  // Channels of an F tile given to each of cores 0 to 2; core 3 the rest.
  static std::uint32_t ChannelShare(std::uint32_t m) {
    return m < 21 ? (m / 8) * 2 : ((m - 2) / 8) * 2 + 2;
  }

  // Core c's part [first, first + count) of n items shared by `share`.
  struct Part {
    std::uint32_t first, count;
  };
  static Part CorePart(std::uint32_t n, std::uint32_t share, std::uint32_t core) {
    if (core < 3) return {core * share, share};
    return {3 * share, n - 3 * share};
  }
};

// How a step's weights lie in the four cores' B banks: as columns. Row x
// holds weight x of every channel of the F tile side by side, padded with
// zeros to a whole number of lanes, so that one input value meets every
// channel's weight in a run; the rows fall into four runs, run j in core
// j's bank. The cluster CPU lays them out while it loads the step, so the
// cores read them as they are; a step it has laid out before (the cluster
// keeps them, see WeightColumnStore) the cores read where it is kept, the
// four runs in one.
struct WeightColumns {
  static constexpr std::uint32_t kLanes = 8;

  static std::uint32_t Lanes(std::uint32_t channels) {
    return (channels + kLanes - 1) / kLanes * kLanes;
  }
  // Rows [first, first + count) of `rows` lie in `core`'s bank.
  static ConvolutionTiling::Part RowsOfCore(std::uint32_t rows, std::uint32_t core) {
    const std::uint32_t run = (rows + VXU_IN_CLUSTER - 1) / VXU_IN_CLUSTER;
    const std::uint32_t first = core * run < rows ? core * run : rows;
    return {first, (rows - first < run ? rows - first : run)};
  }
};

// The most floats one step of a call puts into a core's A, B or C bank,
// over all the call's tiles and cores. The tiling keeps the shapes of
// common networks within a bank, but not all shapes: a 13-wide kernel over
// 92 input channels (or many larger counts) into 250 or more output
// channels needs 65 rows of 256 lanes of weight columns, and a kernel
// narrower than its stride one way but not the other gets XY tiles of more
// positions than a bank holds.
// A call whose step does not fit must not reach a cluster: it would write
// past its bank into the next one.
struct ConvolutionBankUse {
  std::uint64_t windows = 0;         // A: the input windows of a core's positions
  std::uint64_t weight_columns = 0;  // B: a core's run of weight columns
  std::uint64_t results = 0;         // C: a core's positions, sld_F floats apart

  static ConvolutionBankUse Of(const ConvolutionTiling& t) {
    // The first K and F tiles are the widest; of the XY tiles the first or
    // the last (the rest) gives some core the most positions.
    const std::uint64_t slice = t.cl_K < t.sld_K ? t.cl_K : t.sld_K;
    const std::uint64_t channels = t.cl_F < t.sld_F ? t.cl_F : t.sld_F;
    std::uint64_t positions = 0;
    if (t.cl_XY != 0) {
      const std::uint32_t last = ConvolutionTiling::TileCount(t.cl_XY, t.sld_XY) - 1;
      for (const std::uint32_t tile : {0u, last}) {
        const std::uint32_t n = ConvolutionTiling::TileSize(t.cl_XY, t.sld_XY, tile);
        for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
          const std::uint64_t count =
              ConvolutionTiling::CorePart(n, ConvolutionTiling::PositionShare(n), core).count;
          if (count > positions) positions = count;
        }
      }
    }
    ConvolutionBankUse use;
    if (positions != 0) {
      use.windows = ((positions - 1) * t.stride_width + t.kernel_width) * slice;
      use.results = (positions - 1) * t.sld_F + channels;
    }
    const auto rows =
        WeightColumns::RowsOfCore(static_cast<std::uint32_t>(t.kernel_width * slice), 0);
    use.weight_columns =
        std::uint64_t{rows.count} * WeightColumns::Lanes(static_cast<std::uint32_t>(channels));
    return use;
  }

  bool FitsBanks() const {
    constexpr std::uint64_t kBankFloats = VXU_BANK_SIZE / sizeof(float);
    return windows <= kBankFloats && weight_columns <= kBankFloats && results <= kBankFloats;
  }

  // Whether every step of the call a convolution header makes over `rows`
  // of its output (a unit's share) fits the banks; a unit without rows or
  // columns of the output makes no call.
  static bool StepsFit(const ddr::FuncHeader& input, const ddr::ConvolutionHeader& convolution,
                       std::uint32_t rows) {
    return Steps(input, convolution, rows).FitsBanks();
  }
  // What the widest step of that call puts into each bank; nothing for a
  // unit without rows or columns.
  static ConvolutionBankUse Steps(const ddr::FuncHeader& input,
                                  const ddr::ConvolutionHeader& convolution, std::uint32_t rows) {
    if (rows == 0 || convolution.side_width == 0) return {};
    const std::uint32_t geometry[10] = {input.substrate_width,       input.aligned_channels,
                                        convolution.side_width,      rows,
                                        convolution.substrate_width, convolution.aligned_channels,
                                        convolution.kernel_width,    convolution.kernel_height,
                                        convolution.stride_width,    convolution.stride_height};
    return Of(ConvolutionTiling::From(geometry));
  }
};

// Banks a convolution uses on every core: operands A (input windows), B
// (weights) and C (results), each double-buffered. The first step of a
// call uses the first bank of each pair, the first F tile the first C bank.
inline constexpr std::uint32_t CONVOLUTION_A_BANKS[2] = {5, 2};
inline constexpr std::uint32_t CONVOLUTION_B_BANKS[2] = {6, 3};
inline constexpr std::uint32_t CONVOLUTION_C_BANKS[2] = {7, 4};

}  // namespace kova
