/*
 * Emulates a QB3340-family board: a word-addressed memory reached from cores 0 and 1, program
 * loading, and the engine program on core 1. That program answers the host's SyncArray handshake
 * and its Sync frames. The public entry points lock mutex_, and the private steps rely on it being
 * held. The handshake's progress lives in model_reserved_ and then engine_. The first SyncArray
 * reserves the model, step 2 builds the network and layout, and steps 3 and 4 publish block
 * addresses. Sync 0 frames then alternate input slot and result set through slot_.
 */
#include "qb3340_board.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "kova/qb3340/config_block.h"
#include "kova/qb3340/plane_layout.h"

namespace kova::virtual_boards {
namespace {

using board_programs::BoardFamily;
using board_programs::ProgramKind;

// The engine program's fixed blocks, below the model.
constexpr std::uint32_t kInfoAddress = 0x100;
constexpr std::uint32_t kStatusAddress = 0x200;
constexpr std::uint32_t kSecondStatusAddress = 0x400;
constexpr std::uint32_t kInputSlotWord[2] = {0, 2};
constexpr std::uint32_t kResultSetWord[2] = {24, 34};
constexpr std::uint32_t kStatusSecondBlockWord = 4;
constexpr std::uint32_t kStatusTickWord = 5;
constexpr std::uint32_t kRunFrame = 0;
constexpr std::uint32_t kStop = 1;

}  // namespace

QB3340Board::QB3340Board() : memory_(std::size_t{kMemoryWords} * 4) {}

std::uint32_t* QB3340Board::Words(std::uint32_t address) const {
  return reinterpret_cast<std::uint32_t*>(memory_.data()) + address;
}

bool QB3340Board::Read(CoreAddress core, std::uint32_t address, std::uint32_t* words,
                       std::uint32_t count) const {
  if (!HasProcessor(core) || !Fits(address, count)) return false;
  std::lock_guard lock(mutex_);
  std::copy_n(Words(address), count, words);
  return true;
}

bool QB3340Board::Write(CoreAddress core, std::uint32_t address, const std::uint32_t* words,
                        std::uint32_t count) {
  if (!HasProcessor(core) || !Fits(address, count)) return false;
  std::lock_guard lock(mutex_);
  std::copy_n(words, count, Words(address));
  return true;
}

std::int32_t QB3340Board::LoadProgram(CoreAddress core,
                                      const board_programs::BoardProgram& program) {
  if (!HasProcessor(core)) return VB_RESULT_FAILURE;
  // The image must target the very core the access names; a core-0 image loaded through core 1 is
  // refused.
  if (program.family != BoardFamily::kQB3340 || program.target_core != core.core) {
    return VB_RESULT_PROGRAM_REFUSED;
  }
  std::lock_guard lock(mutex_);
  if (core.core == 1) {
    // A program loaded on core 1 replaces the engine's, which starts again
    // at the handshake's first step.
    StopEngine();
    // Only an engine program on core 1 makes EngineRuns true. Any other program there leaves Sync
    // and SyncArray answering VB_RESULT_SYNC_ERROR.
    program_on_core1_engine_ = program.kind == ProgramKind::kEngineProgram;
  }
  // The blink program shows itself and is over at once.
  state_[core.core] =
      program.kind == ProgramKind::kBlink ? ProgramState::kEnded : ProgramState::kRunning;
  return VB_RESULT_OK;
}

ProgramState QB3340Board::State(CoreAddress core) const {
  std::lock_guard lock(mutex_);
  return HasProcessor(core) ? state_[core.core] : ProgramState::kNone;
}

void QB3340Board::StopEngine() {
  engine_.reset();
  model_reserved_ = false;
  model_words_ = 0;
  results_ = 0;
  slot_ = 0;
}

void QB3340Board::StopPrograms() {
  std::lock_guard lock(mutex_);
  StopEngine();
  state_[0] = state_[1] = ProgramState::kNone;
}

std::uint32_t QB3340Board::ReserveModel(std::uint32_t words) {
  if (words > qb3340::kEngineMemoryFloats) return kRefused;
  model_reserved_ = true;
  model_words_ = words;
  return 0;
}

// Builds the network and lays out the input slots and result sets after
// the model.
std::uint32_t QB3340Board::BuildNetwork() {
  const std::span<const std::uint32_t> model(Words(kModelAddress), model_words_);
  const auto& header = *reinterpret_cast<const qb3340::S_NNHeader*>(model.data());
  auto engine = std::make_unique<emulator::C_EMU_TZA>();
  // Header fields are read only after model_words_ is known to hold a whole S_NNHeader, since ||
  // evaluates left to right.
  if (model_words_ < sizeof header / 4 || header.n_results < 1 ||
      header.n_results > qb3340::kMaxResults || !engine->Init(model, false, false, "")) {
    return kRefused;
  }
  const std::uint64_t input_floats = qb3340::ChannelStride(header.in_width, header.in_height) *
                                     static_cast<std::uint64_t>(header.in_channels);
  Layout layout;
  std::uint64_t cursor = qb3340::Round64(std::uint64_t{kModelAddress} + model_words_);
  // Each call of `take` returns the cursor and moves it on by the Round64 of the size. Buffers
  // therefore follow the model in order: input slot 0, input slot 1, set 0's results, then set
  // 1's.
  const auto take = [&](std::uint64_t words) {
    const std::uint64_t start = cursor;
    cursor += qb3340::Round64(words);
    return static_cast<std::uint32_t>(start);
  };
  for (std::uint32_t& slot : layout.input_slots) slot = take(input_floats);
  for (auto& set : layout.result_sets) {
    for (std::int32_t i = 0; i < header.n_results; ++i) {
      // A negative result size counts as 0 words, so that result starts where the next buffer
      // does.
      set[i] = take(static_cast<std::uint32_t>(std::max(header.result_size[i], 0)));
    }
  }
  // The cursor is 64-bit, so the sums cannot wrap before this check. A refusal leaves all of the
  // board's engine state unchanged.
  if (cursor > kMemoryWords) return kRefused;
  engine_ = std::move(engine);
  input_floats_ = input_floats;
  results_ = static_cast<std::uint32_t>(header.n_results);
  layout_ = layout;
  return 0;
}

// Writes all five entries of each set. Entries past n_results are 0, from Layout's initialisers.
std::uint32_t QB3340Board::PublishInfo(std::uint32_t& address) {
  for (std::uint32_t s = 0; s < 2; ++s) {
    *Words(kInfoAddress + kInputSlotWord[s]) = layout_.input_slots[s];
    for (std::uint32_t i = 0; i < 5; ++i) {
      *Words(kInfoAddress + kResultSetWord[s] + 2 * i) = layout_.result_sets[s][i];
    }
  }
  address = kInfoAddress;
  return 0;
}

std::uint32_t QB3340Board::PublishStatus(std::uint32_t& address) {
  *Words(kStatusAddress + kStatusSecondBlockWord) = kSecondStatusAddress;
  address = kStatusAddress;
  return 0;
}

std::int32_t QB3340Board::SyncArray(CoreAddress core, std::uint32_t value, std::uint32_t,
                                    std::uint32_t, std::uint32_t* value_back,
                                    std::uint32_t* address_back, std::uint32_t* length_back) {
  std::lock_guard lock(mutex_);
  if (core.core != 1 || !EngineRuns()) return VB_RESULT_SYNC_ERROR;
  std::uint32_t answer = 0;
  std::uint32_t address = 0;
  // Until a model is reserved, any value is taken as the model's length. After a refusal, the next
  // SyncArray tries again.
  if (!model_reserved_) {
    answer = ReserveModel(value);
  } else if (value == 1) {
    address = kModelAddress;
  } else if (value == 2) {
    answer = BuildNetwork();
  } else if (value == 3 && engine_ != nullptr) {
    answer = PublishInfo(address);
  } else if (value == 4 && engine_ != nullptr) {
    answer = PublishStatus(address);
  } else {
    return VB_RESULT_SYNC_ERROR;
  }
  if (value_back != nullptr) *value_back = answer;
  if (address_back != nullptr) *address_back = address;
  if (length_back != nullptr) *length_back = 0;
  return VB_RESULT_OK;
}

std::int32_t QB3340Board::Sync(CoreAddress core, std::uint32_t value, std::uint32_t* returned) {
  std::lock_guard lock(mutex_);
  if (core.core != 1 || !EngineRuns()) return VB_RESULT_SYNC_ERROR;
  if (returned != nullptr) *returned = 0;
  if (value == kStop) {
    StopEngine();
    // Stopping resets the handshake. kEnded keeps EngineRuns false until a program is loaded
    // again.
    state_[1] = ProgramState::kEnded;
    return VB_RESULT_OK;
  }
  return value == kRunFrame ? RunFrame() : VB_RESULT_SYNC_ERROR;
}

std::int32_t QB3340Board::RunFrame() {
  if (engine_ == nullptr) return VB_RESULT_SYNC_ERROR;
  emulator::S_TZInfo destinations{};
  for (std::uint32_t i = 0; i < results_; ++i) {
    // Both banks point at the same buffer, so the result lands there whichever bank the emulator
    // fills.
    float* result = reinterpret_cast<float*>(Words(layout_.result_sets[slot_][i]));
    destinations.slots[emulator::kResultSlotsBank0 + i] = result;
    destinations.slots[emulator::kResultSlotsBank1 + i] = result;
  }
  const std::span<const float> input(
      reinterpret_cast<const float*>(Words(layout_.input_slots[slot_])), input_floats_);
  const bool ran = engine_->Operate(input, destinations);
  *Words(kStatusAddress + kStatusTickWord) = kTicksPerFrame;
  slot_ = 1 - slot_;
  return ran ? VB_RESULT_OK : VB_RESULT_SYNC_ERROR;
}

}  // namespace kova::virtual_boards
