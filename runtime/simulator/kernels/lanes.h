#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kova/avx2_build.h"

// Runs of channels in vector registers for the kernels that treat every
// channel alike. Each lane does exactly what the plain loop does for its
// channel, in the same order, so a vector build rounds as a scalar one.
namespace kova::lanes {

// Plain vector types rather than intrinsics, so one source serves every
// instruction set it is built for. A run of `Width` floats; the attribute
// sits on a member type because GCC drops it from an alias template.
template <std::uint32_t Width>
struct LanesOfWidth {
  typedef float Type __attribute__((vector_size(Width * sizeof(float))));
};
template <std::uint32_t Width>
using LanesOf = typename LanesOfWidth<Width>::Type;

// Each build takes runs as wide as its registers (a wider run than the
// registers is split lane by lane, which measured several times slower).
using BaselineLanes = LanesOf<4>;
using Avx2Lanes = LanesOf<8>;

// The kernels are written once for V = a run of lanes (a run of channels)
// and V = float (the channels left over after the last whole run).
template <typename V>
[[gnu::always_inline]] inline V Load(const float* source) {
  V v;
  std::memcpy(&v, source, sizeof v);
  return v;
}

template <typename V>
[[gnu::always_inline]] inline void Store(float* destination, V v) {
  std::memcpy(destination, &v, sizeof v);
}

// How many floats one V holds.
template <typename V>
inline constexpr std::uint32_t kWidth = sizeof(V) / sizeof(float);

// v < 0 gives v x m; 0, positives and NaN stay. A scale of 1 changes no
// bits, so callers need not skip it.
template <typename V>
[[gnu::always_inline]] inline V ScaleNegatives(V v, float m) {
  return v < V{} ? v * m : v;
}

// The same with one slope per channel.
template <typename V>
[[gnu::always_inline]] inline V ScaleNegatives(V v, const float* slopes) {
  return v < V{} ? v * Load<V>(slopes) : v;
}

// Calls run.template operator()<V>(i) for i = 0, n, 2n ... over the whole
// runs of `count` floats with V = Lanes (n floats), then for each float
// left with V = float.
template <typename Lanes, typename Run>
[[gnu::always_inline]] inline void ForEachRun(std::size_t count, Run run) {
  constexpr std::size_t n = kWidth<Lanes>;
  std::size_t i = 0;
  for (; i + n <= count; i += n) run.template operator()<Lanes>(i);
  for (; i < count; ++i) run.template operator()<float>(i);
}

// The same over `count` floats that start on a pixel of `channels` floats,
// calling run.template operator()<V>(i, c) with c the channel of float i
// (the last pixel may be short).
template <typename Lanes, typename Run>
[[gnu::always_inline]] inline void ForEachPixelRun(std::size_t count, std::uint32_t channels,
                                                   Run run) {
  if (channels == 0) return;  // then there is no float either
  for (std::size_t start = 0; start < count; start += channels) {
    ForEachRun<Lanes>(std::min<std::size_t>(channels, count - start),
                      [&]<typename V>(std::size_t c) { run.template operator()<V>(start + c, c); });
  }
}

}  // namespace kova::lanes
