/*
 * Stands in for the QB3340, QB5590 and simulator back-end functions. Each function records its
 * call as a line of text in the shared Families state, writes any output value the test put there,
 * then throws or returns the code the test chose. The state is one process-wide object reached
 * through families(), so a test sets its fields and maps before calling the runtime and reads
 * calls, or CallsTo, afterwards. Destroy and Release only record themselves; the other functions
 * go through Answer.
 */
#include "fake_families.h"

#include <sstream>

#include "kova/runtime/qb5590_functions.h"
#include "kova/runtime/simulator_functions.h"

namespace fake {

// A function-local static built on first use, so every fake function and every test in the process
// share one Families object; nothing in this file clears it between tests.
Families& families() {
  static Families state;
  return state;
}

// Matches a plain string prefix against the whole call line and keeps call order, so
// "QB3340_Process" also matches "QB3340_ProcessStream 7 0.5 64".
std::vector<std::string> CallsTo(const std::string& prefix) {
  std::vector<std::string> matching;
  for (const std::string& call : families().calls) {
    if (call.starts_with(prefix)) matching.push_back(call);
  }
  return matching;
}

namespace {

// Streams the function name, then each argument after one space with ostringstream's default
// formatting: Note("QB3340_Blink", 7u, 2u) records "QB3340_Blink 7 2", and a call with no
// arguments records only the name.
template <typename... Arguments>
void Note(const char* function, const Arguments&... arguments) {
  std::ostringstream call;
  call << function;
  ((call << ' ' << arguments), ...);
  families().calls.push_back(call.str());
}

// Notes the call, then throws or answers as the test asked.
template <typename Result, typename... Arguments>
Result Answer(const char* function, const Arguments&... arguments) {
  // Recording comes first, so a call shows up in calls even when the test makes it throw.
  Note(function, arguments...);
  Families& state = families();
  // A throws entry wins over a results entry for the same function; both maps are keyed by the
  // bare function name, not by the recorded line.
  if (const auto thrown = state.throws.find(function); thrown != state.throws.end()) {
    std::rethrow_exception(thrown->second);
  }
  const auto result = state.results.find(function);
  // A function with no results entry answers 0, the code that each Check*Result returns without
  // throwing in result_translation_test.
  return static_cast<Result>(result == state.results.end() ? 0 : result->second);
}

}  // namespace
}  // namespace fake

using fake::Answer;
using fake::families;
using fake::Note;

// The id is written before Answer runs, so the runtime gets it even when the test makes Create
// fail or throw; the library string is only recorded.
KOVA_QB3340_RESULT KOVA_QB3340_Create(const char* library, std::uint32_t* id) {
  *id = families().id;
  return Answer<KOVA_QB3340_RESULT>("QB3340_Create", library);
}
// Destroy and Release return nothing and are noexcept, so they never consult results or throws and
// only record the id.
void KOVA_QB3340_Destroy(std::uint32_t id) noexcept { Note("QB3340_Destroy", id); }
KOVA_QB3340_RESULT KOVA_QB3340_GetBoardCount(std::uint32_t id, std::uint32_t* count) {
  *count = families().board_count;
  return Answer<KOVA_QB3340_RESULT>("QB3340_GetBoardCount", id);
}
KOVA_QB3340_RESULT KOVA_QB3340_Blink(std::uint32_t id, std::uint32_t board_number) {
  return Answer<KOVA_QB3340_RESULT>("QB3340_Blink", id, board_number);
}
KOVA_QB3340_RESULT KOVA_QB3340_Initialize(std::uint32_t id, std::uint32_t board_number,
                                          const std::uint32_t* model, std::uint32_t model_words) {
  // Only the first model word and the word count are recorded, so model must point to at least one
  // word.
  return Answer<KOVA_QB3340_RESULT>("QB3340_Initialize", id, board_number, model[0], model_words);
}
KOVA_QB3340_RESULT KOVA_QB3340_GetModelInfo(std::uint32_t id, KOVA_QB3340_MODEL_INFO* info) {
  *info = families().qb3340_info;
  return Answer<KOVA_QB3340_RESULT>("QB3340_GetModelInfo", id);
}
KOVA_QB3340_RESULT KOVA_QB3340_Process(std::uint32_t id, const float* input,
                                       std::uint32_t row_pitch_bytes) {
  // Records input[0] so a test can tell frames apart by their first value; input must point to at
  // least one float.
  return Answer<KOVA_QB3340_RESULT>("QB3340_Process", id, input[0], row_pitch_bytes);
}
KOVA_QB3340_RESULT KOVA_QB3340_ProcessStream(std::uint32_t id, const float* input,
                                             std::uint32_t row_pitch_bytes) {
  return Answer<KOVA_QB3340_RESULT>("QB3340_ProcessStream", id, input[0], row_pitch_bytes);
}
KOVA_QB3340_RESULT KOVA_QB3340_GetOutput(std::uint32_t id, KOVA_QB3340_OUTPUT* output) {
  *output = families().qb3340_output;
  return Answer<KOVA_QB3340_RESULT>("QB3340_GetOutput", id);
}
void KOVA_QB3340_Release(std::uint32_t id) noexcept { Note("QB3340_Release", id); }

