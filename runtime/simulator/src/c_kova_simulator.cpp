#include "c_kova_simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "cores_at_once.h"
#include "kova/board_thread.h"
#include "kova/platform.h"
#include "kova/process_processors.h"
#include "kova/stored_tensor.h"
#include "kova/work_split.h"

namespace kova {

namespace {

// Short enough that a status call never keeps its caller long, long enough
// that a caller polling a long frame wakes rarely: each of its wake-ups
// takes a processor from the simulated board, and the end of the frame
// wakes it at once anyway.
constexpr std::chrono::microseconds kBusyStatusWait{10000};
// No host call waits for the board without a bound. A cluster binds itself
// (in multi-unit mode copying its share of the constants) before its start
// handshake; a later input of a frame waits for the run of the one before;
// a stop lets a running frame end before it stops the threads where they
// wait, since the frame's results are dropped anyway.
constexpr std::chrono::seconds kStartWait{30};
constexpr std::chrono::seconds kInputWait{30};
constexpr std::chrono::seconds kFrameEndAtStop{1};

Deadline After(std::chrono::steady_clock::duration wait) {
  return std::chrono::steady_clock::now() + wait;
}

std::uint32_t LoadAcquire(std::uint32_t& word) {
  return std::atomic_ref<std::uint32_t>(word).load(std::memory_order_acquire);
}

ddr::VXUInterproc& CoreInterproc(std::uint8_t* const (&banks)[VXU_BANKS]) {
  return *reinterpret_cast<ddr::VXUInterproc*>(banks[0]);
}

void CopyShapes(const ddr::TensorsInfo& tensors, std::uint32_t& count, KOVA_TENSOR_SHAPE* shapes) {
  count = tensors.number;
  for (std::uint32_t k = 0; k < tensors.number; ++k) {
    shapes[k] = {tensors.tensor_info[k].width, tensors.tensor_info[k].height,
                 tensors.tensor_info[k].depth};
  }
}

}  // namespace

C_KOVA_SIMULATOR::C_KOVA_SIMULATOR() {
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    ddr_memory[k] = std::make_unique<AnonymousMapping>(SDRAM_SIZE);
    ddr_base[k] = ddr_memory[k]->data();
    cpu_interproc[k] = reinterpret_cast<ddr::CPUInterproc*>(ddr_base[k]);
    // The shared record and the banks show the board's fill to whoever looks
    // before they are written; the rest of the window stays untouched.
    std::memset(cpu_interproc[k], 0xCC, sizeof(ddr::CPUInterproc));
    bank_memory[k] = std::make_unique<AnonymousMapping>(BANK_BLOCK_SIZE,
                                                        AnonymousMapping::Pages::huge_if_possible);
    std::memset(bank_memory[k]->data(), 0xCC, BANK_BLOCK_SIZE);
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      for (std::uint32_t b = 0; b < VXU_BANKS; ++b) {
        bank_pointers[k * VXU_IN_CLUSTER + c][b] = bank_memory[k]->data() +
                                                   std::size_t{c} * VXU_BANKS * VXU_BANK_SIZE +
                                                   std::size_t{b} * VXU_BANK_SIZE;
      }
    }
  }
}

