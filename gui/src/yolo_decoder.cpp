/*
 * Turns raw YOLO network outputs into scored pixel boxes cut to the picture, then drops overlaps.
 * decodeYolo walks each output grid cell by cell and anchor by anchor, scores each anchor as
 * objectness times its best class probability, and converts the four box values of passing anchors
 * into edges through boxEdges before clamping them. The boxes are stably sorted by falling score
 * and thinned by suppressOverlaps. anchorPairIndex is shared with checkYoloAnchors, so both agree
 * on which pair of yolo_anchors each anchor reads; colourBoxes runs separately on the result.
 */
#include "yolo_decoder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kova::gui {
namespace {

double sigmoid(double t) { return 1.0 / (1.0 + std::exp(-t)); }

// Class probabilities: yolo2 takes a softmax over the class scores, the later
// versions an independent sigmoid per class.
std::vector<double> classProbabilities(std::uint32_t networkType, const float* scores,
                                       std::size_t count) {
  // Needs count > 0 on the yolo2 path, since the largest score is dereferenced; decodeYolo returns
  // early when there are no labels.
  std::vector<double> probabilities(count);
  if (networkType == NEURAL_NETWORK_YOLO2) {
    // Subtracting the largest score keeps every exponent at or below zero, so exp cannot overflow;
    // exp(s - largest - log sum) equals exp(s - largest) / sum. Example: scores 0 and ln 3 give
    // sum 4/3 and probabilities 1/4 and 3/4.
    const double largest = *std::max_element(scores, scores + count);
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += std::exp(scores[i] - largest);
    const double logSum = std::log(sum);
    for (std::size_t i = 0; i < count; ++i)
      probabilities[i] = std::exp(scores[i] - largest - logSum);
  } else {
    // Each class on its own, so these probabilities need not sum to one.
    for (std::size_t i = 0; i < count; ++i) probabilities[i] = sigmoid(scores[i]);
  }
  return probabilities;
}

struct Edges {
  double left, top, right, bottom;
};

// Where the box of one anchor lies in network-input pixels.
Edges boxEdges(std::uint32_t networkType, const float* t, std::size_t x, std::size_t y,
               std::size_t output, const KOVA_TENSOR_SHAPE& grid, const KOVA_TENSOR_SHAPE& input,
               double anchorWidth, double anchorHeight) {
  // Anchors are in input pixels here. Example: t[0] = 0, x = 2, grid width 13 and input width 416
  // give centreX 2.5 / 13, or 80 px once scaled; t[2] = 0 with anchor width 10 gives a half-width
  // of 5 px, so edges 75 and 85.
  if (networkType == NEURAL_NETWORK_YOLO3) {
    // Normalised to the input size, then scaled back.
    const double centreX = (sigmoid(t[0]) + x) / grid.width;
    const double halfWidth = std::exp(t[2]) * anchorWidth / input.width * 0.5;
    const double centreY = (sigmoid(t[1]) + y) / grid.height;
    const double halfHeight = std::exp(t[3]) * anchorHeight / input.height * 0.5;
    return {(centreX - halfWidth) * input.width, (centreY - halfHeight) * input.height,
            (halfWidth + centreX) * input.width, (halfHeight + centreY) * input.height};
  }
  double centreX, centreY, width, height;
  if (networkType == NEURAL_NETWORK_YOLO2) {
    // yolo2 uses a fixed 32-pixel cell and its anchors are in cells, hence the factor 32 on width
    // and height as well.
    centreX = (sigmoid(t[0]) + x) * 32;
    centreY = (sigmoid(t[1]) + y) * 32;
    width = std::exp(t[2]) * anchorWidth * 32;
    height = std::exp(t[3]) * anchorHeight * 32;
  } else {
    // Reached by every type other than yolo2 and yolo3. Stride is 2^(output + 3): 8, 16, 32 px for
    // outputs 0, 1, 2. The centre can move from half a cell before its cell to half a cell after
    // it, and the size ranges from 0 to 4 anchors. Example: all t = 0, output 1, x = 3 give centre
    // 3.5 * 16 = 56 px and width anchorWidth * 16.
    const double stride = std::ldexp(1.0, static_cast<int>(output) + 3);
    centreX = (2 * sigmoid(t[0]) + x - 0.5) * stride;
    centreY = (2 * sigmoid(t[1]) + y - 0.5) * stride;
    width = std::pow(2 * sigmoid(t[2]), 2) * anchorWidth * stride;
    height = std::pow(2 * sigmoid(t[3]), 2) * anchorHeight * stride;
  }
  return {centreX - width / 2, centreY - height / 2, centreX + width / 2, centreY + height / 2};
}

// The box cut to the picture, in double so that overflowing or NaN edges are
// caught before they become integers. Nothing for a box with a NaN edge or
// wholly outside the picture.
bool clampToPicture(const Edges& edges, QSize picture, DetectionBox& box) {
  // NaN would slip through max and min unnoticed, so it is refused first.
  if (std::isnan(edges.left) || std::isnan(edges.top) || std::isnan(edges.right) ||
      std::isnan(edges.bottom))
    return false;
  // Edges truncate toward zero before clamping. Example on a 640-wide picture: left -5.7 becomes
  // 0, right 700.2 becomes 639, width 639. Infinite edges clamp the same way.
  const double left = std::max(std::trunc(edges.left), 0.0);
  const double top = std::max(std::trunc(edges.top), 0.0);
  const double width = std::min(std::trunc(edges.right), picture.width() - 1.0) - left;
  const double height = std::min(std::trunc(edges.bottom), picture.height() - 1.0) - top;
  // A negative extent means the box lies wholly past the right or bottom edge, or right is below
  // left; a zero width or height is kept. Past this test all four values lie between 0 and the
  // picture size minus 1.
  if (width < 0 || height < 0) return false;
  box.x = static_cast<int>(left);
  box.y = static_cast<int>(top);
  box.width = static_cast<int>(width);
  box.height = static_cast<int>(height);
  return true;
}

double intersectionOverUnion(const DetectionBox& a, const DetectionBox& b) {
  // Overlap is negative when boxes are apart and zero when they only touch; both count as no
  // intersection. Example: 10x10 boxes at x 0 and 5, same y, overlap 50, union 150, IoU 1/3.
  const double overlapWidth =
      std::min<double>(a.x + a.width, b.x + b.width) - std::max<double>(a.x, b.x);
  const double overlapHeight =
      std::min<double>(a.y + a.height, b.y + b.height) - std::max<double>(a.y, b.y);
  const double intersection =
      overlapWidth > 0 && overlapHeight > 0 ? overlapWidth * overlapHeight : 0.0;
  return intersection / (static_cast<double>(b.width) * b.height +
                         static_cast<double>(a.width) * a.height - intersection);
}

std::size_t anchorsPerCell(const KOVA_TENSOR_SHAPE& output, std::size_t classCount) {
  // Integer division: depth 255 with 80 classes gives 3 anchors; a depth smaller than classes + 5
  // gives 0, and such an output yields no boxes.
  return output.depth / (classCount + 5);
}

}  // namespace

