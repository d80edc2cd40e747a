#include "kova/weight_column_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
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

// The weights a call reads: every kernel row's filters, each kernel_width
// pixels of cl_K channels.
std::size_t WeightBytes(const ConvolutionTiling& t) {
  return std::size_t{t.kernel_height} * t.cl_F * t.kernel_width * t.cl_K * sizeof(float);
}

// The calls whose columns other stores may share, each with the weights
// of the store that made them. A store takes its calls out before its
// model's memory can change, so the weights named here are always those
// the columns were laid out from.
struct SharedCall {
  const WeightColumnStore* owner;
  const float* weights;
  ConvolutionTiling tiling;
  std::weak_ptr<CallColumns> columns;
};

struct SharedCallList {
  std::mutex lock;
  std::vector<SharedCall> calls;
};

// Made on first use and never destroyed: a board's threads may still run
// while the process ends, and a board stopped then lets go of its calls.
// Not on the heap either, and empty it holds no memory, so a board library
// unloaded once its boards have stopped leaves nothing behind.
SharedCallList& SharedCalls() {
  alignas(SharedCallList) static unsigned char storage[sizeof(SharedCallList)];
  static SharedCallList* const list = new (storage) SharedCallList;
  return *list;
}

// The fields a step's columns depend on, besides the weights.
bool SameTiling(const ConvolutionTiling& a, const ConvolutionTiling& b) {
  return a.kernel_width == b.kernel_width && a.kernel_height == b.kernel_height &&
         a.cl_K == b.cl_K && a.sld_K == b.sld_K && a.cl_F == b.cl_F && a.sld_F == b.sld_F;
}

}  // namespace

std::shared_ptr<CallColumns> CallColumns::Create(const ConvolutionTiling& t) {
  std::vector<std::size_t> offsets = StepOffsets(t);
  const std::size_t bytes = offsets.back() * sizeof(float);
  if (!Reserve(bytes)) return nullptr;
  try {
    return std::shared_ptr<CallColumns>(new CallColumns(t, std::move(offsets), bytes));
  } catch (const std::bad_alloc&) {
    stored_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    return nullptr;
  }
}

CallColumns::CallColumns(const ConvolutionTiling& t, std::vector<std::size_t> offsets,
                         std::size_t bytes)
    : k_tiles_(ConvolutionTiling::TileCount(t.cl_K, t.sld_K)),
      kernel_height_(t.kernel_height),
      offsets_(std::move(offsets)),
      bytes_(bytes),
      states_(new std::atomic<std::uint8_t>[offsets_.size() - 1]),
      columns_(new float[offsets_.back()]) {
  for (std::size_t s = 0; s + 1 < offsets_.size(); ++s)
    states_[s].store(kEmpty, std::memory_order_relaxed);
}

CallColumns::~CallColumns() { stored_bytes.fetch_sub(bytes_, std::memory_order_relaxed); }

std::vector<std::size_t> CallColumns::StepOffsets(const ConvolutionTiling& t) {
  std::vector<std::size_t> offsets{0};
  for (std::uint32_t f = 0; f < ConvolutionTiling::TileCount(t.cl_F, t.sld_F); ++f) {
    for (std::uint32_t k = 0; k < ConvolutionTiling::TileCount(t.cl_K, t.sld_K); ++k) {
      for (std::uint32_t ky = 0; ky < t.kernel_height; ++ky)
        offsets.push_back(offsets.back() + StepFloats(t, f, k));
    }
  }
  return offsets;
}

std::uint32_t CallColumns::StepOf(std::uint32_t f, std::uint32_t k, std::uint32_t ky) const {
  return (f * k_tiles_ + k) * kernel_height_ + ky;
}

CallColumns::Use CallColumns::Claim(std::uint32_t step) {
  std::uint8_t state = states_[step].load(std::memory_order_acquire);
  if (state == kReady) return Use::read;
  if (state == kEmpty &&
      states_[step].compare_exchange_strong(state, kClaimed, std::memory_order_acquire)) {
    return Use::fill;
  }
  return Use::bank_only;
}

CallColumns* WeightColumnStore::Find(const float* weights, const ConvolutionTiling& t) {
  for (Entry& entry : entries_) {
    if (entry.weights == weights && SameTiling(entry.tiling, t)) return entry.columns.get();
  }
  std::shared_ptr<CallColumns> columns;
  {
    SharedCallList& list = SharedCalls();
    const std::lock_guard<std::mutex> lock(list.lock);
    for (const SharedCall& call : list.calls) {
      if (!SameTiling(call.tiling, t)) continue;
      std::shared_ptr<CallColumns> shared = call.columns.lock();
      if (shared != nullptr && std::memcmp(call.weights, weights, WeightBytes(t)) == 0) {
        columns = std::move(shared);
        break;
      }
    }
    if (columns == nullptr) {
      columns = CallColumns::Create(t);
      if (columns == nullptr) return nullptr;
      list.calls.push_back({this, weights, t, columns});
    }
  }
  entries_.push_back({weights, t, columns});
  return entries_.back().columns.get();
}

void WeightColumnStore::Clear() {
  if (entries_.empty()) return;
  {
    SharedCallList& list = SharedCalls();
    const std::lock_guard<std::mutex> lock(list.lock);
    std::vector<SharedCall>& calls = list.calls;
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [this](const SharedCall& call) { return call.owner == this; }),
                calls.end());
    if (calls.empty()) std::vector<SharedCall>().swap(calls);
  }
  entries_.clear();
}

}  // namespace kova
