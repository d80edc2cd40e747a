/*
 * Builds the results view for the description's network type. Classifiers get a classification
 * view. The three YOLO types get a detection view that draws on the window's image and label. UNET
 * gets a segmentation view.
 */
#include "nn_results.h"

#include <stdexcept>

#include "classification_results.h"
#include "detection_results.h"
#include "segmentation_results.h"

namespace kova::gui {
namespace {

std::unique_ptr<NnResults> makeView(const NnDescription& description, const NnShapes& shapes,
                                    QImage& image, QLabel& imageLabel) {
  switch (description.neural_network) {
    case NEURAL_NETWORK_CLASSIFIER:
      return std::make_unique<ClassificationResults>(description, shapes);
    case NEURAL_NETWORK_YOLO2:
    case NEURAL_NETWORK_YOLO3:
    case NEURAL_NETWORK_YOLO5:
      return std::make_unique<DetectionResults>(description, shapes, image, imageLabel);
    case NEURAL_NETWORK_UNET:
      return std::make_unique<SegmentationResults>(shapes, image, imageLabel);
  }
  throw std::runtime_error("Unexpected neural network");
}

}  // namespace

void createResultsView(std::unique_ptr<NnResults>& view, const NnDescription& description,
                       const NnShapes& shapes, QImage& image, QLabel& imageLabel) {
  // makeView finishes before the assignment, so a throw leaves the old view in place, and on
  // success the old view is destroyed only after the new one exists.
  view = makeView(description, shapes, image, imageLabel);
}

}  // namespace kova::gui