std::size_t anchorPairIndex(std::uint32_t networkType, std::size_t output, std::size_t outputCount,
                            std::size_t anchorsPerCell, std::size_t anchor) {
  // Any type other than yolo3 and yolo5, yolo2 included, uses group 0. Example with two outputs of
  // 3 anchors: yolo3 output 0 reads pairs 3 to 5 and output 1 pairs 0 to 2; yolo5 output 1 reads
  // pairs 3 to 5.
  std::size_t group = 0;
  if (networkType == NEURAL_NETWORK_YOLO3) group = outputCount - 1 - output;
  if (networkType == NEURAL_NETWORK_YOLO5) group = output;
  return group * anchorsPerCell + anchor;
}

void checkYoloAnchors(const NnDescription& description, const NnShapes& shapes) {
  // Only types whose value lies from NEURAL_NETWORK_YOLO2 to NEURAL_NETWORK_YOLO5 are checked;
  // others return without looking at the anchors.
  if (description.neural_network < NEURAL_NETWORK_YOLO2 ||
      description.neural_network > NEURAL_NETWORK_YOLO5)
    return;
  std::size_t pairsNeeded = 0;
  for (std::size_t k = 0; k < shapes.outputs.size(); ++k) {
    const std::size_t anchors = anchorsPerCell(shapes.outputs[k], description.labels.size());
    // Outputs with no anchors are skipped, since anchors - 1 would wrap around. The highest pair
    // index plus one over all outputs is the number of pairs needed.
    if (anchors > 0)
      pairsNeeded =
          std::max(pairsNeeded, anchorPairIndex(description.neural_network, k,
                                                shapes.outputs.size(), anchors, anchors - 1) +
                                    1);
  }
  // Two numbers per pair; surplus numbers are allowed.
  if (description.yolo_anchors.size() < 2 * pairsNeeded)
    throw std::runtime_error("Not enough anchors in \"output/yolo_anchors\"");
}

