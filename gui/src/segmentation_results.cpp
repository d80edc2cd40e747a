/*
 * Paints a segmentation map from the first output tensor over the window's picture and shows the
 * result in the label. The picture and the label are held by reference, so show changes the
 * caller's image in place.
 */
#include "segmentation_results.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>

#include <algorithm>

#include "softmax.h"

namespace kova::gui {
namespace {

std::vector<QRgb> randomClassColours(std::size_t count) {
  // Seeded from the clock, so the colours differ between calls.
  QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
  std::vector<QRgb> colours;
  for (std::size_t i = 0; i < count; ++i) {
    const int blue = random.generate() & 255;
    const int green = random.generate() & 255;
    const int red = random.generate() & 255;
    colours.push_back(qRgb(red, green, blue));
  }
  return colours;
}

}  // namespace

SegmentationResults::SegmentationResults(const NnShapes& shapes, QImage& image, QLabel& imageLabel)
    : shapes(shapes), image(image), imageLabel(imageLabel) {}

void SegmentationResults::show(const NnOutputs& outputs) {
  if (!outputs.empty() && !shapes.outputs.empty() && shapes.outputs[0].depth > 0) {
    const KOVA_TENSOR_SHAPE& shape = shapes.outputs[0];
    const std::size_t depth = shape.depth;
    const std::vector<float>& values = outputs[0];
    // A single map marks one class; otherwise class 0 is the background.
    const std::vector<QRgb> colours = randomClassColours(depth == 1 ? 1 : depth - 1);
    // Only pixels that both the output and the picture have.
    const int width = std::min<std::int64_t>(shape.width, image.width());
    const int height = std::min<std::int64_t>(shape.height, image.height());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Output values are interleaved: each pixel's depth class scores sit together, row by row
        // across the output's width.
        const std::size_t first = (static_cast<std::size_t>(y) * shape.width + x) * depth;
        // Pixels whose scores would run past the end of the output are skipped.
        if (first + depth > values.size()) continue;
        if (depth == 1) {
          if (values[first] >= 0.5f) image.setPixel(x, y, colours[0]);
          continue;
        }
        // At most one class can pass 0.5, since the probabilities sum to about 1; a pixel where
        // none does keeps the picture's colour.
        const std::vector<float> probabilities = softmax(&values[first], depth);
        for (std::size_t k = 1; k < depth; ++k)
          if (probabilities[k] > 0.5f) image.setPixel(x, y, colours[k - 1]);
      }
  }
  // The label is refreshed even when there was no output to paint.
  imageLabel.setPixmap(QPixmap::fromImage(image));
}

}  // namespace kova::gui
