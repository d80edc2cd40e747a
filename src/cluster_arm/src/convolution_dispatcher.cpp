#include "kova/convolution_dispatcher.h"

#include <algorithm>

#include "bank_floats.h"
#include "column_layout.h"
#include "dma.h"
#include "kova/vector_core_calls.h"

namespace kova {

void ConvolutionDispatcher::InternalInitialization() {
  // Cores may still be reporting a convolution this dispatcher ran before;
  // a program stopped in the middle of one left the steps' counts
  // wherever they were.
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) AwaitReport(*link.vxu_interproc[c]);
  weight_columns.Clear();
  steps.Reset();
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    link.vxu_interproc[c]->convolution_steps = &steps;
    met[c] = false;
  }
}

// The positions of the last tiles run past the output's rows where a row of
// positions is longer than a stored row (X_OUT above sXi, as with a 1 x 1
// kernel and stride 2); they are computed but never stored, so the line
// below the output keeps what it held.
void ConvolutionDispatcher::InternalProcess() {
  const ddr::ConvolutionHeader& header = convolution_header;
  if (header.height == 0 || header.side_width == 0) return;  // a unit without rows of this tensor
  const ddr::FuncHeader& input = Input();
  ClusterConvolution(input.data + header.input_offset, header.data, header.weights, header.biases,
                     input.substrate_width, input.aligned_channels, header.side_width,
                     header.height, header.substrate_width, header.aligned_channels,
                     header.kernel_width, header.kernel_height, header.stride_width,
                     header.stride_height, header.relu_multiplier);
  if (header.prelus != nullptr) ApplyPRelu();
}

void ConvolutionDispatcher::ClusterConvolution(
    const float* src, float* dst, const float* weights, const float* biases,
    std::uint32_t src_substrate_width, std::uint32_t src_channels, std::uint32_t dst_width,
    std::uint32_t dst_height, std::uint32_t dst_substrate_width, std::uint32_t dst_channels,
    std::uint32_t kernel_width, std::uint32_t kernel_height, std::uint32_t stride_width,
    std::uint32_t stride_height, float relu_multiplier) {
  const ConvolutionParams params{src_substrate_width,
                                 src_channels,
                                 dst_width,
                                 dst_height,
                                 dst_substrate_width,
                                 dst_channels,
                                 kernel_width,
                                 kernel_height,
                                 stride_width,
                                 stride_height,
                                 biases != nullptr ? 1u : 0u,
                                 relu_multiplier};
  const ConvolutionTiling tiling = ConvolutionTiling::From(params);
  steps.Begin(tiling, biases != nullptr, relu_multiplier);
  bool called[VXU_IN_CLUSTER];
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) called[c] = CallIfFree(c, params);
  Convol_fCluster(tiling, {src, weights, biases, dst});
  // Every part has finished: a core's report of the call is not waited
  // for here, but before the core is next called.
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    if (called[c]) link.Release(c);
  }
}

// A core whose thread has not yet reported an earlier convolution (other
// work has descheduled it) is left out of this one: the threads that run
// do its parts. A core is called at least once, when it publishes its side
// of a step.
bool ConvolutionDispatcher::CallIfFree(std::uint32_t core, const ConvolutionParams& params) {
  if (met[core] && !link.AwaitsRequest(core)) return false;
  ddr::VXUInterproc& record = *link.vxu_interproc[core];
  record.convolution_first_step = steps.First();
  record.convolution_step_count = steps.Count();
  link.Request(core, ddr::RPC::convolution, params);
  if (!met[core]) steps.TakeCore(core, record);
  met[core] = true;
  return true;
}