std::vector<DetectionBox> decodeYolo(const NnOutputs& outputs, const NnDescription& description,
                                     const NnShapes& shapes, QSize picture) {
  const std::size_t classCount = description.labels.size();
  // Outputs missing from either list are ignored.
  const std::size_t outputCount = std::min(outputs.size(), shapes.outputs.size());
  // Without labels there is no best class, and without an input shape the yolo3 edges cannot be
  // scaled.
  if (classCount == 0 || shapes.inputs.empty()) return {};
  const KOVA_TENSOR_SHAPE& input = shapes.inputs[0];
  // An odd trailing anchor number is ignored.
  const std::size_t anchorPairs = description.yolo_anchors.size() / 2;
  const std::size_t valuesPerAnchor = classCount + 5;

  std::vector<DetectionBox> boxes;
  for (std::size_t k = 0; k < outputCount; ++k) {
    const KOVA_TENSOR_SHAPE& grid = shapes.outputs[k];
    const std::vector<float>& values = outputs[k];
    // A buffer too short for its grid is skipped rather than read past; the product is taken in 64
    // bits.
    if (values.size() < std::uint64_t{grid.width} * grid.height * grid.depth) continue;
    const std::size_t anchors = anchorsPerCell(grid, classCount);
    for (std::size_t y = 0; y < grid.height; ++y)
      for (std::size_t x = 0; x < grid.width; ++x)
        for (std::size_t a = 0; a < anchors; ++a) {
          const std::size_t pair =
              anchorPairIndex(description.neural_network, k, outputCount, anchors, a);
          // Anchors whose pair is not listed give nothing, so decoding also runs on descriptions
          // checkYoloAnchors would refuse.
          if (pair >= anchorPairs) continue;
          // Each pixel holds depth values; anchor a's block starts at a * (classes + 5), with four
          // box values, objectness at t[4] and class scores from t[5]. Example with 2 classes:
          // anchor 1 starts at offset 7.
          const float* t = &values[(y * grid.width + x) * grid.depth + a * valuesPerAnchor];
          const float objectness = 1.0f / (std::exp(-t[4]) + 1.0f);
          const std::vector<double> probabilities =
              classProbabilities(description.neural_network, t + 5, classCount);
          const auto best = std::max_element(probabilities.begin(), probabilities.end());
          const double score = objectness * *best;
          // Negated so that a NaN score is dropped; a score equal to the threshold is dropped too.
          if (!(score > description.yolo_confidence_threshold)) continue;
          // The colour stays invalid until colourBoxes runs.
          DetectionBox box{0, 0, 0, 0, score, static_cast<int>(best - probabilities.begin()), {}};
          const Edges edges =
              boxEdges(description.neural_network, t, x, y, k, grid, input,
                       description.yolo_anchors[2 * pair], description.yolo_anchors[2 * pair + 1]);
          if (clampToPicture(edges, picture, box)) boxes.push_back(box);
        }
  }
  // stable_sort keeps scan order among equal scores, so which of two equal boxes survives
  // suppression does not vary between runs.
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const DetectionBox& a, const DetectionBox& b) { return a.score > b.score; });
  return suppressOverlaps(std::move(boxes), description.yolo_iou_threshold);
}

std::vector<DetectionBox> suppressOverlaps(std::vector<DetectionBox> sorted, double iouThreshold) {
  std::vector<DetectionBox> kept;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Removed boxes are neither kept nor used to suppress others; an input box already marked -1
    // is dropped as well.
    if (sorted[i].class_index == -1) continue;
    kept.push_back(sorted[i]);
    // Only later boxes are compared, each against every kept box, whatever its class. Example with
    // threshold 0.45: scores 0.9, 0.8, 0.7 where the first two overlap at IoU 0.5 keep the first
    // and the third, unless the third also overlaps the first.
    for (std::size_t j = i + 1; j < sorted.size(); ++j)
      if (intersectionOverUnion(sorted[i], sorted[j]) > iouThreshold) sorted[j].class_index = -1;
  }
  return kept;
}

void colourBoxes(std::vector<DetectionBox>& boxes) {
  static const QColor kPalette[] = {Qt::yellow, Qt::green, Qt::red};
  std::map<int, QColor> classColours;
  for (DetectionBox& box : boxes) {
    auto found = classColours.find(box.class_index);
    if (found == classColours.end())
      found = classColours.emplace(box.class_index, kPalette[classColours.size() % 3]).first;
    box.colour = found->second;
  }
}

}  // namespace kova::gui
