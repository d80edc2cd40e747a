#pragma once

// One QB5590-family back-end instance, reached by the runtime through the
// flat KOVA_QB5590_* functions on its id. It drives one board through its
// access library: per unit it loads the cluster programs, writes the model
// into the cluster's shared record and runs each frame through the
// record's counter handshake.

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "kova.h"
#include "kova/boards/board_access_library.h"
#include "kova/boards/symbol_binding.h"
#include "kova/handle_registry.h"
#include "kova/memory_map.h"
#include "kova/model_format.h"
#include "kova/runtime/result_codes.h"

namespace kova {

// The functions a QB5590-family board needs; all of them are required.
struct QB5590BoardFunctions {
  static const std::array<BoardSymbol<QB5590BoardFunctions>, 10> kSymbols;

  pl::CloseAccess* PL_CloseAccess = nullptr;
  pl::CloseBoardDesc* PL_CloseBoardDesc = nullptr;
  pl::GetClusterCoreAccess* PL_GetAccess = nullptr;
  pl::GetBoardCount* PL_GetBoardCount = nullptr;
  pl::GetBoardDesc* PL_GetBoardDesc = nullptr;
  pl::LoadInitCode* PL_LoadInitCode = nullptr;
  pl::LoadProgram* PL_LoadProgram = nullptr;
  pl::ReadMemBlock* PL_ReadMemBlock = nullptr;
  pl::ResetBoard* PL_ResetBoard = nullptr;
  pl::WriteMemBlock* PL_WriteMemBlock = nullptr;
};

// Access to one processor of the board, with the library it came from.
struct CoreAccess {
  pl::AccessHandle handle = nullptr;
  const QB5590BoardFunctions* functions = nullptr;

  bool IsOpen() const { return handle != nullptr && functions != nullptr; }
  // Closes the access when it is open; the handle is cleared either way.
  void Close() noexcept;
};

// Uploads the QB5590 family's program of that name through the access and
// starts it: KOVA_QB5590_FILE_LOADING_ERROR when the table holds no program
// or several of that name, or when the upload fails.
KOVA_QB5590_RESULT LoadEmbeddedProgram(const CoreAccess& access, std::string_view name);

}  // namespace kova

class C_KOVA_QB5590 {
 public:
  C_KOVA_QB5590() = default;
  C_KOVA_QB5590(const C_KOVA_QB5590&) = delete;
  C_KOVA_QB5590& operator=(const C_KOVA_QB5590&) = delete;
  // Releases the board, then frees the library.
  virtual ~C_KOVA_QB5590();

  // Loads the library and binds every function of QB5590BoardFunctions.
  // Returns false, holding nothing, when the library or one of them is
  // missing.
  bool BindLibrary(const char* vendor_name) { return library.Bind(vendor_name); }
  // Releases the board and frees the library: nothing calls into it after.
  void FreeLibrary() noexcept;

  // The operations answer the family's code and never throw.
  KOVA_QB5590_RESULT GetBoardCount(std::uint32_t* count) noexcept;
  KOVA_QB5590_RESULT Blink(std::uint32_t board_number) noexcept;
  KOVA_QB5590_RESULT Initialize(std::uint32_t board_number, const std::uint32_t* const* models,
                                const std::uint32_t* sizes) noexcept;
  KOVA_QB5590_RESULT GetModelInfo(std::uint32_t unit, KOVA_MODEL_INFO* info) const noexcept;
  KOVA_QB5590_RESULT Process(std::uint32_t unit, const float* const* inputs) noexcept;
  KOVA_QB5590_RESULT GetStatus(std::uint32_t unit, std::uint32_t* status) noexcept;
  KOVA_QB5590_RESULT GetOutput(std::uint32_t unit, float* const* outputs, double* fps) noexcept;
  // `count` words at `address` of the unit's cluster, through vector core
  // `core` (below 4) or the control processor (any other core number).
  KOVA_QB5590_RESULT ReadDebugBuffer(std::uint32_t unit, std::uint32_t core, std::uint32_t address,
                                     float* buffer, std::uint32_t count) noexcept;
  // ReadDebugBuffer of the debug area of the unit's shared record through
  // its control processor, at most DEBUG_BUFFER_SIZE words.
  KOVA_QB5590_RESULT ReadDebugArea(std::uint32_t unit, float* buffer, std::uint32_t count) noexcept;
  // Closes every access and the board; the library stays bound.
  void Release() noexcept;

