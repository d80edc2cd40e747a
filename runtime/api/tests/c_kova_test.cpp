// The runtime instance's own logic, through the exports, over fake back ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_families.h"
#include "kova.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Every recorded call string carries it as the back end id, as in "QB5590_Release 7".
constexpr std::uint32_t kId = 7;  // what the fake families hand out

// Each test gets freshly reset fake families and a handle of its own. TearDown destroys the handle
// even when a test has already done so; destroying an unknown handle does nothing.
class RuntimeInstance : public testing::Test {
 protected:
  void SetUp() override {
    // Reset before Create, so no answer, throw or recorded call from an earlier test reaches this
    // one.
    fake::families() = {};
    ASSERT_EQ(KOVA_Create(&handle_), KOVA_RESULT_OK);
  }
  void TearDown() override { KOVA_Destroy(handle_); }

  // Passes 0 as the third argument and the fixture's four models of two words each, so every unit
  // gets a model unless a test clears that unit's entry or size.
  KOVA_RESULT Initialize(std::uint32_t board_type, std::uint32_t reserved = 0) {
    return KOVA_Initialize(handle_, board_type, 0, reserved, models_, sizes_);
  }
  // A refused query fails the test, not the helper, which then returns the zeroed info.
  KOVA_MODEL_INFO ModelInfo(std::uint32_t unit) {
    KOVA_MODEL_INFO info{};
    EXPECT_EQ(KOVA_GetModelInfo(handle_, unit, &info), KOVA_RESULT_OK);
    return info;
  }
  // Starts noting calls afresh, keeping what the families answer.
  void ForgetCalls() { fake::families().calls.clear(); }

  std::uint32_t handle_ = 0;
  // The first word, 0xABCD, appears in the recorded QB3340 calls in decimal as 43981.
  const std::uint32_t model_[2] = {0xABCD, 0};
  // All four units point at the same model; a test clears one entry or its size to leave that unit
  // without one.
  const std::uint32_t* models_[4] = {model_, model_, model_, model_};
  std::uint32_t sizes_[4] = {2, 2, 2, 2};
};

// Derives distinct shapes from one tag: tag 20 gives inputs 20x21x22 and 23x24x25, output
// 26x27x28, and is_multi_unit 0 because 20 is even.
KOVA_MODEL_INFO UnitWithShapes(std::uint32_t tag) {
  KOVA_MODEL_INFO info{};
  info.is_multi_unit = tag % 2;
  info.input_count = 2;
  info.inputs[0] = {tag, tag + 1, tag + 2};
  info.inputs[1] = {tag + 3, tag + 4, tag + 5};
  info.output_count = 1;
  info.outputs[0] = {tag + 6, tag + 7, tag + 8};
  return info;
}

// Compares the multi-unit flag, the counts and only the shapes within the expected counts; the
// ASSERTs on the counts return before the loops can index past what actual holds.
void ExpectSameShapes(const KOVA_MODEL_INFO& actual, const KOVA_MODEL_INFO& expected) {
  EXPECT_EQ(actual.is_multi_unit, expected.is_multi_unit);
  ASSERT_EQ(actual.input_count, expected.input_count);
  ASSERT_EQ(actual.output_count, expected.output_count);
  for (std::uint32_t i = 0; i < expected.input_count; ++i) {
    EXPECT_EQ(actual.inputs[i].width, expected.inputs[i].width);
    EXPECT_EQ(actual.inputs[i].height, expected.inputs[i].height);
    EXPECT_EQ(actual.inputs[i].depth, expected.inputs[i].depth);
  }
  for (std::uint32_t i = 0; i < expected.output_count; ++i) {
    EXPECT_EQ(actual.outputs[i].width, expected.outputs[i].width);
    EXPECT_EQ(actual.outputs[i].height, expected.outputs[i].height);
    EXPECT_EQ(actual.outputs[i].depth, expected.outputs[i].depth);
  }
}