C_KOVA_SIMULATOR::~C_KOVA_SIMULATOR() { Stop(); }

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::Initialize(const std::uint32_t* const* models,
                                                   const std::uint32_t* sizes) {
  if (models == nullptr || sizes == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  // The host waits for its clusters as their own threads wait for each
  // other (here, in Process and in Stop).
  const StagedWaitsOfThisCall staged_waits;
  Stop();
  ModelSet set;
  if (!LocateModelParts(models, sizes, set)) return KOVA_SIMULATOR_MODEL_LOADING_ERROR;

  is_multi_unit = set.is_multi_unit;
  std::fill(std::begin(model_info), std::end(model_info), KOVA_MODEL_INFO{});
  std::uint32_t running = 0;
  for (const ModelPart& unit : set.units) running += unit.header != nullptr ? 1 : 0;
  try {
    const std::vector<int> processors = ProcessorListOfTheProcess();
    const std::uint32_t cores_at_once = CoresComputingAtOnce(running, processors.size());
    const ClusterProcessors kept_to(running, VXU_IN_CLUSTER + 1, processors);
    std::uint32_t place = 0;
    for (std::uint32_t i = 0; i < CLUSTERS; ++i) {
      if (set.units[i].header == nullptr) continue;
      LoadCluster(i, set.units[i]);
      StartCluster(i, cores_at_once, kept_to.ProcessorsOf(place++));
      holds_model[is_multi_unit ? 0 : i] = true;
    }
  } catch (const std::bad_alloc&) {
    Stop();
    return KOVA_SIMULATOR_MEMORY_ALLOCATION_ERROR;
  } catch (...) {
    Stop();
    return KOVA_SIMULATOR_UNKNOWN_ERROR;
  }
  initialized = true;
  return KOVA_SIMULATOR_OK;
}

void C_KOVA_SIMULATOR::LoadCluster(std::uint32_t cluster, const ModelPart& image) {
  const ddr::ModelHeader& header = *image.header;
  KOVA_MODEL_INFO& info = model_info[cluster];
  info.is_multi_unit = is_multi_unit ? 1 : 0;
  CopyShapes(header.input_tensors_info, info.input_count, info.inputs);
  CopyShapes(header.output_tensors_info, info.output_count, info.outputs);
  for (std::uint32_t k = 0; k < info.input_count; ++k) {
    inputs[cluster][k] = reinterpret_cast<float*>(ddr_base[cluster] +
                                                  header.input_tensors_info.tensor_info[k].address);
  }
  for (std::uint32_t k = 0; k < info.output_count; ++k) {
    outputs[cluster][k] = reinterpret_cast<float*>(
        ddr_base[cluster] + header.output_tensors_info.tensor_info[k].address);
  }

  ddr::CPUInterproc& record = *cpu_interproc[cluster];
  record.is_busy = 0;
  record.host_cpu_sync.Reset();
  record.cpus_sync.Reset();
  std::memcpy(&record.model_header, image.header, image.length);
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    CoreInterproc(bank_pointers[cluster * VXU_IN_CLUSTER + c]).cpu_vxu_sync.Reset();
  }
}

void C_KOVA_SIMULATOR::StartCluster(std::uint32_t cluster, std::uint32_t cores_at_once,
                                    const ClusterProcessors::Threads& kept_to) {
  const std::uint32_t first_core = cluster * VXU_IN_CLUSTER;
  // Slots only where fewer cores than all compute at once: otherwise
  // taking one would cost every wait for nothing.
  core_slots[cluster].Reset(cores_at_once);
  ComputeSlots* const slots = cores_at_once < VXU_IN_CLUSTER ? &core_slots[cluster] : nullptr;
  try {
    // The cores first: the cluster program calls on them as soon as it runs.
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      VXU& core = vxus[first_core + c];
      std::uint8_t** banks = bank_pointers[first_core + c];
      vxu_threads[first_core + c] =
          std::thread([this, &core, c, banks, slots, processor = kept_to[c]] {
            RunBoardThread(
                stop_request, [&] { VXU::Run(core, c, banks); }, slots, processor);
          });
    }
    cpu_threads[cluster] = std::thread([this, cluster, processor = kept_to[VXU_IN_CLUSTER]] {
      RunBoardThread(
          stop_request,
          [&] { cpus[cluster].Run(cluster, ddr_base, &bank_pointers[cluster * VXU_IN_CLUSTER]); },
          nullptr, processor);
    });
  } catch (...) {
    StopEveryThread();
    throw;
  }
  if (!MeetCluster(cluster, After(kStartWait))) {  // the program has bound itself
    StopEveryThread();
    throw std::runtime_error("the cluster program did not start");
  }
}

