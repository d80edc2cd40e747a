#include "kova/weight_column_store.h"

#include <atomic>
#include <new>

namespace kova {

namespace {

// What every store of the process holds (several boards or clusters may
// run in one process).
std::atomic<std::size_t> stored_bytes{0};

bool Reserve(std::size_t bytes) {
  std::size_t held = stored_bytes.load(std::memory_order_relaxed);
  do {
    if (bytes > WeightColumnStore::kBudgetBytes - held) return false;
  } while (!stored_bytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

std::size_t StepFloats(const ConvolutionTiling& t, std::uint32_t f, std::uint32_t k) {
  return std::size_t{t.kernel_width} * ConvolutionTiling::TileSize(t.cl_K, t.sld_K, k) *
         WeightColumns::Lanes(ConvolutionTiling::TileSize(t.cl_F, t.sld_F, f));
}

}  // namespace

CallColumns::CallColumns(const ConvolutionTiling& t)
    : k_tiles_(ConvolutionTiling::TileCount(t.cl_K, t.sld_K)), kernel_height_(t.kernel_height), offsets_(StepOffsets(t)) {
  ready_.assign(offsets_.size() - 1, 0);
  columns_.reset(new float[offsets_.back()]);
}

std::vector<std::size_t> CallColumns::StepOffsets(const ConvolutionTiling& t) {
  std::vector<std::size_t> offsets{0};
  for (std::uint32_t f = 0; f < ConvolutionTiling::TileCount(t.cl_F, t.sld_F); ++f) {
    for (std::uint32_t k = 0; k < ConvolutionTiling::TileCount(t.cl_K, t.sld_K); ++k) {
      for (std::uint32_t ky = 0; ky < t.kernel_height; ++ky) offsets.push_back(offsets.back() + StepFloats(t, f, k));
    }
  }
  return offsets;
}

std::uint32_t CallColumns::StepOf(std::uint32_t f, std::uint32_t k, std::uint32_t ky) const {
  return (f * k_tiles_ + k) * kernel_height_ + ky;
}

CallColumns* WeightColumnStore::Find(const float* weights, const ConvolutionTiling& t) {
  for (Entry& entry : entries_) {
    if (entry.weights == weights && entry.kernel_width == t.kernel_width && entry.kernel_height == t.kernel_height &&
        entry.cl_K == t.cl_K && entry.sld_K == t.sld_K && entry.cl_F == t.cl_F && entry.sld_F == t.sld_F) {
      return entry.columns.get();
    }
  }
  const std::size_t bytes = CallColumns::StepOffsets(t).back() * sizeof(float);
  if (!Reserve(bytes)) return nullptr;
  try {
    entries_.push_back({weights, t.kernel_width, t.kernel_height, t.cl_K, t.sld_K, t.cl_F, t.sld_F, bytes,
                        std::make_unique<CallColumns>(t)});
  } catch (const std::bad_alloc&) {
    stored_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    return nullptr;
  }
  return entries_.back().columns.get();
}

void WeightColumnStore::Clear() {
  for (const Entry& entry : entries_) stored_bytes.fetch_sub(entry.bytes, std::memory_order_relaxed);
  entries_.clear();
}

}  // namespace kova
