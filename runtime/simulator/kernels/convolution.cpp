#include <cstddef>
#include <cstring>
#include <vector>

#include "kernel_call.h"
#include "kova/convolution_steps.h"
#include "kova/convolution_tiling.h"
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

}  // namespace

// One core's part of one step of the tiled convolution (see
// kova/convolution_steps.h): the core multiplies the windows of its own
// positions (A) by the weight columns of all the tile's channels, which
// lie in the four cores' B banks, one run of rows in each (WeightColumns),
// into its sums; the tile's last step puts them into its C bank. The C
// bank of a tile ends with the tile's biases, placed there by the CPU.
void ConvolutionPart(void* core_object, ConvolutionSteps& steps, std::uint32_t step_number) {
  const VXU& core = *static_cast<const VXU*>(core_object);
  const ConvolutionTiling& t = steps.Tiling();
  const ConvolutionSteps::Step step = steps.StepAt(step_number);
  const std::uint32_t n = ConvolutionTiling::TileSize(t.cl_XY, t.sld_XY, step.xy_tile);
  const auto positions =
      ConvolutionTiling::CorePart(n, ConvolutionTiling::PositionShare(n), core.core_number);
  if (positions.count == 0) return;
  const std::uint32_t m = ConvolutionTiling::TileSize(t.cl_F, t.sld_F, step.f_tile);
  const std::uint32_t lanes = WeightColumns::Lanes(m);
  const std::uint32_t slice = ConvolutionTiling::TileSize(t.cl_K, t.sld_K, step.k_tile);
  const std::size_t row = std::size_t{t.kernel_width} * slice;
  const std::uint32_t ab = step.ab;
  float* c_bank = core.Bank(CONVOLUTION_C_BANKS[step.tile % 2]);
  std::vector<float>& sums = steps.SumsOf(core.core_number);
  // The sums of a tile start from the biases (or 0).
  if (step.opens_tile) {
    const float* biases = c_bank + kBankFloats - t.sld_F;
    sums.assign(std::size_t{positions.count} * lanes, 0.0f);
    for (std::uint32_t q = 0; q < positions.count && steps.HasBias(); ++q) {
      std::memcpy(sums.data() + std::size_t{q} * lanes, biases, m * sizeof(float));
    }
  }
  // The runs of rows in x order, so every sum adds its products in x order.
  // The step's weight columns lie in the four B banks, or whole where the
  // cluster keeps them.
  const WindowProductKernels& kernels = BestWindowProductKernels();
  const float* windows = core.Bank(CONVOLUTION_A_BANKS[ab]);
  const float* kept = core.vxu_interproc->step_columns[ab];
  for (std::uint32_t j = 0; j < VXU_IN_CLUSTER; ++j) {
    const auto rows = WeightColumns::RowsOfCore(static_cast<std::uint32_t>(row), j);
    if (rows.count == 0) continue;
    const float* columns = kept != nullptr ? kept + std::size_t{rows.first} * lanes
                                           : CoreBank(core, j, CONVOLUTION_B_BANKS[ab]);
    kernels.add_products({windows + rows.first, std::size_t{t.stride_width} * slice, rows.count,
                          columns, sums.data(), lanes, positions.count});
  }
  if (step.closes_tile) {
    kernels.store_scaled(
        {sums.data(), lanes, c_bank, t.sld_F, m, positions.count, steps.NegativeScale()});
  }
}

// The core's own thread walks the steps of its call as the CPU opens them
// and runs its part of each unless another thread of the cluster took it,
// then the parts of the step no thread has begun (their cores' threads are
// late). A thread late itself finds its steps taken and reports the call.
// The geometry comes with the shared steps, which the CPU fills from this
// call's parameters.
void ClusterConvolution(const KernelCall& call) {
  const ddr::VXUInterproc& record = *call.core.vxu_interproc;
  ConvolutionSteps& steps = *record.convolution_steps;
  for (std::uint32_t k = 0; k < record.convolution_step_count; ++k) {
    const std::uint32_t step = record.convolution_first_step + k;
    steps.AwaitOpen(step);
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c)
      steps.RunIfFree((call.core.core_number + c) % VXU_IN_CLUSTER, step);
  }
}

}  // namespace kova
