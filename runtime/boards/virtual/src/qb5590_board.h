#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "kova/anonymous_mapping.h"
#include "kova/board_program_image.h"
#include "kova/cpu.h"
#include "kova/stop_request.h"
#include "kova/vxu.h"
#include "virtual_board.h"

namespace kova::virtual_boards {

// One virtual QB5590-family board: four clusters with the board's memory
// map, each a control processor that runs the cluster program and four
// vector cores that run the vector-core server, as threads over the
// board's memory. The host reaches that memory only through Read and Write.
class QB5590Board final : public VirtualBoard {
 public:
  // Reserves the board's memory (nothing is touched yet); throws
  // std::bad_alloc.
  QB5590Board();
  ~QB5590Board() override;
  QB5590Board(const QB5590Board&) = delete;
  QB5590Board& operator=(const QB5590Board&) = delete;

  static bool IsProcessor(CoreAddress core);
  bool HasProcessor(CoreAddress core) const override { return IsProcessor(core); }

  // Words at byte `address` of what the processor reaches: the cluster's
  // whole memory area for the control processor, the core's eight banks for
  // a vector core. False, with nothing moved, outside that or unaligned.
  bool Read(CoreAddress core, std::uint32_t address, std::uint32_t* words,
            std::uint32_t count) const override;
  bool Write(CoreAddress core, std::uint32_t address, const std::uint32_t* words,
             std::uint32_t count) override;

  // Starts `program` on the processor: the cluster program, the vector-core
  // server (on a zeroed VXUInterproc) or the blink program. Answers a
  // VirtualBoardResult.
  std::int32_t LoadProgram(CoreAddress core, const board_programs::BoardProgram& program) override;
  ProgramState State(CoreAddress core) const override;

  // Ends every program of the board where it waits, and joins its threads.
  // Memory stays as it is.
  void StopPrograms() override;

 private:
  static constexpr std::uint32_t kProcessorsPerCluster = VXU_IN_CLUSTER + 1;
  struct Processor {
    std::thread thread;
    std::atomic<ProgramState> state{ProgramState::kNone};
  };

  Processor& ProcessorAt(CoreAddress core);
  const Processor& ProcessorAt(CoreAddress core) const;
  std::uint8_t* Reach(CoreAddress core, std::uint32_t address, std::uint32_t count) const;
  template <typename Body>
  void Start(Processor& processor, Body body);
  void StartVectorCore(CoreAddress core);
  void StartClusterProgram(std::uint32_t cluster);

  std::unique_ptr<AnonymousMapping> area_[CLUSTERS];
  std::unique_ptr<AnonymousMapping> banks_[CLUSTERS];
  std::uint8_t* ddr_base_[CLUSTERS] = {};
  std::uint8_t* bank_pointers_[CLUSTERS * VXU_IN_CLUSTER][VXU_BANKS] = {};
  CPU cpus_[CLUSTERS];
  VXU vxus_[CLUSTERS * VXU_IN_CLUSTER];
  std::array<Processor, CLUSTERS * kProcessorsPerCluster> processors_;
  StopRequest stop_;
  // Program loads and stops take turns; memory transfers do not wait.
  mutable std::mutex programs_mutex_;
};

}  // namespace kova::virtual_boards
