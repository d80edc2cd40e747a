#pragma once

// One QB3340-family back-end instance, reached by the runtime through the
// flat KOVA_QB3340_* functions on its id. It runs one compiled model (a
// Config Block) on the board's engine: the program on core 1 takes the model
// through a numbered handshake, then each frame's input planes, and leaves
// the results in board memory. Where the engine is emulated on the host
// (the emulate_engine build), the same steps run on the instance's emulator.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kova/boards/board.h"
#include "kova/emulator/emu_tza.h"
#include "kova/handle_registry.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/plane_layout.h"
#include "kova/runtime/qb3340_functions.h"

class C_KOVA_QB3340 {
 public:
  // Words of the board's blocks the host copies.
  static constexpr std::uint32_t kStatusWords = 161;
  static constexpr std::uint32_t kSecondStatusWords = 151;
  static constexpr std::uint32_t kInfoWords = 44;

  C_KOVA_QB3340() = default;
  ~C_KOVA_QB3340() { Release(); }
  C_KOVA_QB3340(const C_KOVA_QB3340&) = delete;
  C_KOVA_QB3340& operator=(const C_KOVA_QB3340&) = delete;

  // Loads the model on board `board_number`: 0, or an internal code 1..11
  // with its text in `message` (the instance is then released).
  // `model_words` is the caller's length of the model, 0 when unknown.
  int LoadModel(std::uint32_t board_number, const std::uint32_t* model, std::uint32_t model_words);
  // Frees the buffers; stops the board program and closes the board.
  void Release() noexcept;

  // One frame: input slot 0 into result set 0.
  KOVA_QB3340_RESULT Process(const float* input, std::uint32_t row_pitch_bytes);
  // Pipelined: the input goes to `stream_slot`, the results handed out are
  // those of the other slot, the frame of the call before.
  KOVA_QB3340_RESULT ProcessStream(const float* input, std::uint32_t row_pitch_bytes);
  void DescribeModel(KOVA_QB3340_MODEL_INFO& record) const;
  // Compact planar results of the last frame, and its tick count.
  void UnpackOutputs(KOVA_QB3340_OUTPUT& record);
  KOVA_QB3340_RESULT Blink(std::uint32_t board_number);

  bool ready() const { return ready_; }
  std::uint32_t stream_slot() const { return stream_slot_; }
  const std::string& message() const { return message_; }

  kova::Board board;
  kova::emulator::C_EMU_TZA emulator;

 private:
  const kova::qb3340::S_NNHeader& header() const { return header_; }
  int Fail(int code, const char* text);
  int CheckHeader(std::uint32_t model_words);
  void AllocateBuffers();
  int LoadOnBoard(std::uint32_t board_number, const std::uint32_t* model);
  int LoadOnEmulator(const std::uint32_t* model);
  int Handshake(const std::uint32_t* model);
  KOVA_QB3340_RESULT ReadStatusBlocks();
  KOVA_QB3340_RESULT WriteInput(const float* input, std::uint32_t row_pitch_bytes,
                                std::uint32_t address);
  KOVA_QB3340_RESULT RunOnEmulator(const float* input, std::uint32_t row_pitch_bytes,
                                   std::uint32_t result_set);
  KOVA_QB3340_RESULT ReadResults(std::uint32_t first_address_word, std::uint32_t piece_words);
  // Copies plane p of the caller's input into input_staging_.
  void StagePlane(const float* input, std::uint32_t row_pitch_bytes, std::uint32_t plane);
  // A one-pixel input is one vector: its channels' values, one after another.
  bool InputIsVector() const { return kova::qb3340::IsVector(header_.in_width, header_.in_height); }
  void StageVector(const float* input, std::uint32_t row_pitch_bytes);

  std::uint32_t status_address_ = 0;
  std::uint32_t model_address_ = 0;
  std::uint32_t info_address_ = 0;
  std::array<std::uint32_t, kStatusWords> status_{};
  std::array<std::uint32_t, kSecondStatusWords> status_ext_{};
  std::uint32_t stream_slot_ = 0;
  std::array<std::uint32_t, kInfoWords> info_{};
  kova::qb3340::S_NNHeader header_{};
  bool ready_ = false;
  std::uint32_t result_count_ = 0;  // results whose buffers are allocated
  std::array<std::vector<float>, kQB3340MaxResults> board_output_;
  std::array<std::vector<float>, kQB3340MaxResults> output_;
  // The emulator's two result sets; empty unless the engine is emulated.
  std::array<std::array<std::vector<float>, kQB3340MaxResults>, 2> emulator_output_;
  std::vector<float> input_staging_;   // one input plane as the board lays it out
  std::vector<float> emulator_input_;  // every input plane, where the engine is emulated
  std::string message_;
};

namespace kova {

HandleRegistry<C_KOVA_QB3340>& QB3340Instances();

}  // namespace kova
