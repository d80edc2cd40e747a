/*
 * Wraps one simulator instance id for a test's lifetime: the constructor creates it and the
 * destructor destroys it. Initialize packs up to four model images into the pointer and size
 * arrays that KOVA_SIMULATOR_Initialize takes. RunFrame starts a frame and polls the status until
 * it ends, and Output sizes its buffers from the unit's model info before fetching the outputs.
 * The free helpers pad tensors to even depth, read fixture floats and rewrite a model's word 0
 * after a test has changed the model.
 */
#include "simulator_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fixture_files.h"
#include "kova/crc32.h"

namespace kova::testing {

// A failed Create is recorded with EXPECT rather than ASSERT, so the object is still constructed
// and later calls go to whatever id_ then holds.
SimulatorSession::SimulatorSession() { EXPECT_EQ(KOVA_SIMULATOR_Create(&id_), KOVA_SIMULATOR_OK); }

SimulatorSession::~SimulatorSession() { KOVA_SIMULATOR_Destroy(id_); }

KOVA_SIMULATOR_RESULT SimulatorSession::Initialize(
    const std::vector<std::vector<std::uint32_t>>& models) {
  // Unused slots stay null with size 0, and any model past the fourth is dropped by the loop
  // bound.
  const std::uint32_t* pointers[4] = {};
  std::uint32_t sizes[4] = {};
  for (std::size_t i = 0; i < models.size() && i < 4; ++i) {
    // An empty vector is passed as a null pointer with size 0, which the simulator takes as a unit
    // left without a model.
    pointers[i] = models[i].empty() ? nullptr : models[i].data();
    sizes[i] = static_cast<std::uint32_t>(models[i].size());
  }
  return KOVA_SIMULATOR_Initialize(id_, pointers, sizes);
}

void SimulatorSession::RunFrame(std::uint32_t unit, const std::vector<std::vector<float>>& inputs) {
  std::vector<const float*> pointers;
  for (const auto& input : inputs) pointers.push_back(input.data());
  ASSERT_EQ(KOVA_SIMULATOR_Process(id_, unit, pointers.data()), KOVA_SIMULATOR_OK);
  // Starting at 1 makes the loop run at least once; it polls while the status reads 1, and the
  // ASSERT inside returns from RunFrame at the first failed call. Once the loop ends, only a
  // status of 0 counts as a finished frame.
  std::uint32_t status = 1;
  while (status == 1) ASSERT_EQ(KOVA_SIMULATOR_GetStatus(id_, unit, &status), KOVA_SIMULATOR_OK);
  EXPECT_EQ(status, 0u);
}

std::vector<float> SimulatorSession::Output(std::uint32_t unit, std::uint32_t output_index) {
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_SIMULATOR_GetModelInfo(id_, unit, &info), KOVA_SIMULATOR_OK);
  std::vector<std::vector<float>> outputs(info.output_count);
  std::vector<float*> pointers;
  for (std::uint32_t k = 0; k < info.output_count; ++k) {
    const KOVA_TENSOR_SHAPE& shape = info.outputs[k];
    // Each buffer holds width×height×depth floats, multiplied in size_t so the product is not done
    // in 32 bits. An index past the model's outputs yields an empty vector.
    outputs[k].assign(std::size_t{shape.width} * shape.height * shape.depth, 0.0f);
    pointers.push_back(outputs[k].data());
  }
  EXPECT_EQ(KOVA_SIMULATOR_GetOutput(id_, unit, pointers.data()), KOVA_SIMULATOR_OK);
  return output_index < outputs.size() ? outputs[output_index] : std::vector<float>{};
}

// An even depth is returned unchanged. For an odd depth, one zero follows each group of depth
// values, so depth 3 turns a,b,c,d,e,f into a,b,c,0,d,e,f,0. The tensor's size must be a multiple
// of depth.
std::vector<float> PadDepth(const std::vector<float>& tensor, std::uint32_t depth) {
  if (depth % 2 == 0) return tensor;
  std::vector<float> padded;
  for (std::size_t i = 0; i < tensor.size(); i += depth) {
    padded.insert(padded.end(), tensor.begin() + i, tensor.begin() + i + depth);
    padded.push_back(0.0f);
  }
  return padded;
}

std::vector<float> ReadFixture(const std::string& name) {
  return ReadFloatFile(std::filesystem::path(KOVA_SIMULATOR_FIXTURES) / (name + ".bin"));
}

// Word 0 is rewritten with ModelCrc32 over all of the model's words, so a changed model passes the
// CRC check and reaches the check the test means to hit.
void Reseal(std::vector<std::uint32_t>& model) {
  model[0] = ModelCrc32(model.data(), model.size());
}

}  // namespace kova::testing
