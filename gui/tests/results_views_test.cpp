// The classification and segmentation views and the choice of view.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "classification_results.h"
#include "detection_results.h"
#include "nn_results.h"
#include "qt_application.h"
#include "segmentation_results.h"

namespace kova::gui::testing {
namespace {

// Each test gets a fresh fixture: an empty description, no output shapes, a null image and a label
// with no picture. Tests fill in only what the view under test reads.
class ResultsViews : public ::testing::Test {
 protected:
  // Sets the network type and asks createResultsView to fill an empty pointer. The tests below
  // change shapes.outputs and image after the view exists, and expect its next show to use the new
  // values.
  std::unique_ptr<NnResults> view(std::uint32_t type) {
    description.neural_network = type;
    std::unique_ptr<NnResults> made;
    createResultsView(made, description, shapes, image, imageLabel);
    return made;
  }

  // Every pixel is qRgb(128, 128, 128), the colour that paintedPixels treats as untouched.
  QImage grey(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    return picture;
  }

  // Pixels of the picture that the label shows and that differ from grey.
  std::vector<QPoint> paintedPixels() const {
    // The label's pixmap is copied back to an image and scanned row by row, so points come out
    // ordered by y, then x, the order the tests' expected vectors use.
    const QImage shown = imageLabel.pixmap(Qt::ReturnByValue).toImage();
    std::vector<QPoint> painted;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != qRgb(128, 128, 128)) painted.emplace_back(x, y);
    return painted;
  }

  QApplication& app = application();  // before any widget
  NnDescription description{};
  NnShapes shapes;
  QImage image;
  QLabel imageLabel;
};

// Softmax of (1, 2, 3): e^3 / (e + e^2 + e^3) = 20.09 / 30.19 ≈ 0.665, then 0.245 and 0.090, so
// rows run from the largest probability down.
TEST_F(ResultsViews, ClassifierRanksLabelsBySoftmax) {
  description.labels = {"one", "two", "three"};
  shapes.outputs = {{3, 1, 1}};
  std::unique_ptr<NnResults> results = view(NEURAL_NETWORK_CLASSIFIER);
  auto& classification = dynamic_cast<ClassificationResults&>(*results);
  EXPECT_EQ(classification.windowTitle(), "Classification Results");
  EXPECT_EQ(classification.size(), QSize(224, 325));
  EXPECT_FALSE(classification.isVisible());

  results->show({{1.0f, 2.0f, 3.0f}});
  const QTableWidget& table = classification.table();
  EXPECT_TRUE(classification.isVisible());
  EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "Label");
  EXPECT_EQ(table.horizontalHeaderItem(1)->text(), "Probability");
  ASSERT_EQ(table.rowCount(), 3);
  const char* expected[3][2] = {{"three", "0.665241"}, {"two", "0.244728"}, {"one", "0.0900306"}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(table.item(row, 0)->text(), expected[row][0]);
    EXPECT_EQ(table.item(row, 1)->text(), expected[row][1]);
  }
}

TEST_F(ResultsViews, ClassifierShowsAtMostTenRows) {
  for (int i = 0; i < 1000; ++i) description.labels.push_back("label " + std::to_string(i));
  std::vector<float> values(1000);
  // Values are (i mod 97) / 10, largest (9.6) at i = 96 + 97k. k runs from 0 to 9 before i passes
  // 999, so exactly ten labels tie for the top and fill all ten rows.
  for (int i = 0; i < 1000; ++i) values[i] = static_cast<float>(i % 97) / 10.0f;
  std::unique_ptr<NnResults> results = view(NEURAL_NETWORK_CLASSIFIER);
  results->show({values});
  const QTableWidget& table = dynamic_cast<ClassificationResults&>(*results).table();
  ASSERT_EQ(table.rowCount(), 10);
  // Labels 96, 193, ..., 969 share the largest value; their order is open.
  for (int row = 0; row < 10; ++row)
    EXPECT_EQ(table.item(row, 0)->text().mid(6).toInt() % 97, 96) << row;
  // Fewer values than labels: only the pairs that exist.
  results->show({{0.0f, 1.0f}});
  // A second show on the same view replaces the rows: two values give two rows, though a thousand
  // labels remain.
  EXPECT_EQ(table.rowCount(), 2);
}

