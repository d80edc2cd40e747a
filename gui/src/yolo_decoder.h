#pragma once

#include <QColor>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nn_description.h"
#include "nn_results.h"
#include "nn_shapes.h"

namespace kova::gui {

// One detected object in pixels of the displayed picture.
struct DetectionBox {
  int x;
  int y;
  int width;
  int height;
  double score;
  int class_index;  // -1: removed by suppression
  QColor colour;    // invalid until colourBoxes
};

// The anchor pair (index into pairs of yolo_anchors) that anchor a of output
// k uses: yolo2 one group for all outputs, yolo3 the last group for the first
// output, yolo5 group k for output k.
std::size_t anchorPairIndex(std::uint32_t networkType, std::size_t output, std::size_t outputCount,
                            std::size_t anchorsPerCell, std::size_t anchor);

// Throws "Not enough anchors in \"output/yolo_anchors\"" when a YOLO
// network's outputs use more anchor pairs than the description lists.
void checkYoloAnchors(const NnDescription& description, const NnShapes& shapes);

// The boxes of one frame whose score passes the confidence threshold, in
// descending score order, overlapping ones suppressed. Boxes are clamped to
// the picture; boxes wholly outside it, and boxes with NaN edges, are left
// out; anchors the description does not list give no boxes.
std::vector<DetectionBox> decodeYolo(const NnOutputs& outputs, const NnDescription& description,
                                     const NnShapes& shapes, QSize picture);

// Greedy non-maximum suppression over boxes sorted by descending score,
// whatever their classes: keeps a box and removes every later one whose IoU
// with it exceeds the threshold.
std::vector<DetectionBox> suppressOverlaps(std::vector<DetectionBox> sorted, double iouThreshold);

// Gives each class a colour in the order classes first appear: yellow, green,
// red, then yellow again.
void colourBoxes(std::vector<DetectionBox>& boxes);

}  // namespace kova::gui
