/*
 * Builds the model images that the runtime tests load, and passes up to four of them to
 * KOVA_Initialize, one per unit.
 */
#include "simulator_client.h"

#include "model_builder.h"

namespace kova::testing {

std::vector<std::uint32_t> AbsModel(bool multi_unit) {
  ModelBuilder model;
  model.Output(model.Abs(model.Input(4, 4, 2)));
  return model.Build(multi_unit);
}

std::vector<std::uint32_t> LongFrameModel() {
  ModelBuilder model;
  std::uint32_t link = model.Input(128, 128, 4);
  for (int i = 0; i < 20; ++i) link = model.Sigmoid(link);
  model.Output(link);
  return model.Build();
}

KOVA_RESULT InitializeBoard(std::uint32_t handle,
                            const std::vector<std::vector<std::uint32_t>>& images,
                            std::uint32_t board_type, std::uint32_t board_number) {
  // Units without an image stay null with size 0, and images past the fourth are ignored:
  // {AbsModel(), AbsModel()} fills units 0 and 1 only.
  const std::uint32_t* models[4] = {};
  std::uint32_t sizes[4] = {};
  for (std::size_t unit = 0; unit < images.size() && unit < 4; ++unit) {
    models[unit] = images[unit].data();
    sizes[unit] = static_cast<std::uint32_t>(images[unit].size());
  }
  return KOVA_Initialize(handle, board_type, board_number, 0, models, sizes);
}

}  // namespace kova::testing
