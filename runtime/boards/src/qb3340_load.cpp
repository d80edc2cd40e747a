// Loading a Config Block on a QB3340-family board (or on the emulated
// engine) and releasing it again.

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "kova/boards/c_kova_qb3340.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/qb3340/plane_layout.h"
#include "qb3340_engine_switch.h"
#include "qb3340_load_codes.h"
#include "qb3340_programs.h"

namespace {

using namespace kova::qb3340_load;
using kova::qb3340::ChannelStride;
using kova::qb3340::Even;

constexpr std::uint32_t kNNHeaderWords = sizeof(kova::qb3340::S_NNHeader) / 4;
// The board's answer to a handshake step it cannot carry out.
constexpr std::uint32_t kRefused = 0xFFFFFFFF;
constexpr std::uint32_t kModelChunkWords = 0x10000;

// Bounds on what a model may ask the host to hold: no model is larger than
// the engine's memory, and a header beyond the others is corrupt. Both are
// refused before anything is allocated or read from the model's body.
constexpr std::uint64_t kMaxResultFloats = std::uint64_t{1} << 24;
constexpr std::uint64_t kMaxInputPlaneFloats = std::uint64_t{1} << 24;

// Floats of result `dims` as the board lays it out, up to its last value: a
// 1 x 1 result is its channels' values one after another.
std::uint64_t ResultExtent(const std::int32_t (&dims)[4]) {
  const std::uint64_t width = dims[0], height = dims[1];
  const auto planes = static_cast<std::uint64_t>(kova::qb3340::ResultPlanes(dims));
  if (width == 0 || height == 0 || planes == 0) return 0;
  return (planes - 1) * ChannelStride(width, height) + (height - 1) * Even(width) + width;
}

}  // namespace

int C_KOVA_QB3340::Fail(int code, const char* text) {
  message_ = text;
  Release();
  return code;
}

int C_KOVA_QB3340::CheckHeader(std::uint32_t model_words) {
  const kova::qb3340::S_NNHeader& h = header_;
  if (h.n_results < 1 || h.n_results > kova::qb3340::kMaxResults || h.in_width <= 0 ||
      h.in_height <= 0) {
    return Fail(kInvalidParameters, "Invalid parameters");
  }
  // The sizes come from the model: bound them before they size a buffer or
  // a read of the caller's model.
  if (h.total_size > 0 &&
      static_cast<std::uint64_t>(h.total_size) > kova::qb3340::kEngineMemoryFloats) {
    return Fail(kModelTooBig, "Model is too big for the board");
  }
  const bool model_fits =
      h.total_size >= static_cast<std::int32_t>(kNNHeaderWords) &&
      (model_words == 0 || static_cast<std::uint32_t>(h.total_size) <= model_words);
  const std::uint64_t plane = ChannelStride(static_cast<std::uint32_t>(h.in_width),
                                            static_cast<std::uint32_t>(h.in_height));
  // Every plane of the input lies in the engine's memory at once.
  const bool input_fits =
      h.in_channels >= 0 && plane <= kMaxInputPlaneFloats &&
      plane * static_cast<std::uint32_t>(h.in_channels) <= kova::qb3340::kEngineMemoryFloats;
  if (!model_fits || !input_fits) return Fail(kInvalidParameters, "Invalid parameters");
  for (std::int32_t i = 0; i < h.n_results; ++i) {
    const auto& dims = h.result_dims[i];
    const bool dims_valid = dims[0] >= 0 && dims[1] >= 0 && dims[2] >= 0 && dims[3] >= 0;
    if (!dims_valid || h.result_size[i] < 0 ||
        static_cast<std::uint64_t>(h.result_size[i]) > kMaxResultFloats ||
        ResultExtent(dims) > static_cast<std::uint64_t>(h.result_size[i])) {
      return Fail(kInvalidParameters, "Invalid parameters");
    }
  }
  return kLoaded;
}

void C_KOVA_QB3340::AllocateBuffers() {
  // Zeroed once: the pad element of an odd-width row is never written, so
  // the board always finds 0 there.
  input_staging_.assign(
      InputIsVector() ? header_.in_channels : Even(header_.in_width) * header_.in_height, 0.0f);
  if (kova::emulate_engine) {
    emulator_input_.assign(ChannelStride(header_.in_width, header_.in_height) * header_.in_channels,
                           0.0f);
  }
  for (std::int32_t i = 0; i < header_.n_results; ++i) {
    ++result_count_;
    const std::size_t floats = static_cast<std::size_t>(header_.result_size[i]);
    output_[i].assign(floats, 0.0f);
    board_output_[i].assign(floats, 0.0f);
    if (kova::emulate_engine) {
      for (auto& set : emulator_output_) set[i].assign(floats, 0.0f);
    }
  }
}

