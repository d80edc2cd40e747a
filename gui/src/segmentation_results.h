#pragma once

#include "nn_results.h"

namespace kova::gui {

// Paints the classes a U-Net finds over the window's picture, one random
// colour per class; class 0 (background) is left as it is.
class SegmentationResults : public NnResults {
 public:
  SegmentationResults(const NnShapes& shapes, QImage& image, QLabel& imageLabel);

  void show(const NnOutputs& outputs) override;

 private:
  const NnShapes& shapes;
  QImage& image;
  QLabel& imageLabel;
};

}  // namespace kova::gui