void C_KOVA_SIMULATOR::Stop() {
  const StagedWaitsOfThisCall staged_waits;
  // A cluster reads the request to end at its frame-opening barrier, so it
  // is written only once the cluster waits there: arrived, and not busy
  // (a busy cluster that has arrived waits for the second half of an input
  // handshake that never came).
  const Deadline frame_end = After(kFrameEndAtStop);
  bool every_cluster_ends = true;
  for (std::uint32_t i = 0; i < CLUSTERS; ++i) {
    if (!cpu_threads[i].joinable()) continue;
    GroupSync<2>& handshake = cpu_interproc[i]->host_cpu_sync;
    if (!handshake.OthersArrivedBefore(HOST_SYNC_NUM, frame_end) ||
        LoadAcquire(cpu_interproc[i]->is_busy) != 0) {
      every_cluster_ends = false;
      continue;
    }
    cpu_interproc[i]->model_header.functions = 0;
    handshake.Sync(HOST_SYNC_NUM);
  }
  if (every_cluster_ends) {
    JoinEveryThread();
  } else {
    StopEveryThread();
  }
  initialized = false;
  std::fill(std::begin(holds_model), std::end(holds_model), false);
}

void C_KOVA_SIMULATOR::StopEveryThread() {
  stop_request.Raise();
  // Every thread of the board sleeps, if at all, on a counter of these
  // records or of its cluster's convolution steps; the others reach their next Sync soon.
  for (std::uint32_t i = 0; i < CLUSTERS; ++i) {
    cpu_interproc[i]->host_cpu_sync.WakeAll();
    cpu_interproc[i]->cpus_sync.WakeAll();
  }
  for (auto& banks : bank_pointers) CoreInterproc(banks).cpu_vxu_sync.WakeAll();
  for (CPU& cpu : cpus) cpu.WakeStepWaiters();
  for (ComputeSlots& slots : core_slots) slots.WakeAll();
  JoinEveryThread();
  // Only now has every core that read them ended.
  for (CPU& cpu : cpus) cpu.ForgetWeightColumns();
  stop_request.Clear();
}

void C_KOVA_SIMULATOR::JoinEveryThread() {
  for (std::thread& thread : vxu_threads) {
    if (thread.joinable()) thread.join();
  }
  for (std::thread& thread : cpu_threads) {
    if (thread.joinable()) thread.join();
  }
}

