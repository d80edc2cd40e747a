#pragma once

// One virtual QB3340-family board: two cores over one word-addressed
// memory. The program on core 1 (VXU_1.binary) is the engine's: it takes
// the model and each frame from the host in numbered steps and runs the
// network on the engine emulator the runtime carries. Its side of the
// handshake (the host's side is the QB3340 back end's load and frames):
//
//   first SyncArray  the model's length in words; reserves model memory and
//                    answers 0, or 0xFFFFFFFF when it does not fit the
//                    engine's memory
//   SyncArray 1      answers the model's address
//   SyncArray 2      builds the network from the model the host wrote there;
//                    0xFFFFFFFF when the emulator refuses it or its buffers
//                    do not fit
//   SyncArray 3      answers the information block's address: input slot 0
//                    and 1 at words 0 and 2, result i of result set 0 and 1
//                    at words 24 + 2i and 34 + 2i
//   SyncArray 4      answers the status block's address: 161 words, word 4
//                    the second block's (151 words) address, word 5 the
//                    tick count of the last frame, 1 000 000 per frame
//   Sync 0           runs input slot t into result set t, then t = 1 - t;
//                    t is 0 when the program starts (the host never names
//                    the slot)
//   Sync 1           stops the program
//
// Every value a step answers comes back as the SyncArray's value; the
// addresses come back as its address. Any other call of a step, or a frame
// before the network is built, answers VB_RESULT_SYNC_ERROR.

#include <cstdint>
#include <memory>
#include <mutex>

#include "kova/anonymous_mapping.h"
#include "kova/emulator/emu_tza.h"
#include "kova/qb3340/engine_rules.h"
#include "virtual_board.h"

namespace kova::virtual_boards {

class QB3340Board final : public VirtualBoard {
 public:
  // The engine program's own blocks below the model, then the engine's
  // memory: the model, its input slots and result sets.
  static constexpr std::uint32_t kModelAddress = 0x10000;
  static constexpr std::uint32_t kMemoryWords = kModelAddress + qb3340::kEngineMemoryFloats;
  static constexpr std::uint32_t kRefused = 0xFFFFFFFF;
  static constexpr std::uint32_t kTicksPerFrame = 1000000;

  // Reserves the board's memory (nothing is touched yet); throws std::bad_alloc.
  QB3340Board();

  bool HasProcessor(CoreAddress core) const override { return core.cluster == 0 && core.core < 2; }
  bool Read(CoreAddress core, std::uint32_t address, std::uint32_t* words,
            std::uint32_t count) const override;
  bool Write(CoreAddress core, std::uint32_t address, const std::uint32_t* words,
             std::uint32_t count) override;
  std::int32_t LoadProgram(CoreAddress core, const board_programs::BoardProgram& program) override;
  ProgramState State(CoreAddress core) const override;
  std::int32_t Sync(CoreAddress core, std::uint32_t value, std::uint32_t* returned) override;
  std::int32_t SyncArray(CoreAddress core, std::uint32_t value, std::uint32_t address,
                         std::uint32_t length, std::uint32_t* value_back,
                         std::uint32_t* address_back, std::uint32_t* length_back) override;
  void StopPrograms() override;

 private:
  // Where the engine program keeps things, in words of board memory.
  struct Layout {
    std::uint32_t input_slots[2] = {};
    std::uint32_t result_sets[2][5] = {};
  };

  std::uint32_t* Words(std::uint32_t address) const;
  bool Fits(std::uint64_t address, std::uint64_t count) const {
    return address + count <= kMemoryWords;
  }
  bool EngineRuns() const {
    return state_[1] == ProgramState::kRunning && program_on_core1_engine_;
  }
  // The handshake steps; each answers the step's value and sets `address`.
  std::uint32_t ReserveModel(std::uint32_t words);
  std::uint32_t BuildNetwork();
  std::uint32_t PublishInfo(std::uint32_t& address);
  std::uint32_t PublishStatus(std::uint32_t& address);
  std::int32_t RunFrame();
  void StopEngine();

  AnonymousMapping memory_;
  mutable std::mutex mutex_;
  ProgramState state_[2] = {ProgramState::kNone, ProgramState::kNone};
  bool program_on_core1_engine_ = false;
  bool model_reserved_ = false;
  std::uint32_t model_words_ = 0;
  std::unique_ptr<emulator::C_EMU_TZA> engine_;
  std::uint64_t input_floats_ = 0;
  std::uint32_t results_ = 0;
  Layout layout_;
  std::uint32_t slot_ = 0;
};

}  // namespace kova::virtual_boards
