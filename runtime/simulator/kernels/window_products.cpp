#include "window_products.h"

#include "kova/avx2_build.h"
#include "kova/avx512_build.h"
#include "kova/runnable_builds.h"
#include "lanes.h"

namespace kova {

namespace {

// P positions by V runs of lanes L, all held in registers while x runs over
// the window: each weight run is loaded once for P positions, each input
// value once for V runs. Weight columns are laid out in runs of
// kWindowProductLanes, so a wider L covers adjacent runs.
template <typename L, int P, int V>
[[gnu::always_inline]] inline void Block(const WindowProducts& product,
                                         std::uint32_t first_position, std::uint32_t first_lane) {
  constexpr std::uint32_t kRun = lanes::kWidth<L>;
  L sums[P][V];
  float* rows = product.sums + std::size_t{first_position} * product.lanes + first_lane;
  for (int p = 0; p < P; ++p) {
    for (int v = 0; v < V; ++v) sums[p][v] = lanes::Load<L>(rows + p * product.lanes + v * kRun);
  }
  const float* window = product.windows + first_position * product.window_step;
  const float* weights = product.weights + first_lane;
  for (std::size_t x = 0; x < product.window_floats; ++x) {
    L column[V];
    for (int v = 0; v < V; ++v) column[v] = lanes::Load<L>(weights + x * product.lanes + v * kRun);
    for (int p = 0; p < P; ++p) {
      const float input = window[p * product.window_step + x];
      for (int v = 0; v < V; ++v) sums[p][v] += input * column[v];
    }
  }
  for (int p = 0; p < P; ++p) {
    for (int v = 0; v < V; ++v) lanes::Store(rows + p * product.lanes + v * kRun, sums[p][v]);
  }
}

// The positions left after the full blocks, in one block of their own: a
// core often holds only a few positions of a deep layer's tile, and each
// block reads every weight run once whatever its positions.
template <typename L, int V, int R>
[[gnu::always_inline]] inline void LeftOver(const WindowProducts& product, std::uint32_t q,
                                            std::uint32_t first_lane) {
  if constexpr (R > 0) {
    if (product.positions - q == R) {
      Block<L, R, V>(product, q, first_lane);
    } else {
      LeftOver<L, V, R - 1>(product, q, first_lane);
    }
  }
}

template <typename L, int P, int V>
[[gnu::always_inline]] inline void Positions(const WindowProducts& product,
                                             std::uint32_t first_lane) {
  std::uint32_t q = 0;
  for (; q + P <= product.positions; q += P) Block<L, P, V>(product, q, first_lane);
  LeftOver<L, V, P - 1>(product, q, first_lane);
}

// Sixteen vector registers: up to twelve sums, with the weight runs and the
// input beside them; more spill.
[[gnu::always_inline]] inline void AddProducts(const WindowProducts& product) {
  using L = lanes::LanesOf<kWindowProductLanes>;
  constexpr std::uint32_t kRun = 2 * kWindowProductLanes;
  std::uint32_t lane = 0;
  for (; lane + kRun <= product.lanes; lane += kRun) Positions<L, 6, 2>(product, lane);
  if (lane < product.lanes) Positions<L, 8, 1>(product, lane);
}

// Thirty-two registers of sixteen lanes: twenty-four sums over two wide
// runs, then one wide run, then the last run of kWindowProductLanes.
[[gnu::always_inline]] inline void AddProductsWide(const WindowProducts& product) {
  using Wide = lanes::LanesOf<2 * kWindowProductLanes>;
  using Narrow = lanes::LanesOf<kWindowProductLanes>;
  constexpr std::uint32_t kWide = lanes::kWidth<Wide>;
  std::uint32_t lane = 0;
  for (; lane + 2 * kWide <= product.lanes; lane += 2 * kWide)
    Positions<Wide, 12, 2>(product, lane);
  for (; lane + kWide <= product.lanes; lane += kWide) Positions<Wide, 16, 1>(product, lane);
  if (lane < product.lanes) Positions<Narrow, 16, 1>(product, lane);
}

[[gnu::always_inline]] inline void StoreScaledSums(const ScaledStore& store) {
  using ColumnLanes = lanes::LanesOf<kWindowProductLanes>;
  const float scale = store.negative_scale;
  const ColumnLanes zero{};
  for (std::uint32_t q = 0; q < store.positions; ++q) {
    const float* sum = store.sums + std::size_t{q} * store.lanes;
    float* result = store.results + std::size_t{q} * store.result_step;
    std::uint32_t r = 0;
    for (; r + kWindowProductLanes <= store.channels; r += kWindowProductLanes) {
      const ColumnLanes v = lanes::Load<ColumnLanes>(sum + r);
      lanes::Store(result + r, v > zero ? v : v * scale);
    }
    for (; r < store.channels; ++r) result[r] = sum[r] > 0.0f ? sum[r] : sum[r] * scale;
  }
}

void AddProductsBaseline(const WindowProducts& product) { AddProducts(product); }
void StoreScaledBaseline(const ScaledStore& store) { StoreScaledSums(store); }

KOVA_AVX2_BUILD void AddProductsAvx2(const WindowProducts& product) { AddProducts(product); }
KOVA_AVX2_BUILD void StoreScaledAvx2(const ScaledStore& store) { StoreScaledSums(store); }

KOVA_AVX512_BUILD void AddProductsAvx512(const WindowProducts& product) {
  AddProductsWide(product);
}
// (The store runs once a tile: its AVX2 build serves the AVX-512 kernels too.)

}  // namespace

std::vector<WindowProductKernels> RunnableWindowProductKernels() {
  return RunnableBuilds(WindowProductKernels{"baseline", AddProductsBaseline, StoreScaledBaseline},
                        WindowProductKernels{"avx2", AddProductsAvx2, StoreScaledAvx2},
                        WindowProductKernels{"avx512", AddProductsAvx512, StoreScaledAvx2});
}

const WindowProductKernels& BestWindowProductKernels() {
  static const WindowProductKernels best = RunnableWindowProductKernels().back();
  return best;
}

}  // namespace kova
