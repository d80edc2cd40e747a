/*
 * Builds the table of operations for the simulator, QB3340 and QB5590 families. Each row holds
 * adapters that call the family's flat functions and pass their codes to the family's Check
 * function, which throws the translated KOVA_RESULT. Templates that take the flat function as a
 * non-type parameter let the simulator and QB5590 rows share one adapter per operation, while the
 * QB3340 row has its own adapters for its single model in unit 0, its planar results and its tick
 * counts. OperationsOf indexes the table by family, and a static assertion keeps every row at its
 * family's index.
 */
#include "family_operations.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "kova/runtime/qb3340_functions.h"
#include "kova/runtime/qb5590_functions.h"
#include "kova/runtime/result_codes.h"
#include "kova/runtime/simulator_functions.h"
#include "qb3340_results.h"

namespace kova {
namespace {

// Caps how many input and output shapes CopyShapes takes from one record.
constexpr std::uint32_t kMaxTensors = 8;

// Both board families are created for the board type's library and then
// count their boards.
template <auto Create, auto GetBoardCount, auto Check>
std::uint32_t CreateBoardBackEnd(const BoardType& type, std::uint32_t& id) {
  // The id is written by Create before GetBoardCount runs, so a failing count still leaves
  // OpenBackEnd an instance to destroy.
  Check(Create(type.library, &id));
  std::uint32_t count = 0;
  Check(GetBoardCount(id, &count));
  return count;
}

// The simulator is always there, as one board.
std::uint32_t CreateSimulator(const BoardType&, std::uint32_t& id) {
  CheckSimulatorResult(KOVA_SIMULATOR_Create(&id));
  return 1;
}

void NoBlink(std::uint32_t, std::uint32_t) {}  // nothing to show on the host

template <auto Blink, auto Check>
void BlinkBoard(std::uint32_t id, std::uint32_t board_number) {
  Check(Blink(id, board_number));
}

// One model array and one size array.
bool AcceptsModelPerUnit(const std::uint32_t* const*, const std::uint32_t* sizes) {
  // models is already known to be non-null from Initialize; units whose model is null or whose
  // size is 0 are skipped later by DescribeUnits.
  return sizes != nullptr;
}

void CopyShapes(const KOVA_MODEL_INFO& from, KOVA_MODEL_INFO& to) {
  to.is_multi_unit = from.is_multi_unit;
  to.input_count = from.input_count;
  // Example: an input_count of 10 copies the first 8 shapes and keeps the count 10.
  std::copy_n(from.inputs, std::min(from.input_count, kMaxTensors), to.inputs);
  to.output_count = from.output_count;
  std::copy_n(from.outputs, std::min(from.output_count, kMaxTensors), to.outputs);
}

// Fills the records of the units that got a model and empties the others.
template <auto GetModelInfo, auto Check>
void DescribeUnits(std::uint32_t id, const std::uint32_t* const* models, const std::uint32_t* sizes,
                   std::span<KOVA_MODEL_INFO, kUnits> unit_info) {
  for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
    // An empty unit has only its counts zeroed, so a caller sees no tensors there; its other
    // fields keep what they held. Example: models {m0, null, m2, null} with sizes {100, 0, 50, 0}
    // asks the back end about units 0 and 2 only.
    if (models[unit] == nullptr || sizes[unit] == 0) {
      unit_info[unit].input_count = 0;
      unit_info[unit].output_count = 0;
      continue;
    }
    // Zeroed so that fields the family leaves unset read as 0.
    KOVA_MODEL_INFO info{};
    Check(GetModelInfo(id, unit, &info));
    CopyShapes(info, unit_info[unit]);
  }
}

void LoadQB5590(std::uint32_t id, std::uint32_t board_number, const std::uint32_t* const* models,
                const std::uint32_t* sizes, std::span<KOVA_MODEL_INFO, kUnits> unit_info) {
  // Initialize has to come first: the model info is read from the models it loaded.
  CheckQB5590Result(KOVA_QB5590_Initialize(id, board_number, models, sizes));
  DescribeUnits<KOVA_QB5590_GetModelInfo, CheckQB5590Result>(id, models, sizes, unit_info);
}

void LoadSimulator(std::uint32_t id, std::uint32_t, const std::uint32_t* const* models,
                   const std::uint32_t* sizes, std::span<KOVA_MODEL_INFO, kUnits> unit_info) {
  CheckSimulatorResult(KOVA_SIMULATOR_Initialize(id, models, sizes));
  DescribeUnits<KOVA_SIMULATOR_GetModelInfo, CheckSimulatorResult>(id, models, sizes, unit_info);
}

// The QB5590 family runs every frame as it comes, so it has nothing to
// pipeline and serves ProcessStream with Process, as the simulator does.
template <auto Process, auto Check>
void ProcessUnit(const LoadedBackEnd& back_end, std::uint32_t unit, const float* const* inputs) {
  Check(Process(back_end.id, unit, inputs));
}

template <auto GetStatus, auto Check>
void GetUnitStatus(const LoadedBackEnd& back_end, std::uint32_t unit, std::uint32_t* status) {
  Check(GetStatus(back_end.id, unit, status));
}

void GetQB5590Output(const LoadedBackEnd& back_end, std::uint32_t unit, float* const* outputs,
                     double* fps) {
  // The board reports its own frame rate.
  CheckQB5590Result(KOVA_QB5590_GetOutput(back_end.id, unit, outputs, fps));
}

void GetSimulatorOutput(const LoadedBackEnd& back_end, std::uint32_t unit, float* const* outputs,
                        double* fps) {
  // Written before the call, so fps reads 0 even if the simulator's GetOutput throws.
  if (fps != nullptr) *fps = 0.0;  // the simulator keeps no time
  CheckSimulatorResult(KOVA_SIMULATOR_GetOutput(back_end.id, unit, outputs));
}

template <auto ReadDebugBuffer, auto Check>
void ReadUnitDebugBuffer(const LoadedBackEnd& back_end, std::uint32_t unit, float* buffer,
                         std::uint32_t count) {
  Check(ReadDebugBuffer(back_end.id, unit, buffer, count));
}

// The QB3340 family: one model, in unit 0, and one frame at a time.

bool AcceptsQB3340Model(const std::uint32_t* const* models, const std::uint32_t*) {
  return models[0] != nullptr;  // the length comes from the model itself
}

// A size of unit 0, where given, bounds how far the back end reads.
void LoadQB3340(std::uint32_t id, std::uint32_t board_number, const std::uint32_t* const* models,
                const std::uint32_t* sizes, std::span<KOVA_MODEL_INFO, kUnits> unit_info) {
  // Without a size array the back end is given 0 words.
  const std::uint32_t model_words = sizes == nullptr ? 0 : sizes[0];
  CheckQB3340Result(KOVA_QB3340_Initialize(id, board_number, models[0], model_words));
  KOVA_QB3340_MODEL_INFO info{};
  CheckQB3340Result(KOVA_QB3340_GetModelInfo(id, &info));
  // Only unit 0's record is written for this family.
  unit_info[0] = QB3340UnitInfo(info);
}

template <auto Process>
void ProcessQB3340(const LoadedBackEnd& back_end, std::uint32_t unit, const float* const* inputs) {
  if (unit != 0) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
  // Example: width 5 gives (5 + 1) / 2 * 8 = 24 bytes, and width 6 gives 24 as well. The width is
  // the one recorded for unit 0 at load.
  const std::uint32_t pitch = QB3340RowPitchBytes(back_end.unit_info[0].inputs[0].width);
  // Only inputs[0] is read, since the record describes one input.
  CheckQB3340Result(Process(back_end.id, inputs[0], pitch));
}

void GetQB3340Status(const LoadedBackEnd&, std::uint32_t unit, std::uint32_t* status) {
  if (unit != 0 || status == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
  *status = 0;  // a QB3340 frame is complete when Process returns
}

void GetQB3340Output(const LoadedBackEnd& back_end, std::uint32_t unit, float* const* outputs,
                     double* fps) {
  if (unit != 0) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
  KOVA_QB3340_OUTPUT output{};
  CheckQB3340Result(KOVA_QB3340_GetOutput(back_end.id, &output));
  DeliverQB3340Outputs(output, back_end.unit_info[0], outputs);
  // The rate comes from the tick count of the same output that was just delivered.
  if (fps != nullptr) *fps = QB3340FramesPerSecond(back_end.clock_hz, output.ticks);
}

// The QB3340 family keeps no debug area.
void NoDebugBuffer(const LoadedBackEnd&, std::uint32_t, float*, std::uint32_t) {}

// Rows in the order of BoardFamily.
constexpr std::array<FamilyOperations, 3> kFamilies = {{
    {
        .family = BoardFamily::kSimulator,
        .create = CreateSimulator,
        .destroy = KOVA_SIMULATOR_Destroy,
        .blink = NoBlink,
        .accepts_models = AcceptsModelPerUnit,
        .load = LoadSimulator,
        .process = ProcessUnit<KOVA_SIMULATOR_Process, CheckSimulatorResult>,
        .process_stream = ProcessUnit<KOVA_SIMULATOR_Process, CheckSimulatorResult>,
        .get_status = GetUnitStatus<KOVA_SIMULATOR_GetStatus, CheckSimulatorResult>,
        .get_output = GetSimulatorOutput,
        .read_debug_buffer =
            ReadUnitDebugBuffer<KOVA_SIMULATOR_ReadDebugBuffer, CheckSimulatorResult>,
        .release = KOVA_SIMULATOR_Release,
    },
    {
        .family = BoardFamily::kQB3340,
        .create =
            CreateBoardBackEnd<KOVA_QB3340_Create, KOVA_QB3340_GetBoardCount, CheckQB3340Result>,
        .destroy = KOVA_QB3340_Destroy,
        .blink = BlinkBoard<KOVA_QB3340_Blink, CheckQB3340Result>,
        .accepts_models = AcceptsQB3340Model,
        .load = LoadQB3340,
        .process = ProcessQB3340<KOVA_QB3340_Process>,
        .process_stream = ProcessQB3340<KOVA_QB3340_ProcessStream>,
        .get_status = GetQB3340Status,
        .get_output = GetQB3340Output,
        .read_debug_buffer = NoDebugBuffer,
        .release = KOVA_QB3340_Release,
    },
    {
        .family = BoardFamily::kQB5590,
        .create =
            CreateBoardBackEnd<KOVA_QB5590_Create, KOVA_QB5590_GetBoardCount, CheckQB5590Result>,
        .destroy = KOVA_QB5590_Destroy,
        .blink = BlinkBoard<KOVA_QB5590_Blink, CheckQB5590Result>,
        .accepts_models = AcceptsModelPerUnit,
        .load = LoadQB5590,
        .process = ProcessUnit<KOVA_QB5590_Process, CheckQB5590Result>,
        .process_stream = ProcessUnit<KOVA_QB5590_Process, CheckQB5590Result>,
        .get_status = GetUnitStatus<KOVA_QB5590_GetStatus, CheckQB5590Result>,
        .get_output = GetQB5590Output,
        .read_debug_buffer = ReadUnitDebugBuffer<KOVA_QB5590_ReadDebugBuffer, CheckQB5590Result>,
        .release = KOVA_QB5590_Release,
    },
}};

// Evaluated at compile time: moving a row or adding a family out of order fails the build instead
// of letting OperationsOf pick the wrong row.
constexpr bool RowsFollowTheFamilies() {
  for (std::size_t row = 0; row < kFamilies.size(); ++row) {
    if (static_cast<std::size_t>(kFamilies[row].family) != row) return false;
  }
  return true;
}
static_assert(RowsFollowTheFamilies());

}  // namespace

const FamilyOperations& OperationsOf(BoardFamily family) {
  // Family value n selects row n, which the static assertion ties to that family.
  return kFamilies[static_cast<std::size_t>(family)];
}

}  // namespace kova