bool C_KOVA_SIMULATOR::MeetCluster(std::uint32_t cluster, Deadline deadline) {
  GroupSync<2>& handshake = cpu_interproc[cluster]->host_cpu_sync;
  if (!handshake.OthersArrivedBefore(HOST_SYNC_NUM, deadline)) return false;
  handshake.Sync(HOST_SYNC_NUM);
  return true;
}

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::CheckUnit(std::uint32_t unit) const {
  if (!initialized) return KOVA_SIMULATOR_NOT_INITIALIZED;
  if (unit >= UnitCount()) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  return holds_model[unit] ? KOVA_SIMULATOR_OK : KOVA_SIMULATOR_NOT_INITIALIZED;
}

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::GetModelInfo(std::uint32_t unit,
                                                     KOVA_MODEL_INFO* info) const {
  if (!initialized) return KOVA_SIMULATOR_NOT_INITIALIZED;
  if (info == nullptr || unit >= UNITS) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  *info = model_info[unit];
  return KOVA_SIMULATOR_OK;
}

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::Process(std::uint32_t unit, const float* const* tensors) {
  if (const auto checked = CheckUnit(unit); checked != KOVA_SIMULATOR_OK) return checked;
  if (tensors == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  if (LoadAcquire(cpu_interproc[unit]->is_busy) != 0) return KOVA_SIMULATOR_INCOMPLETE;
  const StagedWaitsOfThisCall staged_waits;
  for (std::uint32_t k = 0; k < model_info[unit].input_count; ++k) {
    if (tensors[k] == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
    if (!DeliverInput(unit, k, tensors[k])) return KOVA_SIMULATOR_INCOMPLETE;
  }
  return KOVA_SIMULATOR_OK;
}

// Hands input k to the unit's cluster, or its rows to all four clusters in
// multi-unit mode, each between the two barriers of the input handshake.
// Every cluster gets its handshake even with no rows to receive, since it
// waits for it before it runs its functions. A cluster still running the
// frame of the input before that does not end in time: false.
bool C_KOVA_SIMULATOR::DeliverInput(std::uint32_t unit, std::uint32_t k, const float* input) {
  const auto& tensor = cpu_interproc[unit]->model_header.input_tensors_info.tensor_info[k];
  const std::size_t row_floats = std::size_t{tensor.width} * AlignedDepth(tensor.depth);
  const std::uint32_t height = tensor.height;
  const Deadline frame_end = After(kInputWait);
  const auto deliver = [&](std::uint32_t cluster, const float* rows, std::uint32_t count) {
    if (!MeetCluster(cluster, frame_end)) return false;
    std::memcpy(inputs[cluster][k], rows, count * row_floats * sizeof(float));
    // Unbounded, but the cluster comes straight from the barrier above.
    cpu_interproc[cluster]->host_cpu_sync.Sync(HOST_SYNC_NUM);
    return true;
  };
  if (!is_multi_unit) return deliver(unit, input, height);
  for (std::uint32_t cluster = 0; cluster < CLUSTERS; ++cluster) {
    const std::size_t first = UnitFirstRow(height, cluster, true);
    if (!deliver(cluster, input + first * row_floats, UnitRows(height, cluster, true)))
      return false;
  }
  return true;
}

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::GetStatus(std::uint32_t unit, std::uint32_t* status) const {
  if (const auto checked = CheckUnit(unit); checked != KOVA_SIMULATOR_OK) return checked;
  if (status == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  // A caller polls until the frame is done: a busy unit is given a short
  // while to finish before the answer, so the polling does not take a core
  // from the simulated board.
  std::uint32_t& busy = cpu_interproc[unit]->is_busy;
  if (const std::uint32_t seen = LoadAcquire(busy); seen != 0) {
    platform::WaitWhileEqual(busy, seen, kBusyStatusWait);
  }
  *status = LoadAcquire(busy);
  return KOVA_SIMULATOR_OK;
}

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::GetOutput(std::uint32_t unit, float* const* tensors) const {
  if (const auto checked = CheckUnit(unit); checked != KOVA_SIMULATOR_OK) return checked;
  if (tensors == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  const KOVA_MODEL_INFO& info = model_info[unit];
  for (std::uint32_t k = 0; k < info.output_count; ++k) {
    // As on the boards: a null buffer asks for no copy of that output.
    if (tensors[k] == nullptr) continue;
    const KOVA_TENSOR_SHAPE& shape = info.outputs[k];
    const std::size_t pixels = std::size_t{shape.width} * shape.height;
    CopyWithoutPixelPadding(outputs[unit][k], tensors[k], pixels, shape.depth);
  }
  return KOVA_SIMULATOR_OK;
}

KOVA_SIMULATOR_RESULT C_KOVA_SIMULATOR::ReadDebugBuffer(std::uint32_t unit, float* buffer,
                                                        std::uint32_t count) const {
  if (buffer == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  if (!initialized) return KOVA_SIMULATOR_NOT_INITIALIZED;
  if (unit >= UNITS) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  const std::uint32_t words = std::min(count, DEBUG_BUFFER_SIZE);
  for (std::uint32_t i = 0; i < words; ++i) {
    // The cluster may be writing them at the end of a frame.
    const std::uint32_t word = std::atomic_ref<std::uint32_t>(cpu_interproc[unit]->debug[i])
                                   .load(std::memory_order_relaxed);
    std::memcpy(buffer + i, &word, sizeof word);
  }
  return KOVA_SIMULATOR_OK;
}

}  // namespace kova
