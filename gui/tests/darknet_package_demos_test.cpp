// The window on its copies of the darknet package's networks, whose weights
// the build writes at random from seed 1: each opens on the simulator and
// Run shows a result; the Go network's most probable point is the one
// libdarknet's own forward pass gives for the same board and weights.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "darknet_reference.h"
#include "main_window_fixture.h"

namespace kova::gui {
namespace {

using testing::kDemo;
using testing::MainWindow;

class PackageDetector : public MainWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(PackageDetector, OpensAndRunsOnAPhotograph) {
  openDescription(QString(GetParam()) + ".xml");
  openPictures({"dog.jpg"});
  trigger("runAction");
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  const QPixmap shown = window.findChild<QLabel*>("imageLabel")->pixmap(Qt::ReturnByValue);
  EXPECT_EQ(shown.size(), QSize(416, 416));
  screenshot(GetParam());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, PackageDetector,
                         ::testing::Values("yolov3-tiny-random", "yolov2-tiny-random"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(MainWindow, GoPointIsTheOneLibDarkNetGives) {
  openDescription("go-random.xml");
  openPictures({"go_position.png"});
  trigger("runAction");
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  screenshot("go-random");

  // The board, one intensity per point, from its blocks of 10 pixels.
  const QImage picture(kDemo + "/go_position.png");
  constexpr int side = 19;
  std::vector<float> board(side * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      board[y * side + x] = qGray(picture.pixel(x * 10, y * 10)) / 255.0f;
  ::kova::testing::DarkNetReference reference(
      ::kova::testing::ReadTextFile((kDemo + "/go-random.cfg").toStdString()), 1);
  const std::vector<std::vector<float>> outputs = reference.Run(board);
  // The last convolution scores the points; the window takes their softmax.
  std::size_t last = 0;
  for (std::size_t i = 0; i < reference.layers().size(); ++i)
    if (reference.layers()[i].kind == "convolutional") last = i;
  const std::vector<float>& scores = outputs[last];
  ASSERT_EQ(scores.size(), std::size_t{side * side});
  const std::size_t best = std::max_element(scores.begin(), scores.end()) - scores.begin();
  double sum = 0;
  for (const float score : scores) sum += std::exp(double{score} - scores[best]);

  const std::string columns = "ABCDEFGHJKLMNOPQRST";
  const QString point =
      QString("%1%2").arg(columns[best % side]).arg(side - static_cast<int>(best / side));
  EXPECT_EQ(topLabel().first, point);
  EXPECT_NEAR(topLabel().second.toDouble(), 1 / sum, 1e-3);
}

}  // namespace
}  // namespace kova::gui
