// Frames on a loaded QB3340-family instance: input planes to the board,
// the engine run, results back and unpacked; and the blink.

#include <algorithm>
#include <cstring>

#include "kova/boards/c_kova_qb3340.h"
#include "kova/qb3340/plane_layout.h"
#include "qb3340_engine_switch.h"
#include "qb3340_programs.h"

namespace {

using kova::qb3340::ChannelStride;
using kova::qb3340::Even;

// Sync values the program on core 1 takes.
constexpr std::uint32_t kRunFrame = 0;
// Words of the information block: where input slot s starts, and where
// result i of result set s does (+ 2i).
constexpr std::uint32_t kInputSlotWord[2] = {0, 2};
constexpr std::uint32_t kResultSetWord[2] = {24, 34};
constexpr std::uint32_t kResultPieceWords = 4096;
constexpr std::uint32_t kTickWord = 5;

const std::uint32_t* AsWords(const float* values) {
  return reinterpret_cast<const std::uint32_t*>(values);
}

}  // namespace

void C_KOVA_QB3340::StagePlane(const float* input, std::uint32_t row_pitch_bytes,
                               std::uint32_t plane) {
  const std::size_t width = header_.in_width;
  const std::size_t height = header_.in_height;
  const std::size_t row_floats = row_pitch_bytes / 4;
  const std::size_t even_width = Even(width);
  for (std::size_t row = 0; row < height; ++row) {
    const float* source = input + (plane * height + row) * row_floats;
    std::copy_n(source, width, input_staging_.data() + row * even_width);
  }
}

void C_KOVA_QB3340::StageVector(const float* input, std::uint32_t row_pitch_bytes) {
  const std::size_t row_floats = row_pitch_bytes / 4;
  for (std::size_t c = 0; c < input_staging_.size(); ++c) input_staging_[c] = input[c * row_floats];
}

KOVA_QB3340_RESULT C_KOVA_QB3340::WriteInput(const float* input, std::uint32_t row_pitch_bytes,
                                             std::uint32_t address) {
  const auto plane_words = static_cast<std::uint32_t>(input_staging_.size());
  if (InputIsVector()) {
    StageVector(input, row_pitch_bytes);
    return board.WriteMemBlock(1, AsWords(input_staging_.data()), address, plane_words);
  }
  const auto plane_step =
      static_cast<std::uint32_t>(ChannelStride(header_.in_width, header_.in_height));
  for (std::int32_t plane = 0; plane < header_.in_channels; ++plane) {
    StagePlane(input, row_pitch_bytes, plane);
    const KOVA_QB3340_RESULT written = board.WriteMemBlock(
        1, AsWords(input_staging_.data()), address + plane * plane_step, plane_words);
    if (written != KOVA_QB3340_OK) return written;
  }
  return KOVA_QB3340_OK;
}

KOVA_QB3340_RESULT C_KOVA_QB3340::ReadResults(std::uint32_t first_address_word,
                                              std::uint32_t piece_words) {
  for (std::uint32_t i = 0; i < result_count_; ++i) {
    const std::uint32_t address = info_[first_address_word + 2 * i];
    const auto words = static_cast<std::uint32_t>(board_output_[i].size());
    auto* destination = reinterpret_cast<std::uint32_t*>(board_output_[i].data());
    for (std::uint32_t done = 0; done < words; done += piece_words) {
      const std::uint32_t piece = std::min(piece_words, words - done);
      const KOVA_QB3340_RESULT read =
          board.ReadMemBlock(1, destination + done, address + done, piece);
      if (read != KOVA_QB3340_OK) return read;
    }
  }
  return KOVA_QB3340_OK;
}

// The emulated engine writes the result set the board would: set 0 for
// Process, the stream slot's for ProcessStream. Both of the emulator's
// result banks point at it, so its own alternation cannot mix sets up.
KOVA_QB3340_RESULT C_KOVA_QB3340::RunOnEmulator(const float* input, std::uint32_t row_pitch_bytes,
                                                std::uint32_t result_set) {
  const std::size_t plane_step = ChannelStride(header_.in_width, header_.in_height);
  if (InputIsVector()) {
    StageVector(input, row_pitch_bytes);
    std::copy(input_staging_.begin(), input_staging_.end(), emulator_input_.begin());
  } else {
    for (std::int32_t plane = 0; plane < header_.in_channels; ++plane) {
      StagePlane(input, row_pitch_bytes, plane);
      std::copy(input_staging_.begin(), input_staging_.end(),
                emulator_input_.begin() + plane * plane_step);
    }
  }
  kova::emulator::S_TZInfo destinations{};
  for (std::uint32_t i = 0; i < result_count_; ++i) {
    float* set = emulator_output_[result_set][i].data();
    destinations.slots[kova::emulator::kResultSlotsBank0 + i] = set;
    destinations.slots[kova::emulator::kResultSlotsBank1 + i] = set;
  }
  return emulator.Operate(emulator_input_, destinations) ? KOVA_QB3340_OK
                                                         : KOVA_QB3340_UNKNOWN_ERROR;
}