// Loads QB5590 first, then QB3340 on the same handle, so the switch of family and the conversion
// of the QB3340 information words can both be checked.
TEST_F(RuntimeInstance, QB3340UnitZeroComesFromTheFamilysInformationWords) {
  // Unit 2 from an earlier QB5590 load must survive: the QB3340 family fills unit 0 only.
  fake::families().unit_info[2] = UnitWithShapes(40);
  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_QB5590), KOVA_RESULT_OK);

  KOVA_QB3340_MODEL_INFO& info = fake::families().qb3340_info;
  // The third result is an LSTM's sequence of 5 steps in one direction.
  info = {5, 3, 3, 10, 9, 4, 2, 8, 0, 3, {{4, 2, 8, 1}, {1, 1, 10, 1}, {6, 2, 1, 5}}};
  ForgetCalls();
  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_QB3340), KOVA_RESULT_OK);

  // The old back end is released before it is destroyed, then the new family is created, its
  // boards counted, its model passed with first word 43981 and size 2, and its information words
  // read once.
  EXPECT_THAT(fake::families().calls,
              ElementsAre("QB5590_Release 7", "QB5590_Destroy 7", "QB3340_Create qb3340load.dll",
                          "QB3340_GetBoardCount 7", "QB3340_Initialize 7 0 43981 2",
                          "QB3340_GetModelInfo 7"));
  KOVA_MODEL_INFO expected{};
  expected.input_count = 1;
  expected.inputs[0] = {5, 3, 3};
  expected.output_count = 3;
  expected.outputs[0] = {4, 2, 8};
  expected.outputs[1] = {1, 1, 10};
  // A result's depth is the product of its last two words: 8x1, 10x1 and, for the LSTM, 1x5.
  expected.outputs[2] = {6, 2, 5};
  ExpectSameShapes(ModelInfo(0), expected);
  ExpectSameShapes(ModelInfo(2), UnitWithShapes(40));
}