TEST_F(ResultsViews, UnetPaintsPixelsOfItsClasses) {
  image = grey(2, 1);
  // Two pixels with one channel each: 0.5 at (0, 0) is painted and 0.49 at (1, 0) is not.
  shapes.outputs = {{2, 1, 1}};
  std::unique_ptr<NnResults> results = view(NEURAL_NETWORK_UNET);
  results->show({{0.5f, 0.49f}});
  EXPECT_EQ(paintedPixels(), (std::vector<QPoint>{{0, 0}}));
  EXPECT_NE(image.pixel(0, 0), qRgb(128, 128, 128));  // painted into the picture itself

  // Two classes at (0, 0): probability exactly 0.5 is no class.
  image = grey(2, 1);
  shapes.outputs = {{2, 1, 2}};
  results->show({{0.0f, 0.0f, 0.0f, 1.0f}});
  EXPECT_EQ(paintedPixels(), (std::vector<QPoint>{{1, 0}}));

  // Three classes: background wins at (0, 0), class 2 at (1, 0), class 1 at (2, 0).
  image = grey(3, 1);
  shapes.outputs = {{3, 1, 3}};
  // Values are grouped per pixel, channel 0 first: (5, 0, 0) picks channel 0, the background; (0,
  // 1, 5) picks class 2; (0, 5, 1) picks class 1.
  results->show({{5, 0, 0, 0, 1, 5, 0, 5, 1}});
  EXPECT_EQ(paintedPixels(), (std::vector<QPoint>{{1, 0}, {2, 0}}));
  EXPECT_NE(image.pixel(1, 0), image.pixel(2, 0));  // (random colours; equal 1 in 2^24)

  // Depth 0 paints nothing; an output larger than the picture paints only
  // the picture's pixels, a short buffer only its whole pixels.
  image = grey(2, 2);
  shapes.outputs = {{2, 2, 0}};
  results->show({{}});
  EXPECT_TRUE(paintedPixels().empty());
  shapes.outputs = {{4, 4, 1}};
  // Three values on a 4-wide output cover (0, 0), (1, 0) and (2, 0). (2, 0) lies outside the 2 x 2
  // picture, so two pixels are painted.
  results->show({std::vector<float>(3, 1.0f)});
  EXPECT_EQ(paintedPixels(), (std::vector<QPoint>{{0, 0}, {1, 0}}));
}

TEST_F(ResultsViews, EachNetworkTypeGetsItsView) {
  EXPECT_NE(dynamic_cast<ClassificationResults*>(view(NEURAL_NETWORK_CLASSIFIER).get()), nullptr);
  for (const std::uint32_t type :
       {NEURAL_NETWORK_YOLO2, NEURAL_NETWORK_YOLO3, NEURAL_NETWORK_YOLO5})
    EXPECT_NE(dynamic_cast<DetectionResults*>(view(type).get()), nullptr) << type;
  EXPECT_NE(dynamic_cast<SegmentationResults*>(view(NEURAL_NETWORK_UNET).get()), nullptr);

  std::unique_ptr<NnResults> current = view(NEURAL_NETWORK_UNET);
  NnResults* const old = current.get();
  // Type 5 has no view. createResultsView throws, and the pointer passed in is expected to still
  // hold the earlier view.
  description.neural_network = 5;
  try {
    createResultsView(current, description, shapes, image, imageLabel);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unexpected neural network");
  }
  EXPECT_EQ(current.get(), old);
}

}  // namespace
}  // namespace kova::gui::testing
