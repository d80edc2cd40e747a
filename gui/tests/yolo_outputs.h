/*
 * Builds fake YOLO output tensors for tests. AnchorValues gathers one anchor's raw values through
 * chainable setters. YoloGrid writes them into a flat float buffer laid out row by row, with each
 * cell's depth innermost, and values() hands that buffer to the code under test.
 */
#pragma once

#include <cmath>
#include <vector>

#include "nn_shapes.h"

namespace kova::gui::testing {

// The values of one anchor: box offsets, objectness and class scores (class
// 0 sure by default, the others 0).
struct AnchorValues {
  // The objectness defaults to 10 and the offsets and sizes to 0, so an anchor set without changes
  // reads as a sure detection centred in its cell.
  float tx = 0, ty = 0, tw = 0, th = 0, to = 10;
  std::vector<float> classes = {10.0f};

  AnchorValues& offsets(float x, float y) {
    tx = x, ty = y;
    return *this;
  }
  AnchorValues& sizes(float w, float h) {
    tw = w, th = h;
    return *this;
  }
  AnchorValues& objectness(float value) {
    to = value;
    return *this;
  }
  AnchorValues& classScores(std::vector<float> scores) {
    classes = std::move(scores);
    return *this;
  }
};

// A YOLO output grid in which every anchor sees nothing, until set.
class YoloGrid {
 public:
  YoloGrid(KOVA_TENSOR_SHAPE shape, std::size_t classCount)
      : shape_(shape),
        perAnchor_(classCount + 5),
        values_(std::size_t{shape.width} * shape.height * shape.depth) {
    // Writes -30 into slot 4, the objectness, of every anchor, so no anchor reports anything until
    // set() overwrites it. The stride assumes depth is a whole number of anchors of perAnchor_
    // values.
    for (std::size_t i = 4; i < values_.size(); i += perAnchor_) values_[i] = -30.0f;
  }

  YoloGrid& set(std::size_t x, std::size_t y, std::size_t anchor,
                const AnchorValues& anchorValues) {
    // Each cell holds depth values and each anchor holds perAnchor_ of them. For example, with
    // width 13, classCount 3 (perAnchor_ 8) and depth 24, anchor 2 at x=1, y=0 starts at
    // (0*13+1)*24+2*8 = 40.
    float* t = &values_[(y * shape_.width + x) * shape_.depth + anchor * perAnchor_];
    t[0] = anchorValues.tx;
    t[1] = anchorValues.ty;
    t[2] = anchorValues.tw;
    t[3] = anchorValues.th;
    t[4] = anchorValues.to;
    // Classes beyond the given scores are written as 0, and given scores beyond classCount are
    // ignored.
    for (std::size_t c = 0; c < perAnchor_ - 5; ++c)
      t[5 + c] = c < anchorValues.classes.size() ? anchorValues.classes[c] : 0.0f;
    return *this;
  }

  const std::vector<float>& values() const { return values_; }

 private:
  KOVA_TENSOR_SHAPE shape_;
  std::size_t perAnchor_;
  std::vector<float> values_;
};

}  // namespace kova::gui::testing
