#include "channel_kernels.h"
#include "kova/vector_core_params.h"
#include "lanes.h"

namespace kova {

namespace {

// Sums pixel after pixel, line by line, so the rounding follows the
// board's order; a run of channels at a time in registers.
template <typename Lanes>
[[gnu::always_inline]] inline void AverageOverStrip(const KernelCall& call) {
  const auto params = ReadParams<GlobalAveragePoolingParams>(call.params);
  const StripView strip = StripViewOf(params);
  const float multiplier = params.multiplier.Value();
  lanes::ForEachRun<Lanes>(strip.channels, [&]<typename V>(std::size_t c) {
    V sum{};
    for (std::uint32_t y = 0; y < strip.height; ++y) {
      const float* line = strip.source + y * strip.source_line + c;
      for (std::uint32_t x = 0; x < strip.width; ++x)
        sum += lanes::Load<V>(line + std::size_t{x} * strip.channels);
    }
    lanes::Store(strip.destination + c, multiplier * sum);
  });
}

}  // namespace

void GlobalAveragePoolingBaseline(const KernelCall& call) {
  AverageOverStrip<lanes::BaselineLanes>(call);
}
KOVA_AVX2_BUILD void GlobalAveragePoolingAvx2(const KernelCall& call) {
  AverageOverStrip<lanes::Avx2Lanes>(call);
}

}  // namespace kova
