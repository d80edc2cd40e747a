#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "cluster_processors.h"
#include "kova/anonymous_mapping.h"
#include "kova/compute_slots.h"
#include "kova/cpu.h"
#include "kova/model_parts.h"
#include "kova/runtime/simulator_functions.h"
#include "kova/vxu.h"

namespace kova {

// One simulated QB5590-family board: four clusters, each a DDR window with
// its shared record, a cluster thread running the cluster program and four
// vector-core threads, talking only through the board's records.
class C_KOVA_SIMULATOR {
 public:
  static constexpr std::uint32_t UNITS = CLUSTERS;
  static constexpr std::size_t BANK_BLOCK_SIZE =
      std::size_t{VXU_IN_CLUSTER} * VXU_BANKS * VXU_BANK_SIZE;

  // Reserves the windows and banks; throws std::bad_alloc.
  C_KOVA_SIMULATOR();
  virtual ~C_KOVA_SIMULATOR();

  KOVA_SIMULATOR_RESULT Initialize(const std::uint32_t* const* models, const std::uint32_t* sizes);
  KOVA_SIMULATOR_RESULT GetModelInfo(std::uint32_t unit, KOVA_MODEL_INFO* info) const;
  KOVA_SIMULATOR_RESULT Process(std::uint32_t unit, const float* const* inputs);
  KOVA_SIMULATOR_RESULT GetStatus(std::uint32_t unit, std::uint32_t* status) const;
  KOVA_SIMULATOR_RESULT GetOutput(std::uint32_t unit, float* const* outputs) const;
  KOVA_SIMULATOR_RESULT ReadDebugBuffer(std::uint32_t unit, float* buffer,
                                        std::uint32_t count) const;
  // A cluster's shared record, as the board access library reaches it on
  // a board.
  ddr::CPUInterproc& SharedRecord(std::uint32_t cluster) { return *cpu_interproc[cluster]; }
  // Ends every cluster program and joins all threads; memory stays. A
  // running frame is given a short while to end; a cluster still busy
  // after it is stopped where it waits.
  void Stop();

 private:
  std::uint32_t UnitCount() const { return is_multi_unit ? 1 : UNITS; }
  // Not initialised, or the unit holds no model: NOT_INITIALIZED; unit out
  // of range: INVALID_FUNC_PARAMETER.
  KOVA_SIMULATOR_RESULT CheckUnit(std::uint32_t unit) const;
  void LoadCluster(std::uint32_t cluster, const ModelPart& image);
  // Starts the cluster's vector cores, `cores_at_once` of which compute at
  // once, then the cluster program, each kept to its processor in `kept_to`
  // while no other work runs, and waits for the program's start
  // handshake. Throws std::system_error when a thread cannot start, after
  // ending those of this cluster that did.
  void StartCluster(std::uint32_t cluster, std::uint32_t cores_at_once,
                    const ClusterProcessors::Threads& kept_to);
  // Raises the stop request, wakes every sleeping thread of the board and
  // joins them all.
  void StopEveryThread();
  void JoinEveryThread();
  // The host's side of a handshake Sync, made only once the cluster is
  // there: false if it does not come before the deadline.
  bool MeetCluster(std::uint32_t cluster, Deadline deadline);
  bool DeliverInput(std::uint32_t unit, std::uint32_t k, const float* input);

  CPU cpus[CLUSTERS];
  VXU vxus[CLUSTERS * VXU_IN_CLUSTER];
  ddr::CPUInterproc* cpu_interproc[CLUSTERS] = {};
  std::unique_ptr<AnonymousMapping> ddr_memory[CLUSTERS];
  std::unique_ptr<AnonymousMapping> bank_memory[CLUSTERS];
  std::uint8_t* ddr_base[CLUSTERS] = {};
  std::uint8_t* bank_pointers[CLUSTERS * VXU_IN_CLUSTER][VXU_BANKS] = {};
  std::thread cpu_threads[CLUSTERS];
  std::thread vxu_threads[CLUSTERS * VXU_IN_CLUSTER];
  StopRequest stop_request;
  ComputeSlots core_slots[CLUSTERS];
  KOVA_MODEL_INFO model_info[UNITS] = {};
  float* inputs[UNITS][ddr::TensorsInfo::MAX_TENSORS] = {};
  float* outputs[UNITS][ddr::TensorsInfo::MAX_TENSORS] = {};
  bool initialized = false;
  bool is_multi_unit = false;
  bool holds_model[UNITS] = {};
};

}  // namespace kova
