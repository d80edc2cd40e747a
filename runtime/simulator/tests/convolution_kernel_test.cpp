// The vector cores' side of the tiled convolution (RPC code 7), driven by a
// plain rendering of the cluster CPU's side of the protocol: request, then
// per step load the A and B banks and pass the barrier, store each finished
// F tile, two closing barriers, completion. Checked against a direct
// convolution.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kova/convolution_tiling.h"
#include "vector_core_harness.h"

namespace kova::testing {
namespace {

// Floats per vector-core bank; the bias for a tile is written into the last sld_F of them.
constexpr std::uint32_t kBankFloats = VXU_BANK_SIZE / sizeof(float);

// One test geometry: kernel and stride are square, and negative_scale multiplies every output sum
// that is not above zero.
struct ConvolutionCase {
  const char* name;
  std::uint32_t in_channels, out_channels, dst_width, dst_height, kernel, stride;
  bool bias;
  float negative_scale;
};

// One output tile: the run of xy_count output positions starting at xy_start, the F tile index f
// with its channel count, and which of the two C banks receives it.
struct Tile {
  std::uint32_t xy_start, xy_count, f, channels, c_bank;
};

class CpuSide {
 public:
  CpuSide(VectorCoreHarness& cores, const ConvolutionTiling& t, const float* src, const float* weights,
          const float* bias, float* dst)
      : cores_(cores), t_(t), src_(src), weights_(weights), bias_(bias), dst_(dst) {}

  // Sends every core the same twelve-word request (the ten geometry words, a bias flag and the
  // negative scale's bits). It then walks XY tiles outermost and F tiles inside them; each tile
  // takes one load-and-barrier step per K tile and kernel row, and is stored from its C bank only
  // after the next tile's steps.
  void Run(float negative_scale) {
    const std::uint32_t g[10] = {t_.src_substrate_width, t_.src_channels, t_.dst_width, t_.dst_height,
                                 t_.dst_substrate_width, t_.dst_channels, t_.kernel_width, t_.kernel_height,
                                 t_.stride_width,        t_.stride_height};
    for (std::uint32_t c = 0; c < 4; ++c) {
      cores_.Request(c, ddr::RPC::convolution,
                     {g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], bias_ != nullptr ? 1u : 0u,
                      FloatBits(negative_scale)});
    }
    // ab flips after every step and cb after every tile, so consecutive steps use alternate A/B
    // bank pairs and consecutive tiles alternate C banks.
    std::uint32_t ab = 0, cb = 0;
    bool have_previous = false;
    Tile previous{};
    for (std::uint32_t i = 0; i < ConvolutionTiling::TileCount(t_.cl_XY, t_.sld_XY); ++i) {
      const std::uint32_t n = ConvolutionTiling::TileSize(t_.cl_XY, t_.sld_XY, i);
      for (std::uint32_t f = 0; f < ConvolutionTiling::TileCount(t_.cl_F, t_.sld_F); ++f) {
        const Tile tile{i * t_.sld_XY, n, f, ConvolutionTiling::TileSize(t_.cl_F, t_.sld_F, f), cb};
        if (bias_ != nullptr) {
          for (std::uint32_t c = 0; c < 4; ++c) {
            // Only the tile's own channel count is copied; for a shorter last F tile, the bank
            // tail beyond it is left as it was.
            std::memcpy(cores_.Bank(c, CONVOLUTION_C_BANKS[cb]) + kBankFloats - t_.sld_F, bias_ + f * t_.sld_F,
                        tile.channels * sizeof(float));
          }
        }
        // Steps per tile are K tiles times kernel_height, each ending in one barrier; one K tile
        // and a 3-row kernel give three.
        for (std::uint32_t k = 0; k < ConvolutionTiling::TileCount(t_.cl_K, t_.sld_K); ++k) {
          for (std::uint32_t ky = 0; ky < t_.kernel_height; ++ky) {
            for (std::uint32_t c = 0; c < 4; ++c) LoadStep(c, tile, k, ky, ab);
            ab ^= 1;
            Barrier();
          }
        }
        // The previous tile's C bank is read only once this tile's steps have passed their
        // barriers, and cb already names the other bank for this tile.
        if (have_previous) Store(previous);
        previous = tile;
        have_previous = true;
        cb ^= 1;
      }
    }
    // Of the two closing barriers, the last tile is stored between them.
    Barrier();
    Store(previous);
    Barrier();
    for (std::uint32_t c = 0; c < 4; ++c) cores_.Await(c);
  }

