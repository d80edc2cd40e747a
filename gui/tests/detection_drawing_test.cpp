// The detection view draws onto a copy of the picture and shows it in the
// window's label: checked on the pixels of that label's pixmap.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <memory>

#include "detection_results.h"
#include "nn_results.h"
#include "qt_application.h"
#include "yolo_outputs.h"

namespace kova::gui::testing {
namespace {

const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kYellow = QColor(Qt::yellow).rgb();

class DetectionDrawing : public ::testing::Test {
 protected:
  DetectionDrawing() {
    description.neural_network = NEURAL_NETWORK_YOLO2;
    description.labels = {"person"};
    description.yolo_anchors = {8, 3};  // 256 x 96 pixels
    description.yolo_confidence_threshold = 0.5;
    description.yolo_iou_threshold = 0.5;
    image = QImage(416, 416, QImage::Format_RGB32);
    image.fill(kGrey);
  }

  QImage shown() const { return imageLabel.pixmap(Qt::ReturnByValue).toImage(); }

  // Share of the pixels of a rectangle that have the colour.
  static double share(const QImage& picture, const QRect& area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) count += picture.pixel(x, y) == colour;
    return static_cast<double>(count) / (area.width() * area.height());
  }

  QApplication& app = application();  // before any widget
  NnDescription description{};
  NnShapes shapes{{{416, 416, 3}}, {{13, 13, 6}}};
  QImage image;
  QLabel imageLabel;
};

TEST_F(DetectionDrawing, BoxesAndLabelsAreDrawnInTheClassColour) {
  YoloGrid grid(shapes.outputs[0], 1);
  grid.set(6, 6, 0, AnchorValues().objectness(5));  // (80, 160), 256 x 96
  grid.set(6, 0, 0, AnchorValues().objectness(4));  // at the top edge: (80, 0), 256 x 64
  std::unique_ptr<NnResults> view;
  createResultsView(view, description, shapes, image, imageLabel);
  view->show({grid.values()});
  const QImage picture = shown();
  ASSERT_EQ(picture.size(), QSize(416, 416));

  const QFontMetrics metrics(detectionLabelFont());
  const int textHeight = metrics.height();
  const int textWidth = metrics.horizontalAdvance("person: 0.99");
  ASSERT_LT(textWidth + 4, 256) << "the label must leave part of the top edge free";

  // Edges of the lower box at x, x + width, y, y + height, away from the label.
  for (const QPoint edge : {QPoint(80, 208), QPoint(336, 208), QPoint(208, 256), QPoint(330, 160)})
    EXPECT_EQ(picture.pixel(edge), kYellow) << edge.x() << ", " << edge.y();
  for (const QPoint outside :
       {QPoint(79, 208), QPoint(337, 208), QPoint(208, 257), QPoint(208, 208)})
    EXPECT_EQ(picture.pixel(outside), kGrey) << outside.x() << ", " << outside.y();
  // Its label sits on a yellow tab above it, with black text.
  const QRect above(81, 160 - textHeight - 1, textWidth, textHeight);
  EXPECT_GT(share(picture, above, kYellow), 0.5);
  EXPECT_GT(share(picture, above, qRgb(0, 0, 0)), 0.0);
  EXPECT_EQ(picture.pixel(80 + textWidth + 6, 160 - textHeight / 2), kGrey);

  // The label of the box at the top edge is inside the box.
  const QRect inside(81, 1, textWidth, textHeight);
  EXPECT_GT(share(picture, inside, kYellow), 0.5);
  EXPECT_EQ(picture.pixel(80, 40), kYellow);
  EXPECT_EQ(picture.pixel(300, 40), kGrey);

  // The window's picture itself stays unmarked.
  EXPECT_EQ(share(image, image.rect(), kGrey), 1.0);
}

// A tab that would run past the picture's right edge moves left, so its
// whole label stays readable.
TEST_F(DetectionDrawing, LabelTabsStayInsideThePicture) {
  const int width = image.width();
  const std::vector<DetectionBox> boxes = {{width - 10, 200, 9, 50, 0.99, 0, QColor(Qt::yellow)}};
  const QImage picture = drawDetections(image, boxes, description.labels);
  const QFontMetrics metrics(detectionLabelFont());
  const int textHeight = metrics.height();
  const int textWidth = metrics.horizontalAdvance("person: 0.99");
  const QRect tab(width - textWidth - 2, 200 - textHeight - 1, textWidth, textHeight);
  EXPECT_GT(share(picture, tab, kYellow), 0.5);
  EXPECT_GT(share(picture, tab, qRgb(0, 0, 0)), 0.0);
  EXPECT_EQ(picture.pixel(width - 1, 200 - textHeight / 2), kYellow);
}

TEST_F(DetectionDrawing, NoBoxShowsTheUnmarkedPicture) {
  std::unique_ptr<NnResults> view;
  createResultsView(view, description, shapes, image, imageLabel);
  view->show({YoloGrid(shapes.outputs[0], 1).values()});
  EXPECT_EQ(shown(), image);
}

}  // namespace
}  // namespace kova::gui::testing
