/*
 * Drives the KOVA runtime for the window. open creates one instance per board in use, loads the
 * same model into all four unit slots of each, and reads and checks the model's shapes from the
 * first instance. Frames are then spread in turn over instances and their units: submit hands an
 * input to the unit a frame number maps to, collect polls that unit until it is no longer busy and
 * reads its outputs into the caller's buffers, and drain waits on every unit. Each runtime call
 * goes through checkResult with a step text naming the board, so errors say where they happened.
 */
#include "board_session.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "input_format.h"
#include "picture_tensor.h"
#include "result_names.h"

namespace kova::gui {
namespace {

// Number of unit slots Initialize takes per instance; the model and size arrays in open have one
// entry per slot.
constexpr std::uint32_t kUnitsPerBoard = 4;
// GetStatus reports this while the unit is working; any other status ends the wait.
constexpr std::uint32_t kBusy = 1;

// Polls without sleeping until the unit reports a status other than busy; a failing GetStatus
// throws through checkResult and ends the wait.
void waitForUnit(std::uint32_t handle, std::uint32_t unit, const std::string& step) {
  std::uint32_t status = kBusy;
  do {
    checkResult(KOVA_GetStatus(handle, unit, &status), step);
  } while (status == kBusy);
}

// The model's info is read once; the runtime reports at most eight tensors.
std::vector<KOVA_TENSOR_SHAPE> firstShapes(const KOVA_TENSOR_SHAPE* shapes, std::uint32_t count) {
  // Caps the copy at eight shapes whatever count says; a count of 3 copies shapes[0] to shapes[2].
  return std::vector<KOVA_TENSOR_SHAPE>(shapes, shapes + std::min<std::uint32_t>(count, 8));
}

}  // namespace

// Unknown types, 0 included, fall back to the simulator's name.
std::string boardTypeName(std::uint32_t boardType) {
  switch (boardType) {
    case 1: return "QB33.40";
    case 2: return "QB55.90";
    case 3: return "TZVarnel";
    case 4: return "TZLudrik";
    case 5: return "TZTavrin";
    case 6: return "TZHoxel";
    case 7: return "TZNolvar";
    default: return "simulator";
  }
}

// The checks run in this order, so a model with no outputs is reported as such even when its
// inputs are also wrong.
void checkModelInfo(const KOVA_MODEL_INFO& info) {
  if (info.output_count == 0) throw std::runtime_error("Invalid zero-sized output");
  // The window passes one picture tensor; a model with other inputs would
  // read past it.
  if (info.input_count != 1) throw std::runtime_error("The model must have exactly one input");
  const KOVA_TENSOR_SHAPE& input = info.inputs[0];
  if (input.width == 0 || input.height == 0 || input.depth == 0)
    throw std::runtime_error("The model's input has a zero dimension");
}

BoardSession::~BoardSession() { destroyInstances(); }

// Clearing after destroying leaves handles() empty, which the window reads as no board being open.
void BoardSession::destroyInstances() {
  for (std::uint32_t handle : handles_) KOVA_Destroy(handle);
  handles_.clear();
}

void BoardSession::open(const std::vector<std::uint32_t>& model, const std::string& modelFile) {
  // Old instances go and modelInfo_ is zeroed before anything new is created, so a failure below
  // leaves no earlier model's information behind.
  destroyInstances();
  modelInfo_ = {};
  // parallelCount 0 still needs one instance, on boardNumber; parallelCount 3 gives instances for
  // boards 0, 1 and 2.
  handles_.resize(std::max<std::uint32_t>(choice.parallelCount, 1));
  // Every unit slot receives the same model words and size.
  const std::uint32_t* models[kUnitsPerBoard] = {model.data(), model.data(), model.data(),
                                                 model.data()};
  const auto words = static_cast<std::uint32_t>(model.size());
  const std::uint32_t sizes[kUnitsPerBoard] = {words, words, words, words};
  for (std::uint32_t i = 0; i < handles_.size(); ++i) {
    checkResult(KOVA_Create(&handles_[i]), "Creating a runtime instance");
    // In parallel mode instance i runs on board i; otherwise the single instance runs on the
    // chosen board number.
    const std::uint32_t board = choice.parallelCount != 0 ? i : choice.boardNumber;
    checkResult(KOVA_Initialize(handles_[i], choice.boardType, board, 0, models, sizes),
                "Opening the model " + modelFile + " on " + boardOf(i));
  }
  // Model information is read from instance 0, unit 0 only; every instance loaded the same model.
  checkResult(KOVA_GetModelInfo(handles_[0], 0, &modelInfo_),
              "Reading the model's inputs and outputs from " + boardOf(0));
  checkModelInfo(modelInfo_);
}

NnShapes BoardSession::shapes() const {
  return {firstShapes(modelInfo_.inputs, modelInfo_.input_count),
          firstShapes(modelInfo_.outputs, modelInfo_.output_count)};
}

bool BoardSession::planar() const { return isPlanarFamily(choice.boardType); }

std::uint32_t BoardSession::unitsPerInstance() const {
  // Four units only when the model is single-unit, boards run in parallel and the family is not
  // planar; two such boards then give 4 units each, 8 slots in a continuous run.
  const bool everyUnit = modelInfo_.is_multi_unit == 0 && choice.parallelCount != 0 && !planar();
  return everyUnit ? kUnitsPerBoard : 1;
}

std::string BoardSession::boardOf(std::size_t instance) const {
  const std::uint32_t board =
      choice.parallelCount != 0 ? static_cast<std::uint32_t>(instance) : choice.boardNumber;
  return "board " + std::to_string(board) + " (" + boardTypeName(choice.boardType) + ")";
}

std::string BoardSession::frameStep(std::uint64_t frame, std::uint32_t units) const {
  // With 4 units and two instances, frame 9 goes to instance (9 / 4) % 2 = 0, unit 9 % 4 = 1. The
  // empty check keeps the modulo from dividing by zero.
  const std::size_t instance = handles_.empty() ? 0 : (frame / units) % handles_.size();
  return "Running a frame on " + boardOf(instance) + ", unit " + std::to_string(frame % units);
}

std::uint32_t BoardSession::handleOf(std::uint64_t frame, std::uint32_t units) const {
  // Also guards the modulo below against a zero divisor.
  if (handles_.empty()) throw std::runtime_error("No board is open");
  return handles_[(frame / units) % handles_.size()];
}

void BoardSession::checkInputSize(const std::vector<float>& input) const {
  const KOVA_TENSOR_SHAPE& shape = modelInfo_.inputs[0];
  // A request carrying just the model input's height, width and board depth lets tensorSize
  // compute the value count this layout needs.
  const PictureRequest request{
      "", shape.height, shape.width, 0, {}, {}, tensorDepth(shape.depth, planar())};
  const std::uint64_t expected = tensorSize(request, planar());
  if (input.size() != expected)
    throw std::runtime_error("The input tensor has " + std::to_string(input.size()) +
                             " values; the model needs " + std::to_string(expected));
}

void BoardSession::checkOutputSizes(const NnOutputs& outputs) const {
  // Zero buffers of the model's output sizes are built only to compare lengths with the caller's,
  // so buffers of the wrong size are refused before the runtime writes into them.
  NnOutputs expected;
  prepareOutputs(shapes(), expected);
  bool fits = outputs.size() == expected.size();
  for (std::size_t k = 0; fits && k < outputs.size(); ++k)
    fits = outputs[k].size() == expected[k].size();
  if (!fits) throw std::runtime_error("The output buffers do not fit the model's outputs");
}

void BoardSession::submit(std::uint64_t frame, std::uint32_t units,
                          const std::vector<float>& input) {
  const std::uint32_t handle = handleOf(frame, units);
  checkInputSize(input);
  // The runtime takes an array of input pointers; open accepted only models with exactly one
  // input.
  const float* inputs[] = {input.data()};
  checkResult(KOVA_Process(handle, static_cast<std::uint32_t>(frame % units), inputs),
              frameStep(frame, units));
}

void BoardSession::collect(std::uint64_t frame, std::uint32_t units, NnOutputs& outputs,
                           double& fps) {
  const std::uint32_t handle = handleOf(frame, units);
  // frame % units is the same unit submit used for this frame number.
  const auto unit = static_cast<std::uint32_t>(frame % units);
  checkOutputSizes(outputs);
  const std::string step = frameStep(frame, units);
  // Outputs are read only once the unit has finished its frame.
  waitForUnit(handle, unit, step);
  // Raw pointers into the caller's buffers, one per output in the model's output order; the
  // buffers must not be resized before GetOutput returns.
  std::vector<float*> buffers;
  for (std::vector<float>& output : outputs) buffers.push_back(output.data());
  checkResult(KOVA_GetOutput(handle, unit, buffers.data(), &fps), step);
}

void BoardSession::drain() {
  // Waits on four units whenever a continuous run could have used four, whatever parallelCount is,
  // so units that never got a frame are waited on too.
  const std::uint32_t units = modelInfo_.is_multi_unit != 0 || planar() ? 1 : kUnitsPerBoard;
  for (std::size_t i = 0; i < handles_.size(); ++i)
    for (std::uint32_t unit = 0; unit < units; ++unit)
      waitForUnit(handles_[i], unit,
                  "Waiting for unit " + std::to_string(unit) + " of " + boardOf(i));
}

void prepareOutputs(const NnShapes& shapes, NnOutputs& outputs) {
  // assign resets every buffer, so sizes and values from an earlier model never survive.
  outputs.assign(shapes.outputs.size(), {});
  for (std::size_t k = 0; k < shapes.outputs.size(); ++k) {
    const KOVA_TENSOR_SHAPE& shape = shapes.outputs[k];
    // The product is taken in size_t, so large width, height and depth values do not wrap the
    // 32-bit shape fields.
    outputs[k].assign(std::size_t{shape.width} * shape.height * shape.depth, 0.0f);
  }
}

}  // namespace kova::gui
