#include "qb5590_board.h"

#include <vector>

#include "kova/board_thread.h"
#include "kova/ddr.h"
#include "kova/platform.h"
#include "kova/virtual_board_control.h"

namespace kova::virtual_boards {

namespace {

using board_programs::BoardFamily;
using board_programs::BoardProgram;
using board_programs::kControlProcessor;
using board_programs::ProgramKind;

constexpr std::size_t kCoreBankBytes = std::size_t{VXU_BANKS} * VXU_BANK_SIZE;
constexpr std::size_t kBankBlockBytes = std::size_t{VXU_IN_CLUSTER} * kCoreBankBytes;

bool IsControlProcessor(CoreAddress core) { return core.core == kControlProcessor; }

// The counters of the barriers the board's programs sleep on. A host write
// to one of them must wake its sleepers: a plain store would leave a
// sleeping cluster asleep until its next look at the word.
bool IsSyncWord(CoreAddress core, std::uint32_t address) {
  if (IsControlProcessor(core)) {
    constexpr std::uint32_t first =
        CPU_LOCAL_MEMORY_AREA_SIZE + offsetof(ddr::CPUInterproc, host_cpu_sync);
    constexpr std::uint32_t end = CPU_LOCAL_MEMORY_AREA_SIZE + offsetof(ddr::CPUInterproc, fps);
    static_assert(offsetof(ddr::CPUInterproc, cpus_sync) + sizeof(GroupSync<4>) ==
                  offsetof(ddr::CPUInterproc, fps));
    return address >= first && address < end;
  }
  constexpr std::uint32_t first = offsetof(ddr::VXUInterproc, cpu_vxu_sync);
  return address >= first && address < first + sizeof(GroupSync<2>);
}

bool FitsProcessor(const BoardProgram& program, CoreAddress core) {
  switch (program.kind) {
    case ProgramKind::kClusterProgram: return IsControlProcessor(core);
    case ProgramKind::kVectorCoreServer: return !IsControlProcessor(core);
    case ProgramKind::kBlink: return core.core == program.target_core;
    case ProgramKind::kEngineProgram: return false;
  }
  return false;
}

}  // namespace

QB5590Board::QB5590Board() {
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    area_[k] = std::make_unique<AnonymousMapping>(MEMORY_AREA_SIZE);
    ddr_base_[k] = area_[k]->data() + CPU_LOCAL_MEMORY_AREA_SIZE;
    banks_[k] = std::make_unique<AnonymousMapping>(kBankBlockBytes);
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      for (std::uint32_t b = 0; b < VXU_BANKS; ++b) {
        bank_pointers_[k * VXU_IN_CLUSTER + c][b] =
            banks_[k]->data() + c * kCoreBankBytes + std::size_t{b} * VXU_BANK_SIZE;
      }
    }
  }
}

QB5590Board::~QB5590Board() { StopPrograms(); }

bool QB5590Board::IsProcessor(CoreAddress core) {
  return core.cluster < CLUSTERS && (core.core < VXU_IN_CLUSTER || IsControlProcessor(core));
}

QB5590Board::Processor& QB5590Board::ProcessorAt(CoreAddress core) {
  return processors_[core.cluster * kProcessorsPerCluster +
                     (IsControlProcessor(core) ? VXU_IN_CLUSTER : core.core)];
}

const QB5590Board::Processor& QB5590Board::ProcessorAt(CoreAddress core) const {
  return const_cast<QB5590Board*>(this)->ProcessorAt(core);
}

std::uint8_t* QB5590Board::Reach(CoreAddress core, std::uint32_t address,
                                 std::uint32_t count) const {
  if (!IsProcessor(core) || address % sizeof(std::uint32_t) != 0) return nullptr;
  const std::uint64_t end = std::uint64_t{address} + std::uint64_t{count} * sizeof(std::uint32_t);
  if (IsControlProcessor(core)) {
    return end <= MEMORY_AREA_SIZE ? area_[core.cluster]->data() + address : nullptr;
  }
  return end <= kCoreBankBytes
             ? bank_pointers_[core.cluster * VXU_IN_CLUSTER + core.core][0] + address
             : nullptr;
}

