#include "kova/emulator/emu_tza.h"

#include <algorithm>
#include <cstring>

#include "deep_nn.h"
#include "engine_tables.h"
#include "kova/qb3340/engine_memory.h"
#include "kova/qb3340/engine_rules.h"

namespace kova::emulator {
namespace {

constexpr std::uint64_t kArenaFloats = qb3340::kEngineMemoryFloats;
constexpr std::uint64_t kBankImageFloats = 0x100000 / 4;
constexpr std::size_t kSyncWords = 20;

}  // namespace

C_EMU_TZA::C_EMU_TZA() = default;

C_EMU_TZA::~C_EMU_TZA() { Release(); }

void C_EMU_TZA::Release() {
  network_.reset();
  engine_.reset();
  model_.clear();
  model_.shrink_to_fit();
  arena_.reset();
  for (auto& image : bank_image_) image.reset();
  for (auto& buffer : work_buffer_) buffer.reset();
  sync_block_.reset();
  info.slots[0] = info.slots[1] = nullptr;
}

std::uint32_t C_EMU_TZA::result_bank() const {
  return network_ == nullptr ? 0 : network_->result_bank;
}

std::uint64_t C_EMU_TZA::pool_peak_floats() const {
  return engine_ == nullptr ? 0 : engine_->blob_allocator.peak_floats();
}

bool C_EMU_TZA::Init(std::span<const std::uint32_t> model, bool dump_inputs, bool dump_outputs,
                     const std::string& dump_directory) {
  Release();
  model_.assign(model.begin(), model.end());
  if (model_.size() < kNNHeaderWords) {
    debug_info.status = 2;
    debug_info.code = 1;
    Release();
    return false;
  }
  const auto& header = *reinterpret_cast<const qb3340::S_NNHeader*>(model_.data());
  // The arena is what two copies of the results and the model leave; the
  // sum is taken in 64 bits so large results cannot wrap it.
  std::int64_t results = 0;
  for (int r = 0; r < std::clamp(header.n_results, 0, qb3340::kMaxResults); ++r) {
    results += std::max(header.result_size[r], 0);
  }
  const std::int64_t limit = qb3340::ArenaFloats(results, std::max(header.total_size, 0));
  // Reserved, not touched: the pages cost nothing until a layer writes them
  // (and an allocator that watches the heap need not mark 512 MiB).
  arena_ = std::make_unique<AnonymousMapping>(kArenaFloats * sizeof(float));
  allocator.Init(reinterpret_cast<float*>(arena_->data()),
                 static_cast<std::uint64_t>(std::max<std::int64_t>(limit, 0)));
  // Saturated rather than wrapped, so a huge input never looks small.
  const std::uint64_t planes =
      qb3340::InputFloats(static_cast<std::uint32_t>(std::max(header.in_width, 0)),
                          static_cast<std::uint32_t>(std::max(header.in_height, 0)),
                          static_cast<std::uint32_t>(std::max(header.in_channels, 0)));
  for (int slot = 0; slot < 2; ++slot) {
    const bool fits = limit > 0 && planes <= allocator.limit;
    info.slots[slot] = fits ? allocator.Alloc(qb3340::TakenFloats(planes)) : nullptr;
    if (info.slots[slot] == nullptr) {
      debug_info.status = 1;
      Release();
      return false;
    }
    std::fill_n(info.slots[slot], planes, 0.0f);
  }
  input_floats_ = planes;
  engine_ = std::make_unique<EngineTables>();
  for (int image = 0; image < 2; ++image) {
    bank_image_[image].reset(new float[kBankImageFloats]);
    for (int k = 0; k < 8; ++k) {
      engine_->bank_slices[image * 8 + k] = bank_image_[image].get() + k * kSliceFloats;
    }
    work_buffer_[image].reset(new float[kWorkBufferFloats]);
  }
  engine_->work_buffers = {work_buffer_[0].get(), work_buffer_[1].get(), work_buffer_[0].get()};
  sync_block_.reset(new std::uint32_t[kSyncWords]());
  engine_->sync_param = sync_block_.get();
  network_ = std::make_unique<C_DeepNN>();
  network_->dump_inputs = dump_inputs;
  network_->dump_outputs = dump_outputs;
  network_->dump_dir = dump_directory;
  if (!network_->Init(model_, &debug_info, &allocator, engine_.get())) {
    debug_info.status = 2;
    Release();
    return false;
  }
  return true;
}

bool C_EMU_TZA::Operate(std::span<const float> input, S_TZInfo& destinations) {
  if (network_ == nullptr || input.size() < input_floats_) return false;
  // The layers read the input from the first plane, where the board would
  // find it.
  std::copy_n(input.begin(), input_floats_, info.slots[0]);
  return network_->Operate(info.slots[0], destinations);
}

}  // namespace kova::emulator