void ConvolutionDispatcher::Convol_fCluster(const ConvolutionTiling& t, const Operands& operands) {
  const std::uint32_t first = steps.First();
  std::uint32_t step = 0;  // in this call
  std::uint32_t cb = 0;
  bool have_previous = false;
  Tile previous{};
  const std::uint32_t xy_tiles = ConvolutionTiling::TileCount(t.cl_XY, t.sld_XY);
  const std::uint32_t f_tiles = ConvolutionTiling::TileCount(t.cl_F, t.sld_F);
  const std::uint32_t k_tiles = ConvolutionTiling::TileCount(t.cl_K, t.sld_K);
  CallColumns* const stored = weight_columns.Find(operands.weights, t);
  for (std::uint32_t i = 0; i < xy_tiles; ++i) {
    for (std::uint32_t f = 0; f < f_tiles; ++f) {
      const Tile tile{i * t.sld_XY, ConvolutionTiling::TileSize(t.cl_XY, t.sld_XY, i), f,
                      ConvolutionTiling::TileSize(t.cl_F, t.sld_F, f), cb};
      if (operands.biases != nullptr) {
        for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
          dma::Copy(operands.biases + std::size_t{f} * t.sld_F,
                    Bank(c, CONVOLUTION_C_BANKS[cb]) + kBankFloats - t.sld_F, tile.channels);
        }
      }
      for (std::uint32_t k = 0; k < k_tiles; ++k) {
        for (std::uint32_t ky = 0; ky < t.kernel_height; ++ky) {
          const std::uint32_t kept_step = stored != nullptr ? stored->StepOf(f, k, ky) : 0;
          const StepColumns columns{
              stored, kept_step,
              stored != nullptr ? stored->Claim(kept_step) : CallColumns::Use::bank_only};
          for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c)
            LoadStep(t, operands, tile, c, k, ky, step % 2, columns);
          if (columns.use == CallColumns::Use::fill) stored->MarkReady(kept_step);
          // Opened before the step before is finished, so a core done
          // with its part of that one goes straight on to this one.
          steps.Open(first + step);
          if (step != 0) FinishStep(first + step - 1);
          ++step;
        }
      }
      if (have_previous) StoreTile(t, operands, previous);
      previous = tile;
      have_previous = true;
      cb ^= 1;
    }
  }
  if (step != 0) FinishStep(first + step - 1);
  StoreTile(t, operands, previous);
}

// A core's positions cover a run of pixel slots, lines of sXi x stride_x
// slots of which the first sX2 hold the input line. Slots past sX2 and
// lines past the output's rows feed only positions that are never stored,
// so they are not read from the input either.
void ConvolutionDispatcher::LoadStep(const ConvolutionTiling& t, const Operands& operands,
                                     const Tile& tile, std::uint32_t core, std::uint32_t k,
                                     std::uint32_t ky, std::uint32_t ab,
                                     const StepColumns& columns) const {
  const std::uint32_t slice = ConvolutionTiling::TileSize(t.cl_K, t.sld_K, k);
  const auto positions = ConvolutionTiling::CorePart(
      tile.positions, ConvolutionTiling::PositionShare(tile.positions), core);
  if (positions.count != 0) {
    float* a = Bank(core, CONVOLUTION_A_BANKS[ab]);
    const std::uint32_t line_slots = t.sXi * t.stride_width;
    const std::uint32_t first = (tile.xy_first + positions.first) * t.stride_width;
    const std::uint32_t end =
        (tile.xy_first + positions.first + positions.count - 1) * t.stride_width + t.kernel_width;
    for (std::uint32_t slot = first; slot < end;) {
      const std::uint32_t line = slot / line_slots;
      const std::uint32_t column = slot % line_slots;
      const std::uint32_t line_end = std::min(end, slot - column + line_slots);
      if (line >= t.dst_height) break;
      if (column < t.sX2) {
        const std::uint32_t pixels = std::min(line_end - slot, t.sX2 - column);
        const float* pixel =
            operands.src +
            (std::size_t{line * t.stride_height + ky} * t.src_substrate_width + column) * t.cl_K +
            std::size_t{k} * t.sld_K;
        dma::Copy(pixel, a + std::size_t{slot - first} * slice, pixels, slice, t.cl_K, slice);
      }
      slot = line_end;
    }
  }
  LoadWeightColumns(t, operands, tile, core, k, ky, ab, columns);
}