// Word by word with acquire and release order, as the board's own
// processors see a bus transfer: a program that reads a counter the host
// wrote sees everything the host wrote before it, and the host sees
// everything a program wrote before the flag it reads.
bool QB5590Board::Read(CoreAddress core, std::uint32_t address, std::uint32_t* words,
                       std::uint32_t count) const {
  std::uint8_t* memory = Reach(core, address, count);
  if (memory == nullptr) return false;
  auto* source = reinterpret_cast<std::uint32_t*>(memory);
  for (std::uint32_t i = 0; i < count; ++i) {
    words[i] = std::atomic_ref<std::uint32_t>(source[i]).load(std::memory_order_acquire);
  }
  return true;
}

bool QB5590Board::Write(CoreAddress core, std::uint32_t address, const std::uint32_t* words,
                        std::uint32_t count) {
  std::uint8_t* memory = Reach(core, address, count);
  if (memory == nullptr) return false;
  auto* target = reinterpret_cast<std::uint32_t*>(memory);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (IsSyncWord(core, address + i * sizeof(std::uint32_t))) {
      platform::StoreAndWake(target[i], words[i]);
    } else {
      std::atomic_ref<std::uint32_t>(target[i]).store(words[i], std::memory_order_release);
    }
  }
  return true;
}

std::int32_t QB5590Board::LoadProgram(CoreAddress core, const BoardProgram& program) {
  if (!IsProcessor(core)) return VB_RESULT_FAILURE;
  if (program.family != BoardFamily::kQB5590 || !FitsProcessor(program, core))
    return VB_RESULT_PROGRAM_REFUSED;
  std::lock_guard lock(programs_mutex_);
  Processor& processor = ProcessorAt(core);
  if (processor.state.load() == ProgramState::kRunning) return VB_RESULT_BUSY;
  if (processor.thread.joinable()) processor.thread.join();  // its program has ended
  switch (program.kind) {
    case ProgramKind::kClusterProgram: StartClusterProgram(core.cluster); break;
    case ProgramKind::kVectorCoreServer: StartVectorCore(core); break;
    default:
      processor.state.store(ProgramState::kEnded);
      break;  // the blink program is over at once
  }
  return VB_RESULT_OK;
}

ProgramState QB5590Board::State(CoreAddress core) const {
  return IsProcessor(core) ? ProcessorAt(core).state.load() : ProgramState::kNone;
}

template <typename Body>
void QB5590Board::Start(Processor& processor, Body body) {
  processor.state.store(ProgramState::kRunning);
  try {
    processor.thread = std::thread([this, &processor, body] {
      RunBoardThread(stop_, body);
      processor.state.store(ProgramState::kEnded);
    });
  } catch (...) {
    processor.state.store(ProgramState::kNone);
    throw;
  }
}

// A loaded server starts from a zeroed record, so a barrier of an earlier
// program does not count towards the new one's.
void QB5590Board::StartVectorCore(CoreAddress core) {
  const std::vector<std::uint32_t> zeros(sizeof(ddr::VXUInterproc) / sizeof(std::uint32_t));
  Write(core, 0, zeros.data(), static_cast<std::uint32_t>(zeros.size()));
  const std::uint32_t index = core.cluster * VXU_IN_CLUSTER + core.core;
  Start(ProcessorAt(core),
        [this, index, core] { VXU::Run(vxus_[index], core.core, bank_pointers_[index]); });
}

void QB5590Board::StartClusterProgram(std::uint32_t cluster) {
  Start(ProcessorAt({cluster, kControlProcessor}), [this, cluster] {
    cpus_[cluster].Run(cluster, ddr_base_, &bank_pointers_[cluster * VXU_IN_CLUSTER]);
  });
}

void QB5590Board::StopPrograms() {
  std::lock_guard lock(programs_mutex_);
  stop_.Raise();
  // Every program of the board sleeps, if at all, on a counter of these
  // records or of its cluster's convolution steps; the others reach their next barrier soon.
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    auto& record = *reinterpret_cast<ddr::CPUInterproc*>(ddr_base_[k]);
    record.host_cpu_sync.WakeAll();
    record.cpus_sync.WakeAll();
  }
  for (auto& banks : bank_pointers_)
    reinterpret_cast<ddr::VXUInterproc*>(banks[0])->cpu_vxu_sync.WakeAll();
  for (CPU& cpu : cpus_) cpu.WakeStepWaiters();
  for (Processor& processor : processors_) {
    if (processor.thread.joinable()) processor.thread.join();
    processor.state.store(ProgramState::kNone);
  }
  // Only now has every core that read them ended.
  for (CPU& cpu : cpus_) cpu.ForgetWeightColumns();
  stop_.Clear();
}

}  // namespace kova::virtual_boards