  kova::BoundLibrary<kova::QB5590BoardFunctions> library;

  static constexpr std::uint32_t kUnits = kova::CLUSTERS;
  static constexpr std::uint32_t kMaxTensors = kova::ddr::TensorsInfo::MAX_TENSORS;
  // Where each cluster's shared record lies in its memory.
  static constexpr std::uint64_t interproc_address = kova::CPU_LOCAL_MEMORY_AREA_SIZE;

 private:
  bool HasLibrary() const { return library.module.IsLoaded(); }
  const kova::QB5590BoardFunctions& Functions() const { return library.functions; }

  // Releases whatever is open, then opens board `board_number` and readies
  // it (reset, initialisation code).
  void OpenBoard(std::uint32_t board_number);
  void CloseBoard() noexcept;
  void OpenAccess(kova::CoreAccess& access, std::uint32_t cluster, std::uint32_t core);
  void LoadUnit(std::uint32_t unit, const kova::ddr::ModelHeader& image, std::uint32_t length);
  void DescribeUnit(std::uint32_t unit, const kova::ddr::ModelHeader& image);

  // The unit's control processor, for a unit that holds a model; throws 1
  // for a unit out of range and 12 for one without model.
  const kova::CoreAccess& LoadedUnit(std::uint32_t unit) const;
  void SendInput(std::uint32_t unit, std::uint32_t tensor, const float* input);
  void ReadOutput(std::uint32_t unit, std::uint32_t tensor, float* output) const;

  void Write(const kova::CoreAccess& access, std::uint64_t address, const void* words,
             std::uint64_t count, KOVA_QB5590_RESULT failure) const;
  void Read(const kova::CoreAccess& access, std::uint64_t address, void* words, std::uint64_t count,
            KOVA_QB5590_RESULT failure) const;
  // The host's half of one Sync on the cluster's shared record: its arrival
  // (which returns the host's count), then the wait for the cluster's.
  void Handshake(const kova::CoreAccess& cpu) const;
  std::uint32_t Arrive(const kova::CoreAccess& cpu) const;
  // False when the cluster has not answered within `time_limit`.
  bool AwaitCluster(const kova::CoreAccess& cpu, std::uint32_t arrivals,
                    std::chrono::milliseconds time_limit) const;
  // Both halves of the handshake around `rows` of an input, or the
  // handshake's code; counts the host's arrivals in `arrivals`.
  void SendRows(const kova::CoreAccess& cpu, std::uint32_t address, const float* rows,
                std::uint64_t floats, std::uint32_t& arrivals) const;
  // After a failed input: every cluster that takes part is given the rest of
  // its two arrivals, so that all of them run the frame and then wait for
  // the next one in step with the host. An arrival the cluster has not yet
  // answered is remembered for CatchUp.
  void KeepClustersInStep(std::uint32_t unit, const std::uint32_t* arrivals) noexcept;
  // Waits up to `time_limit` for the unit's clusters to answer the arrivals
  // a failed input left unanswered; false when one has not answered yet.
  // Throws the handshake's code when the board cannot be read.
  bool CatchUp(std::uint32_t unit, std::chrono::milliseconds time_limit);
  std::uint32_t FirstCluster(std::uint32_t unit) const { return is_multi_unit ? 0 : unit; }
  std::uint32_t LastCluster(std::uint32_t unit) const {
    return is_multi_unit ? kova::CLUSTERS - 1 : unit;
  }

  kova::pl::BoardHandle board = nullptr;
  kova::CoreAccess cpu_access[kova::CLUSTERS];
  kova::CoreAccess core_access[kova::CLUSTERS][kova::VXU_IN_CLUSTER];
  KOVA_MODEL_INFO unit_info[kUnits] = {};
  std::uint32_t input_address[kUnits][kMaxTensors] = {};
  std::uint32_t output_address[kUnits][kMaxTensors] = {};
  // Per cluster, the host's count that the cluster has still to answer
  // after a failed input; 0 when none.
  std::uint32_t unanswered[kova::CLUSTERS] = {};
  bool is_multi_unit = false;
};

namespace kova {

HandleRegistry<C_KOVA_QB5590>& QB5590Instances();

}  // namespace kova