// The length comes from the model header; a size given for unit 0 only
// bounds it, and the size array may be missing.
TEST_F(RuntimeInstance, QB3340TakesTheModelOfUnitZeroOnly) {
  sizes_[0] = 0;
  // TZ_VARNEL is of the QB3340 family; a zero size for unit 0 is still accepted.
  EXPECT_EQ(Initialize(KOVA_BOARD_TYPE_TZ_VARNEL), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_Initialize(handle_, KOVA_BOARD_TYPE_QB3340, 0, 0, models_, nullptr),
            KOVA_RESULT_OK);
  models_[0] = nullptr;
  EXPECT_EQ(Initialize(KOVA_BOARD_TYPE_QB3340), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  // Both accepted loads pass size 0, one from the zeroed entry and one from the missing array; the
  // load with no model for unit 0 never reaches the family.
  EXPECT_THAT(fake::CallsTo("QB3340_Initialize"),
              ElementsAre("QB3340_Initialize 7 0 43981 0", "QB3340_Initialize 7 0 43981 0"));
}

// The QB5590 family and the simulator describe each unit that got a model.
class PerUnitLoop : public RuntimeInstance,
                    public testing::WithParamInterface<std::pair<std::uint32_t, std::string>> {};

// Only units with both a model and a nonzero size are asked for their info. After clearing unit
// 1's model and unit 2's size, the family is asked for units 0 and 3 alone, and units 1 and 2
// report zero counts instead of what the first load gave them.
TEST_P(PerUnitLoop, UnitsWithoutModelOrSizeGetZeroCounts) {
  const auto& [board_type, family] = GetParam();
  for (std::uint32_t unit = 0; unit < 4; ++unit) {
    fake::families().unit_info[unit] = UnitWithShapes(10 * (unit + 1));
  }
  ASSERT_EQ(Initialize(board_type), KOVA_RESULT_OK);
  // The first load asked every unit, so unit 1 reports its tag-20 shapes.
  ExpectSameShapes(ModelInfo(1), UnitWithShapes(20));

  models_[1] = nullptr;
  sizes_[2] = 0;
  ForgetCalls();
  ASSERT_EQ(Initialize(board_type), KOVA_RESULT_OK);

  const std::string get_info = family + "_GetModelInfo 7 ";
  EXPECT_THAT(fake::CallsTo(family + "_GetModelInfo"), ElementsAre(get_info + "0", get_info + "3"));
  ExpectSameShapes(ModelInfo(0), UnitWithShapes(10));
  ExpectSameShapes(ModelInfo(3), UnitWithShapes(40));
  for (std::uint32_t unit : {1u, 2u}) {
    EXPECT_EQ(ModelInfo(unit).input_count, 0u);
    EXPECT_EQ(ModelInfo(unit).output_count, 0u);
  }
  KOVA_MODEL_INFO info{};
  // Units run from 0 to 3; unit 4 is refused.
  EXPECT_EQ(KOVA_GetModelInfo(handle_, 4, &info), KOVA_RESULT_INVALID_FUNC_PARAMETER);
}

// Board types 2 and 4 both reach the QB5590 fake, as the recorded call names show; type 0 is the
// simulator.
INSTANTIATE_TEST_SUITE_P(Families, PerUnitLoop,
                         testing::Values(std::pair{2u, std::string("QB5590")},
                                         std::pair{4u, std::string("QB5590")},
                                         std::pair{0u, std::string("SIMULATOR")}));

// A nonzero reserved argument is refused only after the back end is created and its boards counted
// (the simulator is not counted). The refusal destroys the back end without Release and leaves the
// instance uninitialised.
TEST_F(RuntimeInstance, ReservedArgumentIsRefusedAfterOpeningAndTheBackEndClosedAgain) {
  const struct {
    std::uint32_t board_type;
    std::vector<std::string> calls;
  } cases[] = {
      {KOVA_BOARD_TYPE_QB3340,
       {"QB3340_Create qb3340load.dll", "QB3340_GetBoardCount 7", "QB3340_Destroy 7"}},
      {KOVA_BOARD_TYPE_TZ_NOLVAR,
       {"QB5590_Create tzbload.dll", "QB5590_GetBoardCount 7", "QB5590_Destroy 7"}},
      {KOVA_BOARD_TYPE_SIMULATOR, {"SIMULATOR_Create", "SIMULATOR_Destroy 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board_type);
    ForgetCalls();
    EXPECT_EQ(Initialize(c.board_type, 1), KOVA_RESULT_INVALID_FUNC_PARAMETER);
    EXPECT_EQ(fake::families().calls, c.calls);
    KOVA_MODEL_INFO info{};
    EXPECT_EQ(KOVA_GetModelInfo(handle_, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  }
  // A board that is not there is reported before the reserved argument.
  fake::families().board_count = 0;
  EXPECT_EQ(Initialize(KOVA_BOARD_TYPE_QB5590, 1), KOVA_RESULT_NO_BOARD);
}

// A missing model or size array is refused after the back end is created, so each created back end
// is destroyed, but before the family's Initialize. QB3340 accepts a missing size array, so its
// refusal here comes from the missing models.
TEST_F(RuntimeInstance, ModelAndSizeArraysAreRequired) {
  EXPECT_EQ(KOVA_Initialize(handle_, KOVA_BOARD_TYPE_QB5590, 0, 0, models_, nullptr),
            KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_Initialize(handle_, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, nullptr, sizes_),
            KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_Initialize(handle_, KOVA_BOARD_TYPE_QB3340, 0, 0, nullptr, nullptr),
            KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_THAT(fake::CallsTo("QB5590_Destroy"), ElementsAre("QB5590_Destroy 7"));
  EXPECT_THAT(fake::CallsTo("SIMULATOR_Destroy"), ElementsAre("SIMULATOR_Destroy 7"));
  EXPECT_THAT(fake::CallsTo("QB5590_Initialize"), IsEmpty());
}

// Whether the failure is an answered code or a thrown exception, in Initialize or in the info read
// after it, the back end is released and then destroyed, and the instance is left uninitialised.
// bad_alloc maps to MEMORY_ALLOCATION_ERROR; any other exception maps to UNKNOWN_ERROR.
TEST_F(RuntimeInstance, AnyFailureWhileLoadingReleasesTheBackEnd) {
  const struct {
    const char* function;
    std::uint32_t code;         // answered when no exception is thrown
    std::exception_ptr thrown;  // thrown instead, when set
    KOVA_RESULT expected;
  } cases[] = {
      {"QB5590_Initialize", KOVA_QB5590_MODEL_LOADING_ERROR, nullptr,
       KOVA_RESULT_MODEL_LOADING_ERROR},
      {"QB5590_Initialize", 0, std::make_exception_ptr(std::bad_alloc()),
       KOVA_RESULT_MEMORY_ALLOCATION_ERROR},
      {"QB5590_GetModelInfo", 0, std::make_exception_ptr(std::runtime_error("thread")),
       KOVA_RESULT_UNKNOWN_ERROR},
      {"QB5590_GetModelInfo", KOVA_QB5590_NOT_INITIALIZED, nullptr, KOVA_RESULT_NOT_INITIALIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << c.code);
    // Reset per case, so one case's code or throw cannot reach the next and each CallsTo check
    // sees this case's calls only.
    fake::families() = {};
    if (c.thrown) {
      fake::families().throws[c.function] = c.thrown;
    } else {
      fake::families().results[c.function] = c.code;
    }
    EXPECT_EQ(Initialize(KOVA_BOARD_TYPE_QB5590), c.expected);
    EXPECT_THAT(fake::CallsTo("QB5590_Release"), ElementsAre("QB5590_Release 7"));
    EXPECT_THAT(fake::CallsTo("QB5590_Destroy"), ElementsAre("QB5590_Destroy 7"));
    std::uint32_t status = 0;
    EXPECT_EQ(KOVA_GetStatus(handle_, 0, &status), KOVA_RESULT_NOT_INITIALIZED);
  }
}

// A Create that answers a failure still has its id destroyed, and so does a board count that
// throws, which GetBoardCount turns into UNKNOWN_ERROR.
TEST_F(RuntimeInstance, AFailedOpeningDestroysWhateverWasCreated) {
  fake::families().results["QB3340_Create"] = KOVA_QB3340_NO_LOAD_LIBRARY;
  EXPECT_EQ(Initialize(KOVA_BOARD_TYPE_QB3340), KOVA_RESULT_NO_LOAD_LIBRARY);
  fake::families().throws["QB5590_GetBoardCount"] =
      std::make_exception_ptr(std::runtime_error("lock"));
  EXPECT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_QB5590, nullptr), KOVA_RESULT_UNKNOWN_ERROR);
  EXPECT_THAT(
      fake::families().calls,
      ElementsAre("QB3340_Create qb3340load.dll", "QB3340_Destroy 7",
                  "QB5590_Create qb5590load.dll", "QB5590_GetBoardCount 7", "QB5590_Destroy 7"));
}

// A count of 0 still answers OK but leaves the caller's 99 in place. The simulator reports 1
// board, and each TZ_HOXEL query destroys its QB5590 back end.
TEST_F(RuntimeInstance, BoardCountIsLeftUnwrittenWhenNoBoardIsFound) {
  std::uint32_t count = 99;
  fake::families().board_count = 3;
  EXPECT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_TZ_HOXEL, &count), KOVA_RESULT_OK);
  EXPECT_EQ(count, 3u);
  count = 99;
  fake::families().board_count = 0;
  EXPECT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_TZ_HOXEL, &count), KOVA_RESULT_OK);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_SIMULATOR, &count), KOVA_RESULT_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_THAT(fake::CallsTo("QB5590_Destroy"), ElementsAre("QB5590_Destroy 7", "QB5590_Destroy 7"));
}