KOVA_QB3340_RESULT C_KOVA_QB3340::Process(const float* input, std::uint32_t row_pitch_bytes) {
  if (!ready_) return KOVA_QB3340_NOT_INITIALIZED;
  if (row_pitch_bytes / 4 < static_cast<std::uint32_t>(header_.in_width)) {
    return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  }
  if (kova::emulate_engine) {
    const KOVA_QB3340_RESULT run = RunOnEmulator(input, row_pitch_bytes, 0);
    if (run != KOVA_QB3340_OK) return run;
    board_output_ = emulator_output_[0];
    return KOVA_QB3340_OK;
  }
  // The first failing transfer is reported, so stale results are never
  // taken for this frame's.
  KOVA_QB3340_RESULT result = WriteInput(input, row_pitch_bytes, info_[kInputSlotWord[0]]);
  std::uint32_t returned = 0;
  // Two runs leave the board on input slot 0 again, where ProcessStream
  // expects it.
  for (int run = 0; run < 2 && result == KOVA_QB3340_OK; ++run) {
    result = board.Sync(1, kRunFrame, &returned);
  }
  if (result == KOVA_QB3340_OK) result = ReadResults(kResultSetWord[0], kResultPieceWords);
  if (result == KOVA_QB3340_OK) {
    result = board.ReadMemBlock(1, status_.data(), status_address_, kStatusWords);
  }
  return result;
}

KOVA_QB3340_RESULT C_KOVA_QB3340::ProcessStream(const float* input, std::uint32_t row_pitch_bytes) {
  if (!ready_) return KOVA_QB3340_NOT_INITIALIZED;
  if (row_pitch_bytes / 4 < static_cast<std::uint32_t>(header_.in_width)) {
    return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  }
  const std::uint32_t slot = stream_slot_;
  const std::uint32_t other = 1 - slot;
  if (kova::emulate_engine) {
    const KOVA_QB3340_RESULT run = RunOnEmulator(input, row_pitch_bytes, slot);
    if (run != KOVA_QB3340_OK) return run;
    stream_slot_ = other;
    board_output_ = emulator_output_[other];
    return KOVA_QB3340_OK;
  }
  KOVA_QB3340_RESULT result = WriteInput(input, row_pitch_bytes, info_[kInputSlotWord[slot]]);
  if (result != KOVA_QB3340_OK) return result;
  std::uint32_t returned = 0;
  result = board.Sync(1, kRunFrame, &returned);
  if (result != KOVA_QB3340_OK) return result;
  // The board has moved on to the other slot: so does the host, whatever
  // the reads below report, or the two would stay a slot apart.
  stream_slot_ = other;
  result = ReadResults(kResultSetWord[other], UINT32_MAX);
  if (result == KOVA_QB3340_OK) {
    result = board.ReadMemBlock(1, status_.data(), status_address_, kStatusWords);
  }
  return result;
}

void C_KOVA_QB3340::DescribeModel(KOVA_QB3340_MODEL_INFO& record) const {
  record = {};
  record.in_width = header_.in_width;
  record.in_height = header_.in_height;
  record.in_channels = header_.in_channels;
  record.label_dim = header_.label_dim;
  record.n_blocks = header_.n_blocks;
  record.out_width = header_.out_width;
  record.out_height = header_.out_height;
  record.out_filters = header_.out_filters;
  record.number_of_boxes = header_.number_of_boxes;
  record.n_results = result_count_;
  for (std::uint32_t i = 0; i < result_count_; ++i) {
    std::copy_n(header_.result_dims[i], 4, record.result_dims[i]);
  }
}

// Each result is unpacked by its own dimensions, every plane of it (an LSTM
// sequence's one per step and direction): a 1 x 1 result is its channels'
// values as they lie, any other drops the row and plane padding. The load
// made sure neither reaches past the result's size.
void C_KOVA_QB3340::UnpackOutputs(KOVA_QB3340_OUTPUT& record) {
  record = {};
  record.label_dim = header_.label_dim;
  record.ticks = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(static_cast<std::int32_t>(status_[kTickWord])));
  for (std::uint32_t i = 0; i < result_count_; ++i) {
    const std::size_t width = header_.result_dims[i][0];
    const std::size_t height = header_.result_dims[i][1];
    const auto planes =
        static_cast<std::size_t>(kova::qb3340::ResultPlanes(header_.result_dims[i]));
    const float* board_layout = board_output_[i].data();
    float* compact = output_[i].data();
    const std::size_t plane_step = ChannelStride(width, height);
    for (std::size_t c = 0; c < planes; ++c) {
      for (std::size_t y = 0; y < height; ++y) {
        compact = std::copy_n(board_layout + c * plane_step + y * Even(width), width, compact);
      }
    }
    record.results[i] = output_[i].data();
  }
  record.first_result = record.results[0];
}

KOVA_QB3340_RESULT C_KOVA_QB3340::Blink(std::uint32_t board_number) {
  if (kova::emulate_engine) return KOVA_QB3340_OK;  // nothing to show on the host
  const KOVA_QB3340_RESULT opened = board.Open(board_number);
  if (opened != KOVA_QB3340_OK) return opened;
  const kova::QB3340Program blink = kova::FindQB3340Program(kova::kBlinkProgram);
  const KOVA_QB3340_RESULT blinked =
      blink.data == nullptr ? KOVA_QB3340_FILE_LOADING_ERROR
                            : board.LoadPrograms(board_number, kova::kProgramTimeout, nullptr, 0,
                                                 blink.data, blink.size, true);
  board.Close();
  return blinked;
}
