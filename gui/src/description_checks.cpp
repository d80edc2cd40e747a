/*
 * Refuses a description that cannot read the opened model, checking in turn the classifier's label
 * count, the picture format against input 0's depth, and the YOLO anchors.
 */
#include "description_checks.h"

#include <stdexcept>

#include "input_format.h"
#include "yolo_decoder.h"

namespace kova::gui {

void checkDescriptionFitsModel(const NnDescription& description, const NnShapes& shapes,
                               bool planar) {
  if (description.neural_network == NEURAL_NETWORK_CLASSIFIER) {
    const KOVA_TENSOR_SHAPE& output = shapes.outputs.at(0);
    // A 1 x 1 x 1000 output needs exactly 1000 labels.
    if (description.labels.size() != std::size_t{output.width} * output.height * output.depth)
      throw std::runtime_error("Incorrect number of labels for classification");
  }
  checkFormatFitsInput(description.format, shapes.inputs.at(0).depth, planar);
  checkYoloAnchors(description, shapes);
}

}  // namespace kova::gui
