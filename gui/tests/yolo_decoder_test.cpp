// Decoding YOLO output grids into boxes: anchor groups, the three box
// formulas, thresholds, clamping, suppression and class colours.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "yolo_decoder.h"
#include "yolo_outputs.h"

namespace kova::gui::testing {
namespace {

// Every description gets the same label for each class and thresholds of 0.5; tests change
// whatever they probe afterwards.
NnDescription yolo(std::uint32_t type, std::size_t classCount, std::vector<double> anchors) {
  NnDescription description{};
  description.neural_network = type;
  description.labels = std::vector<std::string>(classCount, "thing");
  description.yolo_anchors = std::move(anchors);
  description.yolo_confidence_threshold = 0.5;
  description.yolo_iou_threshold = 0.5;
  return description;
}

// Only the geometry is kept, so expectations ignore score, class and colour.
struct Box {
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};

std::vector<Box> geometry(const std::vector<DetectionBox>& boxes) {
  std::vector<Box> result;
  for (const DetectionBox& box : boxes) result.push_back({box.x, box.y, box.width, box.height});
  return result;
}

void PrintTo(const Box& box, std::ostream* out) {
  *out << "(" << box.x << ", " << box.y << ", " << box.width << ", " << box.height << ")";
}

TEST(DecodeYolo, Yolo3GivesTheLastAnchorPairsToTheFirstOutput) {
  // Two outputs, three anchors of one class each; pair i is 10 + 4i square.
  std::vector<double> anchors;
  // Pairs 0 to 5 are 10, 14, 18, 22, 26 and 30 wide. The test expects the coarse 13 x 13 output to
  // use pairs 3 to 5 and the fine 26 x 26 output to use pairs 0 to 2.
  for (int i = 0; i < 6; ++i) anchors.insert(anchors.end(), {10.0 + 4 * i, 10.0 + 4 * i});
  const NnDescription description = yolo(NEURAL_NETWORK_YOLO3, 1, anchors);
  const NnShapes shapes{{{416, 416, 3}}, {{13, 13, 18}, {26, 26, 18}}};
  YoloGrid coarse(shapes.outputs[0], 1), fine(shapes.outputs[1], 1);
  for (std::size_t a = 0; a < 3; ++a) {
    // Strides are 416 / 13 = 32 and 416 / 26 = 16, and default values put a centre half a cell in.
    // Coarse cell 4 gives 4.5 x 32 = 144, and fine cell 20 gives 20.5 x 16 = 328.
    coarse.set(1 + 3 * a, 1, a, AnchorValues());  // centres 48, 144, 240
    fine.set(18 + 2 * a, 2, a, AnchorValues());   // centres 296, 328, 360
  }
  const std::vector<DetectionBox> boxes =
      decodeYolo({coarse.values(), fine.values()}, description, shapes, QSize(416, 416));
  ASSERT_EQ(boxes.size(), 6u);
  const struct {
    double centre, width;
  } expected[] = {{48, 22}, {144, 26}, {240, 30}, {296, 10}, {328, 14}, {360, 18}};
  // Boxes are matched by centre within a pixel, so their order is left open; each expected box
  // must match exactly once.
  for (const auto& e : expected) {
    int found = 0;
    for (const DetectionBox& box : boxes)
      if (std::fabs(box.x + box.width / 2.0 - e.centre) <= 1) {
        ++found;
        EXPECT_NEAR(box.width, e.width, 1) << "box at " << e.centre;
        EXPECT_NEAR(box.height, e.width, 1) << "box at " << e.centre;
      }
    EXPECT_EQ(found, 1) << "box at " << e.centre;
  }
}

TEST(DecodeYolo, Yolo5StridesDoubleWithEachOutput) {
  // Output 2 has stride 32 and anchor group 2: pair 2 is (0.5, 0.75).
  const NnDescription description = yolo(NEURAL_NETWORK_YOLO5, 1, {1, 1, 1, 1, 0.5, 0.75});
  // Depth 6 is one anchor: 4 box values, objectness and one class. So each output has one anchor
  // and output k uses pair k, with strides 416 / 52 = 8, then 16 and 32.
  const NnShapes shapes{{{416, 416, 3}}, {{52, 52, 6}, {26, 26, 6}, {13, 13, 6}}};
  YoloGrid small(shapes.outputs[0], 1), middle(shapes.outputs[1], 1), large(shapes.outputs[2], 1);
  large.set(0, 0, 0, AnchorValues());
  // Cell (0, 0) of the stride-32 output, half a cell in, gives centre 16. Pair (0.5, 0.75) times
  // 32 gives 16 x 24, so the corner is (16 − 8, 16 − 12) = (8, 4).
  const std::vector<DetectionBox> boxes = decodeYolo(
      {small.values(), middle.values(), large.values()}, description, shapes, QSize(416, 416));
  // Centre (16, 16), 16 x 24 pixels.
  EXPECT_EQ(geometry(boxes), (std::vector<Box>{{8, 4, 16, 24}}));
}

TEST(DecodeYolo, Yolo2CellsAre32PixelsAndClassesTakeASoftmax) {
  const NnDescription description = yolo(NEURAL_NETWORK_YOLO2, 2, {1, 1});
  // Depth 7 is one anchor's 5 values plus two class scores. Anchor (1, 1) counts in 32-pixel
  // cells, so cell (3, 4) gives centre (3.5 x 32, 4.5 x 32).
  const NnShapes shapes{{{416, 416, 3}}, {{13, 13, 7}}};
  YoloGrid grid(shapes.outputs[0], 2);
  grid.set(3, 4, 0, AnchorValues().classScores({0.0f, 3.0f}));
  const std::vector<DetectionBox> boxes =
      decodeYolo({grid.values()}, description, shapes, QSize(416, 416));
  // Centre (112, 144), one cell wide and high.
  EXPECT_EQ(geometry(boxes), (std::vector<Box>{{96, 128, 32, 32}}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].class_index, 1);
  // The score is objectness times class probability: the sigmoid of 10, taken in float, times
  // softmax(0, 3) for class 1, which is 1 / (1 + e^-3) ≈ 0.953.
  const double objectness = 1.0f / (std::exp(-10.0f) + 1.0f);
  EXPECT_DOUBLE_EQ(boxes[0].score, objectness / (1 + std::exp(-3.0)));
}

TEST(DecodeYolo, AScoreEqualToTheThresholdIsDropped) {
  // Objectness 0.5 (to = 0) and a single class of probability 1: score 0.5.
  NnDescription description = yolo(NEURAL_NETWORK_YOLO2, 1, {1, 1});
  const NnShapes shapes{{{416, 416, 3}}, {{13, 13, 6}}};
  YoloGrid grid(shapes.outputs[0], 1);
  grid.set(5, 5, 0, AnchorValues().objectness(0.0f));
  // A score of exactly 0.5 against threshold 0.5 gives no box: a score must exceed the threshold.
  EXPECT_TRUE(decodeYolo({grid.values()}, description, shapes, QSize(416, 416)).empty());
  description.yolo_confidence_threshold = 0.4999;
  const std::vector<DetectionBox> boxes =
      decodeYolo({grid.values()}, description, shapes, QSize(416, 416));
  ASSERT_EQ(boxes.size(), 1u);
  // Exact equality holds because sigmoid(0) and a one-class probability of 1 are exact in floating
  // point.
  EXPECT_EQ(boxes[0].score, 0.5);
}

TEST(DecodeYolo, BoxesAreCutToThePictureOrLeftOut) {
  NnDescription description = yolo(NEURAL_NETWORK_YOLO2, 1, {1, 1});
  description.yolo_iou_threshold = 1.0;  // keep every box
  const NnShapes shapes{{{416, 416, 3}}, {{13, 13, 6}}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  YoloGrid grid(shapes.outputs[0], 1);
  const float four = std::log(4.0f);
  grid.set(0, 0, 0, AnchorValues().sizes(four, four).objectness(5))  // (-48, -48)..(80, 80)
      .set(1, 1, 0, AnchorValues().sizes(1000, 0).objectness(4))     // exp overflows: widest
      .set(12, 12, 0, AnchorValues().objectness(6))  // wholly right of a 100 x 80 picture
      .set(2, 2, 0, AnchorValues().offsets(nan, 0).objectness(7))  // NaN edges
      .set(3, 3, 0, AnchorValues().objectness(nan));               // NaN score
  // Edges are clamped to the last pixel, 99 across and 79 down. The first box (-48, -48)..(80, 80)
  // becomes (0, 0)..(80, 79); the overflowing width spans 0..99 while its height stays one cell
  // from y 32. The box centred at (400, 400) and both NaN boxes are left out.
  EXPECT_EQ(geometry(decodeYolo({grid.values()}, description, shapes, QSize(100, 80))),
            (std::vector<Box>{{0, 0, 80, 79}, {0, 32, 99, 32}}));
  // An empty picture size leaves no pixel to keep any box in.
  EXPECT_TRUE(decodeYolo({grid.values()}, description, shapes, QSize()).empty());
}

TEST(DecodeYolo, AnchorsMissingFromTheDescriptionGiveNoBoxes) {
  // Two anchors per cell but only one pair listed.
  const NnDescription description = yolo(NEURAL_NETWORK_YOLO2, 1, {1, 1});
  const NnShapes shapes{{{416, 416, 3}}, {{13, 13, 12}}};
  YoloGrid grid(shapes.outputs[0], 1);
  // A box on anchor 1 has no pair to size it and is skipped, while decoding goes on: anchor 0's
  // box at (6, 6) still comes out.
  grid.set(3, 3, 1, AnchorValues());
  EXPECT_TRUE(decodeYolo({grid.values()}, description, shapes, QSize(416, 416)).empty());
  grid.set(6, 6, 0, AnchorValues());
  EXPECT_EQ(decodeYolo({grid.values()}, description, shapes, QSize(416, 416)).size(), 1u);
  // checkYoloAnchors, by contrast, rejects the same description outright.
  EXPECT_THROW(checkYoloAnchors(description, shapes), std::runtime_error);
  // An output buffer shorter than its shape is not read.
  EXPECT_TRUE(decodeYolo({std::vector<float>(10)}, description, shapes, QSize(416, 416)).empty());
}

TEST(CheckYoloAnchors, EveryAnchorTheOutputsUseMustBeListed) {
  struct Case {
    std::uint32_t type;
    std::vector<KOVA_TENSOR_SHAPE> outputs;
    std::size_t anchorValues;
    bool enough;
  };
  // One class: 6 values per anchor.
  for (const Case& c : std::vector<Case>{
           {NEURAL_NETWORK_YOLO3, {{13, 13, 18}, {26, 26, 18}}, 12, true},
           {NEURAL_NETWORK_YOLO3, {{13, 13, 18}, {26, 26, 18}}, 11, false},
           {NEURAL_NETWORK_YOLO5, {{52, 52, 18}, {26, 26, 18}, {13, 13, 18}}, 18, true},
           {NEURAL_NETWORK_YOLO5, {{52, 52, 18}, {26, 26, 18}, {13, 13, 18}}, 16, false},
           {NEURAL_NETWORK_YOLO2, {{13, 13, 30}}, 10, true},
           {NEURAL_NETWORK_YOLO2, {{13, 13, 30}}, 8, false},
           {NEURAL_NETWORK_YOLO2, {{13, 13, 5}}, 0, true},  // no whole anchor per cell
           {NEURAL_NETWORK_CLASSIFIER, {{13, 13, 30}}, 0, true},
           {NEURAL_NETWORK_UNET, {{13, 13, 30}}, 0, true},
       }) {
    // YOLO3 needs 2 outputs x 3 anchors x 2 = 12 values and YOLO5 needs 3 x 3 x 2 = 18. YOLO2's
    // depth 30 holds 5 anchors, so 10. Depth 5 is short of one anchor and needs none, and the
    // classifier and UNet types need none.
    NnDescription description = yolo(c.type, 1, std::vector<double>(c.anchorValues, 1.0));
    const NnShapes shapes{{{416, 416, 3}}, c.outputs};
    std::string message;
    try {
      checkYoloAnchors(description, shapes);
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.enough ? "" : "Not enough anchors in \"output/yolo_anchors\"")
        << c.type << " with " << c.anchorValues;
  }
}

DetectionBox box(int x, int y, int width, int height, double score, int classIndex) {
  return {x, y, width, height, score, classIndex, {}};
}

// In the third case the second box shares 5 x 10 = 50 of 150 with the first, about 0.33, above
// 0.3, so it is removed. For zero-area boxes the IoU is not above 0, so both survive.
TEST(SuppressOverlaps, RemovesBoxesOverlappingAKeptOneAboveTheThreshold) {
  // IoU 60 / 100 = 0.6 over 0.5: the lower one goes, whatever its class.
  EXPECT_EQ(geometry(suppressOverlaps({box(0, 0, 10, 10, 0.9, 0), box(0, 0, 10, 6, 0.8, 1)}, 0.5)),
            (std::vector<Box>{{0, 0, 10, 10}}));
  // IoU exactly 0.5 keeps both.
  EXPECT_EQ(geometry(suppressOverlaps({box(0, 0, 10, 10, 0.9, 0), box(0, 0, 10, 5, 0.8, 1)}, 0.5)),
            (std::vector<Box>{{0, 0, 10, 10}, {0, 0, 10, 5}}));
  // A removed box removes nothing: the third overlaps only the second.
  EXPECT_EQ(
      geometry(suppressOverlaps(
          {box(0, 0, 10, 10, 0.9, 0), box(5, 0, 10, 10, 0.8, 0), box(12, 0, 10, 10, 0.7, 0)}, 0.3)),
      (std::vector<Box>{{0, 0, 10, 10}, {12, 0, 10, 10}}));
  // Empty boxes overlap nothing.
  EXPECT_EQ(suppressOverlaps({box(3, 3, 0, 0, 0.9, 0), box(3, 3, 0, 0, 0.8, 0)}, 0.0).size(), 2u);
}

TEST(ColourBoxes, ClassesTakeThePaletteInTheOrderTheyAppear) {
  std::vector<DetectionBox> boxes;
  for (const int classIndex : {5, 2, 5, 9, 7}) boxes.push_back(box(0, 0, 1, 1, 0.9, classIndex));
  colourBoxes(boxes);
  // Classes first appear in the order 5, 2, 9, 7. Classes 5, 2 and 9 are expected to take yellow,
  // green and red, the fourth class, 7, yellow again, and a repeated class keeps its colour.
  const QColor expected[] = {Qt::yellow, Qt::green, Qt::yellow, Qt::red, Qt::yellow};
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].colour, expected[i]) << i;
}

}  // namespace
}  // namespace kova::gui::testing