 private:
  // One barrier is a sync with CPU_SYNC_NUM on each of the four cores in turn.
  void Barrier() {
    for (std::uint32_t c = 0; c < 4; ++c) cores_.Interproc(c).cpu_vxu_sync.Sync(CPU_SYNC_NUM);
  }

  // Fills the core's A bank with one K slice of each source column that its positions span on row
  // line*stride_height+ky, and its B bank with the matching weights of its output channels. Each
  // position starts stride_width slots after the last, so with stride 2, kernel 3 and positions 0
  // and 1, slots 0 to 4 are copied and the two windows share column 2.
  void LoadStep(std::uint32_t core, const Tile& tile, std::uint32_t k, std::uint32_t ky, std::uint32_t ab) {
    const std::uint32_t slice = ConvolutionTiling::TileSize(t_.cl_K, t_.sld_K, k);
    const auto positions =
        ConvolutionTiling::CorePart(tile.xy_count, ConvolutionTiling::PositionShare(tile.xy_count), core);
    if (positions.count != 0) {
      float* a = cores_.Bank(core, CONVOLUTION_A_BANKS[ab]);
      const std::uint32_t line_slots = t_.sXi * t_.stride_width;
      const std::uint32_t first = (tile.xy_start + positions.first) * t_.stride_width;
      const std::uint32_t last = (tile.xy_start + positions.first + positions.count - 1) * t_.stride_width +
                                 t_.kernel_width;
      for (std::uint32_t s = first; s < last; ++s) {
        const std::uint32_t line = s / line_slots, column = s % line_slots;
        // A slot past sX2 in a line gets no copy and leaves its A row unwritten, but keeps its
        // place in the bank.
        if (column >= t_.sX2) continue;
        const float* pixel =
            src_ + (std::size_t{line * t_.stride_height + ky} * t_.src_substrate_width + column) * t_.cl_K;
        std::memcpy(a + std::size_t{s - first} * slice, pixel + k * t_.sld_K, slice * sizeof(float));
      }
    }
    const auto channels =
        ConvolutionTiling::CorePart(tile.channels, ConvolutionTiling::ChannelShare(tile.channels), core);
    float* b = cores_.Bank(core, CONVOLUTION_B_BANKS[ab]);
    // For each channel r of this core's share, B holds kernel_width rows of slice floats, read
    // from weights laid out as [ky][cl_F][kx][cl_K].
    for (std::uint32_t r = 0; r < channels.count; ++r) {
      const std::uint32_t f = tile.f * t_.sld_F + channels.first + r;
      for (std::uint32_t kx = 0; kx < t_.kernel_width; ++kx) {
        const float* w = weights_ + ((std::size_t{ky} * t_.cl_F + f) * t_.kernel_width + kx) * t_.cl_K + k * t_.sld_K;
        std::memcpy(b + (std::size_t{r} * t_.kernel_width + kx) * slice, w, slice * sizeof(float));
      }
    }
  }

  // Copies each core's positions from its C bank, sld_F floats apart, into dst. Positions are
  // numbered in lines of sXi, so x is p modulo sXi, and those at or past dst_width are skipped and
  // never written.
  void Store(const Tile& tile) {
    for (std::uint32_t core = 0; core < 4; ++core) {
      const auto positions =
          ConvolutionTiling::CorePart(tile.xy_count, ConvolutionTiling::PositionShare(tile.xy_count), core);
      const float* c = cores_.Bank(core, CONVOLUTION_C_BANKS[tile.c_bank]);
      for (std::uint32_t q = 0; q < positions.count; ++q) {
        const std::uint32_t p = tile.xy_start + positions.first + q;
        const std::uint32_t y = p / t_.sXi, x = p % t_.sXi;
        if (x >= t_.dst_width) continue;
        std::memcpy(dst_ + (std::size_t{y} * t_.dst_substrate_width + x) * t_.cl_F + tile.f * t_.sld_F,
                    c + std::size_t{q} * t_.sld_F, tile.channels * sizeof(float));
      }
    }
  }