// Each Blink opens a back end and destroys it whatever the outcome, so three QB3340 Blinks give
// three Destroys. Board 2 of 2 is past the last number, 1, and answers NO_BOARD without blinking.
TEST_F(RuntimeInstance, BlinkClosesTheBackEndAlsoAfterAFailedBlink) {
  fake::families().board_count = 2;
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB3340, 1), KOVA_RESULT_OK);
  fake::families().results["QB3340_Blink"] = KOVA_QB3340_BOARD_SYNC_ERROR;
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB3340, 0), KOVA_RESULT_BOARD_SYNC_ERROR);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB3340, 2), KOVA_RESULT_NO_BOARD);
  EXPECT_THAT(fake::CallsTo("QB3340_Blink"), ElementsAre("QB3340_Blink 7 1", "QB3340_Blink 7 0"));
  EXPECT_EQ(fake::CallsTo("QB3340_Destroy").size(), 3u);
  // The simulator is one board: number 1 is refused and number 0 accepted, and both calls destroy
  // what they created.
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_SIMULATOR, 1), KOVA_RESULT_NO_BOARD);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_SIMULATOR, 0), KOVA_RESULT_OK);
  EXPECT_EQ(fake::CallsTo("SIMULATOR_Destroy").size(), 2u);
}

// Loads a QB3340-family model whose one input row is width floats wide and whose results have the
// given dims, three per result.
class QB3340Instance : public RuntimeInstance {
 protected:
  void Load(std::uint32_t board_type, std::uint32_t width, const std::vector<std::uint32_t>& dims) {
    KOVA_QB3340_MODEL_INFO& info = fake::families().qb3340_info;
    info = {};
    info.in_width = width;
    info.in_height = 1;
    info.in_channels = 1;
    info.n_results = static_cast<std::uint32_t>(dims.size() / 3);
    // Dims are taken in threes: {2,1,3, 1,2,1} fills result 0 with 2,1,3 and result 1 with 1,2,1,
    // and n_results is 2.
    for (std::size_t i = 0; i < dims.size(); ++i) info.result_dims[i / 3][i % 3] = dims[i];
    ASSERT_EQ(Initialize(board_type), KOVA_RESULT_OK);
  }
};

