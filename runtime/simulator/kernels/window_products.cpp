#include "window_products.h"

#include "kova/avx2_build.h"
#include "kova/runnable_builds.h"
#include "lanes.h"

namespace kova {

namespace {

// Every build takes a run as wide as the weight columns are laid out.
using ColumnLanes = lanes::LanesOf<kWindowProductLanes>;

// P positions by V runs of lanes, all held in registers while x runs over
// the window: each weight run is loaded once for P positions, each input
// value once for V runs.
template <int P, int V>
[[gnu::always_inline]] inline void Block(const WindowProducts& product,
                                         std::uint32_t first_position, std::uint32_t first_lane) {
  ColumnLanes sums[P][V];
  float* rows = product.sums + std::size_t{first_position} * product.lanes + first_lane;
  for (int p = 0; p < P; ++p) {
    for (int v = 0; v < V; ++v)
      sums[p][v] = lanes::Load<ColumnLanes>(rows + p * product.lanes + v * kWindowProductLanes);
  }
  const float* window = product.windows + first_position * product.window_step;
  const float* weights = product.weights + first_lane;
  for (std::size_t x = 0; x < product.window_floats; ++x) {
    ColumnLanes column[V];
    for (int v = 0; v < V; ++v)
      column[v] = lanes::Load<ColumnLanes>(weights + x * product.lanes + v * kWindowProductLanes);
    for (int p = 0; p < P; ++p) {
      const float input = window[p * product.window_step + x];
      for (int v = 0; v < V; ++v) sums[p][v] += input * column[v];
    }
  }
  for (int p = 0; p < P; ++p) {
    for (int v = 0; v < V; ++v)
      lanes::Store(rows + p * product.lanes + v * kWindowProductLanes, sums[p][v]);
  }
}

// The positions left after the full blocks, in one block of their own: a
// core often holds only a few positions of a deep layer's tile, and each
// block reads every weight run once whatever its positions.
template <int V, int R>
[[gnu::always_inline]] inline void LeftOver(const WindowProducts& product, std::uint32_t q,
                                            std::uint32_t first_lane) {
  if constexpr (R > 0) {
    if (product.positions - q == R) {
      Block<R, V>(product, q, first_lane);
    } else {
      LeftOver<V, R - 1>(product, q, first_lane);
    }
  }
}

// Up to twelve sums in registers, with the weight runs and the input beside
// them (sixteen vector registers); more lanes per run spill.
template <int V>
[[gnu::always_inline]] inline void Positions(const WindowProducts& product,
                                             std::uint32_t first_lane) {
  constexpr int P = V == 2 ? 6 : 8;
  std::uint32_t q = 0;
  for (; q + P <= product.positions; q += P) Block<P, V>(product, q, first_lane);
  LeftOver<V, P - 1>(product, q, first_lane);
}

[[gnu::always_inline]] inline void AddProducts(const WindowProducts& product) {
  constexpr std::uint32_t kRun = 2 * kWindowProductLanes;
  std::uint32_t lane = 0;
  for (; lane + kRun <= product.lanes; lane += kRun) Positions<2>(product, lane);
  if (lane < product.lanes) Positions<1>(product, lane);
}

[[gnu::always_inline]] inline void StoreScaledSums(const ScaledStore& store) {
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

}  // namespace

std::vector<WindowProductKernels> RunnableWindowProductKernels() {
  return RunnableBuilds(WindowProductKernels{"baseline", AddProductsBaseline, StoreScaledBaseline},
                        WindowProductKernels{"avx2", AddProductsAvx2, StoreScaledAvx2});
}

const WindowProductKernels& BestWindowProductKernels() {
  static const WindowProductKernels best = RunnableWindowProductKernels().back();
  return best;
}

}  // namespace kova