int C_KOVA_QB3340::LoadModel(std::uint32_t board_number, const std::uint32_t* model,
                             std::uint32_t model_words) {
  Release();
  ready_ = false;
  stream_slot_ = 0;
  if (model_words != 0 && model_words < kNNHeaderWords) {
    return Fail(kInvalidParameters, "Invalid parameters");
  }
  std::memcpy(&header_, model, sizeof header_);
  if (const int checked = CheckHeader(model_words); checked != kLoaded) return checked;
  try {
    AllocateBuffers();
  } catch (const std::bad_alloc&) {
    return Fail(kNoMemory, "Not enough memory");
  }
  const int loaded =
      kova::emulate_engine ? LoadOnEmulator(model) : LoadOnBoard(board_number, model);
  if (loaded != kLoaded) return loaded;
  ready_ = true;
  return kLoaded;
}

int C_KOVA_QB3340::LoadOnEmulator(const std::uint32_t* model) {
  const std::span<const std::uint32_t> words(model, static_cast<std::size_t>(header_.total_size));
  if (!emulator.Init(words, kova::dump_layer_inputs, kova::dump_layer_outputs,
                     kova::dump_directory)) {
    return Fail(kModelLoading, "Error Init EMU");
  }
  return kLoaded;
}

int C_KOVA_QB3340::LoadOnBoard(std::uint32_t board_number, const std::uint32_t* model) {
  if (board.Open(board_number) != KOVA_QB3340_OK)
    return Fail(kBoardInit, "Board initialization error");
  const kova::QB3340Program core0 = kova::FindQB3340Program(kova::kCore0Program);
  const kova::QB3340Program core1 = kova::FindQB3340Program(kova::kCore1Program);
  if (core0.data == nullptr || core1.data == nullptr ||
      board.LoadPrograms(board_number, kova::kProgramTimeout, core0.data, core0.size, core1.data,
                         core1.size, false) != KOVA_QB3340_OK) {
    return Fail(kLoadBoard, "Error Load Board");
  }
  if (const int handshake = Handshake(model); handshake != kLoaded) return handshake;
  if (ReadStatusBlocks() != KOVA_QB3340_OK ||
      board.ReadMemBlock(1, info_.data(), info_address_, kInfoWords) != KOVA_QB3340_OK) {
    return Fail(kReadData, "Error read  data from board");
  }
  return kLoaded;
}

// The program on core 1 takes the model in numbered steps; each answers a
// value (kRefused when it cannot) and, for some, a board address.
int C_KOVA_QB3340::Handshake(const std::uint32_t* model) {
  const auto step = [&](std::uint32_t value, std::uint32_t* address) {
    std::uint32_t value_back = 0, address_back = 0, length_back = 0;
    const KOVA_QB3340_RESULT result =
        board.SyncArray(1, value, 0, 0, &value_back, &address_back, &length_back);
    if (address != nullptr) *address = address_back;
    return result != KOVA_QB3340_OK ? std::optional<std::uint32_t>() : value_back;
  };
  const auto total = static_cast<std::uint32_t>(header_.total_size);
  auto answer = step(total, nullptr);
  if (!answer) return Fail(kSyncBoard, "Error Sync Board");
  if (*answer == kRefused) return Fail(kModelTooBig, "Model is too big for the board");
  answer = step(1, &model_address_);
  if (!answer) return Fail(kSyncBoard, "Error Sync Board");
  if (*answer == kRefused) return Fail(kCreateNet, "Error create nnet on the board");
  for (std::uint32_t written = 0; written < total; written += kModelChunkWords) {
    const std::uint32_t words = std::min(kModelChunkWords, total - written);
    if (board.WriteMemBlock(1, model + written, model_address_ + written, words) !=
        KOVA_QB3340_OK) {
      return Fail(kWriteNet, "Error write nnet on the board");
    }
  }
  answer = step(2, nullptr);
  if (!answer) return Fail(kSyncBoard, "Error Sync 2 to board");
  // The board builds the network here: one it cannot run is the model's
  // fault, not the link's.
  if (*answer == kRefused) return Fail(kModelLoading, "Error create nnet on the board");
  answer = step(3, &info_address_);
  if (!answer || *answer == kRefused) return Fail(kSyncBoard, "Error Sync 3 to board");
  answer = step(4, &status_address_);
  if (!answer) return Fail(kSyncBoard, "Error Sync Board");
  if (*answer == kRefused) return Fail(kBoardMemory, "Memory error on the board");
  return kLoaded;
}

KOVA_QB3340_RESULT C_KOVA_QB3340::ReadStatusBlocks() {
  const KOVA_QB3340_RESULT status =
      board.ReadMemBlock(1, status_.data(), status_address_, kStatusWords);
  if (status != KOVA_QB3340_OK) return status;
  return board.ReadMemBlock(1, status_ext_.data(), status_[4], kSecondStatusWords);
}

void C_KOVA_QB3340::Release() noexcept {
  for (std::uint32_t i = 0; i < result_count_; ++i) {
    output_[i] = {};
    board_output_[i] = {};
    for (auto& set : emulator_output_) set[i] = {};
  }
  result_count_ = 0;
  input_staging_ = {};
  emulator_input_ = {};
  if (kova::emulate_engine) {
    emulator.Release();
  } else if (ready_) {
    std::uint32_t returned = 0;
    board.Sync(1, 1, &returned);  // stops the program; the board is closed either way
  }
  // A load that failed half way holds accesses too.
  board.Close();
  ready_ = false;
}
