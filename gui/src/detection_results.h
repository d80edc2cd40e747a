#pragma once

#include <string>
#include <vector>

#include "nn_results.h"
#include "yolo_decoder.h"

class QFont;
class QImage;

namespace kova::gui {

// Draws the boxes a YOLO network finds, with their labels, over a copy of the
// window's picture.
class DetectionResults : public NnResults {
 public:
  DetectionResults(const NnDescription& description, const NnShapes& shapes, QImage& image,
                   QLabel& imageLabel);

  void show(const NnOutputs& outputs) override;

 private:
  const NnDescription& description;
  const NnShapes& shapes;
  QImage& image;
  QLabel& imageLabel;
};

// The font of the labels: 12 points, its pixel size set to its own line
// height.
QFont detectionLabelFont();

// A copy of the picture with each box outlined in its colour and its label
// and score on a tab of that colour above it (inside it at the top edge).
QImage drawDetections(const QImage& picture, const std::vector<DetectionBox>& boxes,
                      const std::vector<std::string>& labels);

}  // namespace kova::gui
