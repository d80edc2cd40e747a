/*
 * Renders YOLO detections over the window's picture. show decodes the outputs into boxes for the
 * picture's size, colours them, draws each outline with its label tab on a copy, and puts that
 * copy into the window's image label. The picture itself stays unchanged, so each frame draws on a
 * clean one.
 */
#include "detection_results.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace kova::gui {
namespace {

void drawLabel(QPainter& painter, const DetectionBox& box, const QString& text) {
  const QFontMetrics metrics(painter.font());
  const int textHeight = metrics.height();
  const int textWidth = metrics.horizontalAdvance(text);
  // Above the box, unless that leaves the picture: then inside it. A tab
  // that would run past the right edge moves left, outline included.
  const int top = box.y - (textHeight + 2) < 0 ? box.y : box.y - (textHeight + 2);
  // On a 640-wide picture, a 100-pixel label for a box at x 600 starts at 537; the outer max keeps
  // it at 0 when the label is wider than the picture.
  const int left = std::max(0, std::min(box.x, painter.device()->width() - (textWidth + 3)));
  const QRect tab(left, top, textWidth + 2, textHeight + 2);
  painter.fillRect(tab, box.colour);
  painter.drawRect(tab);
  painter.setPen(Qt::black);
  painter.drawText(tab, Qt::AlignLeft, text);
}

}  // namespace

QFont detectionLabelFont() {
  QFont font("Times New");
  font.setPointSize(12);
  // Replaces the point size with the pixel height it measured, so the text size is given in pixels
  // when painted into the image.
  font.setPixelSize(QFontMetrics(font).height());
  return font;
}

DetectionResults::DetectionResults(const NnDescription& description, const NnShapes& shapes,
                                   QImage& image, QLabel& imageLabel)
    : description(description), shapes(shapes), image(image), imageLabel(imageLabel) {}

void DetectionResults::show(const NnOutputs& outputs) {
  std::vector<DetectionBox> boxes = decodeYolo(outputs, description, shapes, image.size());
  colourBoxes(boxes);
  imageLabel.setPixmap(QPixmap::fromImage(drawDetections(image, boxes, description.labels)));
}

QImage drawDetections(const QImage& picture, const std::vector<DetectionBox>& boxes,
                      const std::vector<std::string>& labels) {
  QImage copy = picture.copy();
  // With no boxes the copy is returned unpainted.
  if (boxes.empty()) return copy;
  QPainter painter(&copy);
  painter.setFont(detectionLabelFont());
  for (const DetectionBox& box : boxes) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(box.colour);
    painter.drawRect(box.x, box.y, box.width, box.height);
    // at throws when a box's class index lies past the labels.
    const std::string& label = labels.at(static_cast<std::size_t>(box.class_index));
    drawLabel(painter, box,
              QString::fromStdString(label) + ": " + QString::number(box.score, 'f', 2));
  }
  return copy;
}

}  // namespace kova::gui