  VectorCoreHarness& cores_;
  const ConvolutionTiling& t_;
  const float *src_, *weights_, *bias_;
  float* dst_;
};

TEST(ConvolutionKernelTest, TiledProductMatchesADirectConvolution) {
  const ConvolutionCase cases[] = {
      {"3x3 stride 1 with bias and leaky", 4, 6, 3, 2, 3, 1, true, 0.1f},
      {"3x3 stride 2, several K and F tiles", 250, 300, 4, 3, 3, 2, false, 0.0f},
      {"1x1 stride 1", 6, 10, 12, 5, 1, 1, true, 1.0f},
  };
  for (const ConvolutionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // These sizes leave margins beyond what the direct convolution reads: case one is 10 pixels by
    // 8 lines, where the reference reads 5 by 4.
    const std::uint32_t src_width = (c.dst_width - 1) * c.stride + c.kernel + c.kernel + 2;
    const std::uint32_t src_lines = (c.dst_height + 1) * c.stride + c.kernel + 2;
    std::vector<float> src(std::size_t{src_width} * src_lines * c.in_channels);
    // Fixed patterns: inputs lie in [-1.5, 1.5], weights in [-0.25, 0.25], and bias is -1, 0 or 1.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>((i * 7) % 13) * 0.25f - 1.5f;
    std::vector<float> weights(std::size_t{c.kernel} * c.out_channels * c.kernel * c.in_channels);
    for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>((i * 5) % 11) * 0.05f - 0.25f;
    std::vector<float> bias(c.out_channels);
    for (std::size_t i = 0; i < bias.size(); ++i) bias[i] = static_cast<float>(i % 3) - 1.0f;
    constexpr float kCanary = -777.0f;
    // One spare pixel per destination row, filled with the canary, catches stores past dst_width.
    const std::uint32_t dst_substrate = c.dst_width + 1;
    std::vector<float> dst(std::size_t{dst_substrate} * c.dst_height * c.out_channels, kCanary);

    const std::uint32_t geometry[10] = {src_width, c.in_channels, c.dst_width, c.dst_height, dst_substrate,
                                        c.out_channels, c.kernel, c.kernel, c.stride, c.stride};
    const ConvolutionTiling t = ConvolutionTiling::From(geometry);
    VectorCoreHarness cores(4);
    // A null bias sends the bias flag 0 and skips the bias writes into the C banks.
    CpuSide(cores, t, src.data(), weights.data(), c.bias ? bias.data() : nullptr, dst.data()).Run(c.negative_scale);

    for (std::uint32_t y = 0; y < c.dst_height; ++y) {
      for (std::uint32_t x = 0; x < dst_substrate; ++x) {
        for (std::uint32_t f = 0; f < c.out_channels; ++f) {
          const float got = dst[(std::size_t{y} * dst_substrate + x) * c.out_channels + f];
          if (x >= c.dst_width) {
            ASSERT_EQ(got, kCanary) << "stored past the row at " << y << "," << x;
            continue;
          }
          double sum = c.bias ? bias[f] : 0.0;
          for (std::uint32_t ky = 0; ky < c.kernel; ++ky) {
            for (std::uint32_t kx = 0; kx < c.kernel; ++kx) {
              for (std::uint32_t ch = 0; ch < c.in_channels; ++ch) {
                sum += double{src[(std::size_t{y * c.stride + ky} * src_width + x * c.stride + kx) * c.in_channels + ch]} *
                       weights[((std::size_t{ky} * c.out_channels + f) * c.kernel + kx) * c.in_channels + ch];
              }
            }
          }
          // Every sum not above zero is scaled: 0 makes it zero, 1 leaves it, and 0.1 keeps a
          // tenth.
          if (!(sum > 0.0)) sum *= c.negative_scale;
          // Relative and absolute tolerance together: a sum of 4 allows 0.005.
          ASSERT_NEAR(got, sum, 1e-3 * (1.0 + std::abs(sum))) << y << "," << x << "," << f;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kova::testing
