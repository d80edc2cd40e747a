#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "kernel_call.h"
#include "kova/convolution_tiling.h"
#include "kova/vector_core_params.h"
#include "window_products.h"

namespace kova {

namespace {

constexpr std::uint32_t kBankFloats = VXU_BANK_SIZE / sizeof(float);

// Bank b of core j of the same cluster: the cores' banks lie one after
// another, VXU_BANKS banks per core.
const float* CoreBank(const VXU& core, std::uint32_t j, std::uint32_t bank) {
  const std::ptrdiff_t cores_apart =
      static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(core.core_number);
  const auto* own = reinterpret_cast<const std::uint8_t*>(core.Bank(bank));
  return reinterpret_cast<const float*>(
      own + cores_apart * static_cast<std::ptrdiff_t>(VXU_BANKS * VXU_BANK_SIZE));
}

// The core's side of the tiled convolution: one step per (XY tile, F tile,
// K tile, kernel row), each opened by the CPU's barrier once it has filled
// the A and B banks of that step. The core multiplies the windows of its
// own positions (A) by the weight columns of all the tile's channels, which
// lie in the four cores' B banks, one run of rows in each (WeightColumns),
// into its C bank. The C bank of a tile ends with the tile's biases, placed
// there by the CPU.
void tzcConv(const VXU& core, const ConvolutionTiling& t, bool has_bias, float negative_scale) {
  GroupSync<2>& sync = core.vxu_interproc->cpu_vxu_sync;
  thread_local std::vector<float> sums;
  const WindowProductKernels& kernels = BestWindowProductKernels();
  std::uint32_t ab = 0;
  std::uint32_t cb = 0;
  const std::uint32_t xy_tiles = ConvolutionTiling::TileCount(t.cl_XY, t.sld_XY);
  const std::uint32_t f_tiles = ConvolutionTiling::TileCount(t.cl_F, t.sld_F);
  const std::uint32_t k_tiles = ConvolutionTiling::TileCount(t.cl_K, t.sld_K);
  for (std::uint32_t i = 0; i < xy_tiles; ++i) {
    const std::uint32_t n = ConvolutionTiling::TileSize(t.cl_XY, t.sld_XY, i);
    const auto positions =
        ConvolutionTiling::CorePart(n, ConvolutionTiling::PositionShare(n), core.core_number);
    for (std::uint32_t f = 0; f < f_tiles; ++f) {
      const std::uint32_t m = ConvolutionTiling::TileSize(t.cl_F, t.sld_F, f);
      const std::uint32_t lanes = WeightColumns::Lanes(m);
      float* c_bank = core.Bank(CONVOLUTION_C_BANKS[cb]);
      const float* biases = c_bank + kBankFloats - t.sld_F;
      for (std::uint32_t k = 0; k < k_tiles; ++k) {
        const std::uint32_t slice = ConvolutionTiling::TileSize(t.cl_K, t.sld_K, k);
        const std::size_t row = std::size_t{t.kernel_width} * slice;
        for (std::uint32_t ky = 0; ky < t.kernel_height; ++ky) {
          sync.Sync(VXU_SYNC_NUM);
          if (positions.count != 0) {
            // The sums of a tile stay in the core's own scratch from its first
            // step to its last, which puts them into the C bank. They start
            // from the biases (or 0).
            if (k == 0 && ky == 0) {
              sums.assign(std::size_t{positions.count} * lanes, 0.0f);
              for (std::uint32_t q = 0; q < positions.count && has_bias; ++q) {
                std::memcpy(sums.data() + std::size_t{q} * lanes, biases, m * sizeof(float));
              }
            }
            // The runs of rows in x order, so every sum adds its products in x order.
            // The step's weight columns lie in the four B banks, or whole
            // where the cluster keeps them.
            const float* windows = core.Bank(CONVOLUTION_A_BANKS[ab]);
            const float* kept = core.vxu_interproc->step_columns[ab];
            for (std::uint32_t j = 0; j < VXU_IN_CLUSTER; ++j) {
              const auto rows = WeightColumns::RowsOfCore(static_cast<std::uint32_t>(row), j);
              if (rows.count == 0) continue;
              const float* columns = kept != nullptr ? kept + std::size_t{rows.first} * lanes
                                                     : CoreBank(core, j, CONVOLUTION_B_BANKS[ab]);
              kernels.add_products({windows + rows.first, std::size_t{t.stride_width} * slice,
                                    rows.count, columns, sums.data(), lanes, positions.count});
            }
            if (k + 1 == k_tiles && ky + 1 == t.kernel_height) {
              kernels.store_scaled(
                  {sums.data(), lanes, c_bank, t.sld_F, m, positions.count, negative_scale});
            }
          }
          ab ^= 1;
        }
      }
      cb ^= 1;
    }
  }
  // Meet the CPU's barriers around its store of the last tile.
  sync.Sync(VXU_SYNC_NUM);
  sync.Sync(VXU_SYNC_NUM);
}

}  // namespace

void ClusterConvolution(const KernelCall& call) {
  const auto params = ReadParams<ConvolutionParams>(call.params);
  tzcConv(call.core, ConvolutionTiling::From(params), params.has_bias.Value() != 0,
          params.negative_scale.Value());
}

}  // namespace kova