TEST_F(QB3340Instance, OutputsArriveInterleavedFromPlanarResults) {
  Load(KOVA_BOARD_TYPE_QB3340, 2, {2, 1, 3, 1, 2, 1});
  float first[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};  // a0 a1 b0 b1 c0 c1
  float second[] = {7, 8};
  fake::families().qb3340_output.results[0] = first;
  fake::families().qb3340_output.results[1] = second;

  std::vector<float> out0(6, -1), out1(2, -1);
  float* outputs[] = {out0.data(), out1.data()};
  ASSERT_EQ(KOVA_GetOutput(handle_, 0, outputs, nullptr), KOVA_RESULT_OK);
  // Result 0 is 2 wide with 3 channels; an element moves from channel*2+x to x*3+channel, so 1.5f
  // (channel 0, x 1) lands at index 3.
  EXPECT_THAT(out0, ElementsAre(0.5f, 2.5f, 4.5f, 1.5f, 3.5f, 5.5f));  // a0 b0 c0 a1 b1 c1
  EXPECT_THAT(out1, ElementsAre(7, 8));

  // A null buffer after the first is skipped; a null first buffer asks for nothing.
  std::fill(out0.begin(), out0.end(), -1.0f);
  std::fill(out1.begin(), out1.end(), -1.0f);
  float* first_only[] = {out0.data(), nullptr};
  ASSERT_EQ(KOVA_GetOutput(handle_, 0, first_only, nullptr), KOVA_RESULT_OK);
  // The first buffer is still filled and converted, as 2.5f at index 1 shows.
  EXPECT_EQ(out0[1], 2.5f);
  float* second_only[] = {nullptr, out1.data()};
  ASSERT_EQ(KOVA_GetOutput(handle_, 0, second_only, nullptr), KOVA_RESULT_OK);
  EXPECT_THAT(out1, ElementsAre(-1, -1));

  // QB3340 output exists on unit 0 only, and a missing output array is refused.
  EXPECT_EQ(KOVA_GetOutput(handle_, 1, outputs, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetOutput(handle_, 0, nullptr, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
}

// The rate is the type's clock divided by the tick count: 5e8 / 1e6 = 500 and 4.8e8 / 1e6 = 480. A
// count of zero, or all ones, gives 0.
TEST_F(QB3340Instance, FrameRateComesFromTheTypesClock) {
  const struct {
    std::uint32_t board_type;
    std::uint64_t ticks;
    double fps;
  } cases[] = {
      {KOVA_BOARD_TYPE_QB3340, 1'000'000, 500.0},
      {KOVA_BOARD_TYPE_TZ_VARNEL, 1'000'000, 480.0},
      {KOVA_BOARD_TYPE_QB3340, 0, 0.0},
      {KOVA_BOARD_TYPE_QB3340, 0xFFFFFFFFFFFFFFFF, 0.0},  // -1, sign-extended
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board_type);
    // Each case loads afresh, so the type's clock is the one in use.
    Load(c.board_type, 2, {1, 1, 1});
    float result = 0;
    fake::families().qb3340_output.results[0] = &result;
    fake::families().qb3340_output.ticks = c.ticks;
    float delivered = 0;
    float* outputs[] = {&delivered};
    double fps = -1;
    ASSERT_EQ(KOVA_GetOutput(handle_, 0, outputs, &fps), KOVA_RESULT_OK);
    EXPECT_EQ(fps, c.fps);
  }
}

// Frames are accepted on unit 0 only. The recorded 3 is the first input value; 24 agrees with a
// width of 5 rounded up to 6 four-byte floats.
TEST_F(QB3340Instance, FramesGoToUnitZeroWithRowsOfEvenWidth) {
  Load(KOVA_BOARD_TYPE_QB3340, 5, {1, 1, 1});
  const float input[] = {3};
  const float* inputs[] = {input};
  EXPECT_EQ(KOVA_Process(handle_, 0, inputs), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_ProcessStream(handle_, 0, inputs), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_Process(handle_, 1, inputs), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_Process(handle_, 0, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_THAT(fake::CallsTo("QB3340_Process"),
              ElementsAre("QB3340_Process 7 3 24", "QB3340_ProcessStream 7 3 24"));

  // Unit 0's status is written; for a refused unit the caller's value stays as it was.
  std::uint32_t status = 5;
  EXPECT_EQ(KOVA_GetStatus(handle_, 0, &status), KOVA_RESULT_OK);
  EXPECT_EQ(status, 0u);
  status = 5;
  EXPECT_EQ(KOVA_GetStatus(handle_, 1, &status), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(status, 5u);
  EXPECT_EQ(KOVA_GetStatus(handle_, 0, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  float debug[4];
  EXPECT_EQ(KOVA_ReadDebugBuffer(handle_, 0, debug, 4), KOVA_RESULT_OK);
}

// The QB5590 family and the simulator get the unit numbers as given, and their status, frame rate
// and codes come back unchanged, so INCOMPLETE maps to KOVA_RESULT_INCOMPLETE.
TEST_F(RuntimeInstance, QB5590AndSimulatorFramesPassStraightThrough) {
  const float input[] = {3};
  const float* inputs[] = {input};
  float* outputs[] = {nullptr};
  std::uint32_t status = 0;
  float debug[4];
  double fps = -1;

  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_QB5590), KOVA_RESULT_OK);
  fake::families().fps = 33.5;
  EXPECT_EQ(KOVA_Process(handle_, 2, inputs), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_ProcessStream(handle_, 3, inputs), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_GetStatus(handle_, 2, &status), KOVA_RESULT_OK);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(KOVA_GetOutput(handle_, 2, outputs, &fps), KOVA_RESULT_OK);
  EXPECT_EQ(fps, 33.5);
  EXPECT_EQ(KOVA_ReadDebugBuffer(handle_, 1, debug, 4), KOVA_RESULT_OK);
  fake::families().results["QB5590_Process"] = KOVA_QB5590_INCOMPLETE;
  EXPECT_EQ(KOVA_Process(handle_, 2, inputs), KOVA_RESULT_INCOMPLETE);

  // Initializing again on the simulator replaces the QB5590 back end on the same handle.
  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_SIMULATOR), KOVA_RESULT_OK);
  fake::families().results["SIMULATOR_GetOutput"] = KOVA_SIMULATOR_NOT_INITIALIZED;
  EXPECT_EQ(KOVA_ProcessStream(handle_, 1, inputs), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_GetOutput(handle_, 1, outputs, &fps), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(fps, 0.0);  // set before the simulator is asked
  EXPECT_EQ(KOVA_ReadDebugBuffer(handle_, 0, debug, 4), KOVA_RESULT_OK);

  // For QB5590 and the simulator, ProcessStream reaches the family as Process, so unit 3's stream
  // frame appears here. CallsTo matches by prefix, as QB3340_ProcessStream shows elsewhere.
  EXPECT_THAT(fake::CallsTo("QB5590_Process"),
              ElementsAre("QB5590_Process 7 2 3", "QB5590_Process 7 3 3", "QB5590_Process 7 2 3"));
  EXPECT_THAT(fake::CallsTo("SIMULATOR_Process"), ElementsAre("SIMULATOR_Process 7 1 3"));
  EXPECT_THAT(fake::CallsTo("QB5590_ReadDebugBuffer"), ElementsAre("QB5590_ReadDebugBuffer 7 1 4"));
  EXPECT_EQ(KOVA_Process(handle_, 0, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetOutput(handle_, 0, nullptr, &fps), KOVA_RESULT_INVALID_FUNC_PARAMETER);
}

// bad_alloc from a frame maps to MEMORY_ALLOCATION_ERROR; any other exception maps to
// UNKNOWN_ERROR.
TEST_F(RuntimeInstance, ExceptionsOfAFrameBecomeResults) {
  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_QB5590), KOVA_RESULT_OK);
  const float input[] = {3};
  const float* inputs[] = {input};
  fake::families().throws["QB5590_Process"] = std::make_exception_ptr(std::bad_alloc());
  EXPECT_EQ(KOVA_Process(handle_, 0, inputs), KOVA_RESULT_MEMORY_ALLOCATION_ERROR);
  fake::families().throws["QB5590_Process"] = std::make_exception_ptr(std::logic_error("bug"));
  EXPECT_EQ(KOVA_Process(handle_, 0, inputs), KOVA_RESULT_UNKNOWN_ERROR);
  // The back end stays open: a failed frame is not a failed load.
  std::uint32_t status = 0;
  EXPECT_EQ(KOVA_GetStatus(handle_, 0, &status), KOVA_RESULT_OK);
}

// With no back end, every frame call answers NOT_INITIALIZED even when given null buffers, so the
// state check comes before the arguments are looked at.
TEST_F(RuntimeInstance, WithoutBackEndEveryFrameOperationIsNotInitialized) {
  const float* inputs[] = {nullptr};
  float* outputs[] = {nullptr};
  std::uint32_t status = 0;
  float debug[1];
  EXPECT_EQ(KOVA_Process(handle_, 0, inputs), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_ProcessStream(handle_, 0, inputs), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_GetStatus(handle_, 0, &status), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_GetOutput(handle_, 0, outputs, nullptr), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_ReadDebugBuffer(handle_, 0, debug, 1), KOVA_RESULT_NOT_INITIALIZED);

  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_SIMULATOR), KOVA_RESULT_OK);
  // Release closes the back end but keeps the handle: status and unit 0's info answer
  // NOT_INITIALIZED, not INVALID, and unit 2 is refused as it is before any load.
  KOVA_Release(handle_);
  EXPECT_THAT(fake::CallsTo("SIMULATOR_Release"), ElementsAre("SIMULATOR_Release 7"));
  EXPECT_EQ(KOVA_GetStatus(handle_, 0, &status), KOVA_RESULT_NOT_INITIALIZED);
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle_, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_GetModelInfo(handle_, 2, &info), KOVA_RESULT_INVALID_FUNC_PARAMETER);
}

// Destroy releases and then destroys the back end, after which the handle is refused like an
// unknown one.
TEST_F(RuntimeInstance, DestroyReleasesTheBackEnd) {
  ASSERT_EQ(Initialize(KOVA_BOARD_TYPE_TZ_LUDRIK), KOVA_RESULT_OK);
  ForgetCalls();
  KOVA_Destroy(handle_);
  EXPECT_THAT(fake::families().calls, ElementsAre("QB5590_Release 7", "QB5590_Destroy 7"));
  EXPECT_EQ(KOVA_Process(handle_, 0, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
}

}  // namespace