KOVA_QB5590_RESULT KOVA_QB5590_Create(const char* library, std::uint32_t* id) {
  *id = families().id;
  return Answer<KOVA_QB5590_RESULT>("QB5590_Create", library);
}
void KOVA_QB5590_Destroy(std::uint32_t id) noexcept { Note("QB5590_Destroy", id); }
KOVA_QB5590_RESULT KOVA_QB5590_GetBoardCount(std::uint32_t id, std::uint32_t* count) {
  *count = families().board_count;
  return Answer<KOVA_QB5590_RESULT>("QB5590_GetBoardCount", id);
}
KOVA_QB5590_RESULT KOVA_QB5590_Blink(std::uint32_t id, std::uint32_t board_number) {
  return Answer<KOVA_QB5590_RESULT>("QB5590_Blink", id, board_number);
}
// The model pointers and sizes are neither read nor recorded; the call line holds only the id and
// board number.
KOVA_QB5590_RESULT KOVA_QB5590_Initialize(std::uint32_t id, std::uint32_t board_number,
                                          const std::uint32_t* const*, const std::uint32_t*) {
  return Answer<KOVA_QB5590_RESULT>("QB5590_Initialize", id, board_number);
}
// unit indexes the four-entry unit_info array, so it must stay below 4; the entry is copied out
// before Answer runs.
KOVA_QB5590_RESULT KOVA_QB5590_GetModelInfo(std::uint32_t id, std::uint32_t unit,
                                            KOVA_MODEL_INFO* info) {
  *info = families().unit_info[unit];
  return Answer<KOVA_QB5590_RESULT>("QB5590_GetModelInfo", id, unit);
}
KOVA_QB5590_RESULT KOVA_QB5590_Process(std::uint32_t id, std::uint32_t unit,
                                       const float* const* inputs) {
  return Answer<KOVA_QB5590_RESULT>("QB5590_Process", id, unit, inputs[0][0]);
}
// Always writes status 1, whatever the test set, then answers as configured.
KOVA_QB5590_RESULT KOVA_QB5590_GetStatus(std::uint32_t id, std::uint32_t unit,
                                         std::uint32_t* status) {
  *status = 1;
  return Answer<KOVA_QB5590_RESULT>("QB5590_GetStatus", id, unit);
}
// fps is optional: a null pointer skips the write. The output buffers are neither read nor
// written.
KOVA_QB5590_RESULT KOVA_QB5590_GetOutput(std::uint32_t id, std::uint32_t unit, float* const*,
                                         double* fps) {
  if (fps != nullptr) *fps = families().fps;
  return Answer<KOVA_QB5590_RESULT>("QB5590_GetOutput", id, unit);
}
KOVA_QB5590_RESULT KOVA_QB5590_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit, float*,
                                               std::uint32_t count) {
  return Answer<KOVA_QB5590_RESULT>("QB5590_ReadDebugBuffer", id, unit, count);
}
void KOVA_QB5590_Release(std::uint32_t id) noexcept { Note("QB5590_Release", id); }

// The simulator's Create takes no library, so its call line is just "SIMULATOR_Create".
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Create(std::uint32_t* id) {
  *id = families().id;
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_Create");
}
void KOVA_SIMULATOR_Destroy(std::uint32_t id) noexcept { Note("SIMULATOR_Destroy", id); }
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Initialize(std::uint32_t id, const std::uint32_t* const*,
                                                const std::uint32_t*) {
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_Initialize", id);
}
// Reads the same unit_info entries as the QB5590 family, under the same rule that unit stays below
// 4.
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetModelInfo(std::uint32_t id, std::uint32_t unit,
                                                  KOVA_MODEL_INFO* info) {
  *info = families().unit_info[unit];
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_GetModelInfo", id, unit);
}
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Process(std::uint32_t id, std::uint32_t unit,
                                             const float* const* inputs) {
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_Process", id, unit, inputs[0][0]);
}
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetStatus(std::uint32_t id, std::uint32_t unit,
                                               std::uint32_t* status) {
  *status = 1;
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_GetStatus", id, unit);
}
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetOutput(std::uint32_t id, std::uint32_t unit,
                                               float* const*) {
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_GetOutput", id, unit);
}
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit, float*,
                                                     std::uint32_t count) {
  return Answer<KOVA_SIMULATOR_RESULT>("SIMULATOR_ReadDebugBuffer", id, unit, count);
}
void KOVA_SIMULATOR_Release(std::uint32_t id) noexcept { Note("SIMULATOR_Release", id); }