// The core's run of the step's weight columns (see WeightColumns): row x
// is weight x (kernel column x / slice, input channel x % slice of the K
// tile) of each channel, eight channels at a time. The rows of one kernel
// column lie side by side in every filter, so each such stretch is turned
// into columns in one piece.
// Where the call's columns are kept, a step walked before is not loaded
// again: the cores read it where it is kept (their step_columns).
void ConvolutionDispatcher::LoadWeightColumns(const ConvolutionTiling& t, const Operands& operands,
                                              const Tile& tile, std::uint32_t core, std::uint32_t k,
                                              std::uint32_t ky, std::uint32_t ab,
                                              const StepColumns& columns) const {
  const std::uint32_t slice = ConvolutionTiling::TileSize(t.cl_K, t.sld_K, k);
  const auto rows = WeightColumns::RowsOfCore(t.kernel_width * slice, core);
  const std::uint32_t lanes = WeightColumns::Lanes(tile.channels);
  float* bank = Bank(core, CONVOLUTION_B_BANKS[ab]);
  const bool read = columns.use == CallColumns::Use::read;
  link.vxu_interproc[core]->step_columns[ab] = read ? columns.call->Step(columns.step) : nullptr;
  if (read) return;
  float* kept = columns.use == CallColumns::Use::fill
                    ? columns.call->Step(columns.step) + std::size_t{rows.first} * lanes
                    : nullptr;
  const std::size_t filter_floats = std::size_t{t.kernel_width} * t.cl_K;
  const float* first_filter =
      operands.weights +
      (std::size_t{ky} * t.cl_F + std::size_t{tile.f} * t.sld_F) * filter_floats +
      std::size_t{k} * t.sld_K;
  const std::uint32_t end = rows.first + rows.count;
  for (std::uint32_t x = rows.first; x < end;) {
    const std::uint32_t kx = x / slice;
    const std::uint32_t stretch = std::min(end - x, (kx + 1) * slice - x);
    const float* weights = first_filter + std::size_t{kx} * t.cl_K + (x - kx * slice);
    float* out = bank + std::size_t{x - rows.first} * lanes;
    for (std::uint32_t lane = 0; lane < lanes; lane += WeightColumns::kLanes) {
      const std::uint32_t channels =
          std::min(WeightColumns::kLanes, tile.channels - std::min(lane, tile.channels));
      LayOutColumns(weights + std::size_t{lane} * filter_floats, filter_floats, channels, stretch,
                    out + lane, lanes);
    }
    x += stretch;
  }
  if (kept != nullptr) dma::Copy(bank, kept, rows.count * lanes);
}

void ConvolutionDispatcher::StoreTile(const ConvolutionTiling& t, const Operands& operands,
                                      const Tile& tile) const {
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
    const auto positions = ConvolutionTiling::CorePart(
        tile.positions, ConvolutionTiling::PositionShare(tile.positions), core);
    const float* c = Bank(core, CONVOLUTION_C_BANKS[tile.c_bank]);
    for (std::uint32_t q = 0; q < positions.count;) {
      const std::uint32_t p = tile.xy_first + positions.first + q;
      const std::uint32_t y = p / t.sXi;
      const std::uint32_t x = p % t.sXi;
      if (y >= t.dst_height) break;
      const std::uint32_t run = std::min(positions.count - q, t.sXi - x);
      if (x < t.dst_width) {
        dma::Copy(c + std::size_t{q} * t.sld_F,
                  operands.dst + (std::size_t{y} * t.dst_substrate_width + x) * t.cl_F +
                      std::size_t{tile.f} * t.sld_F,
                  std::min(run, t.dst_width - x), tile.channels, t.sld_F, t.cl_F);
      }
      q += run;
    }
  }
}

// Each step's banks stay untouched until all four parts of the step have
// finished. A part no thread has begun by the time the CPU has filled and
// opened the next step the CPU runs itself: its core's thread is late
// (descheduled by other work, or still waking up).
void ConvolutionDispatcher::FinishStep(std::uint32_t step) {
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.RunIfFree(c, step);
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.AwaitFinished(c, step);
}

// PReLU slopes act after the last step, in place, one core at a time over
// its vertical strip.
void ConvolutionDispatcher::ApplyPRelu() const {
  const ddr::ConvolutionHeader& header = convolution_header;
  std::uint32_t column = 0;
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER && column < header.side_width; ++core) {
    const std::uint32_t width = std::min(header.width[core], header.side_width - column);
    if (width != 0) {
      float* strip = header.data + std::size_t{column} * header.aligned_channels;
      link.Request(
          core, ddr::RPC::prelu,
          PReluParams{strip, strip, header.prelus, width, header.height, header.substrate_width,
                      header.substrate_width, header.aligned_channels});
      link.Await(core);
    }
    column += header.width[core];
  }
}

}  // namespace kova
