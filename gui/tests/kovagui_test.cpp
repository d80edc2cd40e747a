// The main window driven through its actions, with file choosers and message
// boxes answered by a script: the demonstration networks compiled and run on
// the host simulator.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "detection_results.h"
#include "kova.h"
#include "main_window_fixture.h"

namespace kova::gui {
namespace {

using testing::kDemo;
using testing::MainWindow;
using testing::topLevelNamed;

std::string DemoName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

TEST_F(MainWindow, StartsOnTheSimulatorWithOnlyOpeningActionsEnabled) {
  EXPECT_EQ(status(), "Board 0 (simulator), no description, no picture. 0.00 (0.00) fps.");
  EXPECT_TRUE(action("openBoardAction").isEnabled());
  EXPECT_TRUE(action("openDescriptionAction").isEnabled());
  EXPECT_TRUE(action("exitAction").isEnabled());
  EXPECT_TRUE(action("aboutAction").isEnabled());
  EXPECT_FALSE(action("openPictureAction").isEnabled());
  EXPECT_FALSE(action("runAction").isEnabled());
  EXPECT_FALSE(action("runAutoAction").isEnabled());
  EXPECT_EQ(frameRateText(0.04), "25.00");
  EXPECT_EQ(frameRateText(0.0), "0.00");
  EXPECT_EQ(frameRateText(1e-17), "0.00");
}

TEST_F(MainWindow, AboutNamesTheLibraryVersion) {
  trigger("aboutAction");
  std::uint32_t major = 0, minor = 0, patch = 0;
  KOVA_GetLibVersion(&major, &minor, &patch);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "KOVA GUI");
  EXPECT_EQ(dialogs.shown[0].text,
            QString("KOVA version: %1.%2.%3").arg(major).arg(minor).arg(patch));
}

// The colour classifier as an ONNX model and as a DarkNet configuration with
// its weights.
class ClassifierDemo : public MainWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClassifierDemo, RunsPicturesInTurnWithTheKnownAnswers) {
  const QString description = QString(GetParam()) + ".xml";
  openDescription(description);
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  EXPECT_EQ(dialogs.shown[0].title, "Open NN description File");
  EXPECT_EQ(dialogs.shown[0].text, "XML Files (*.xml)");
  EXPECT_TRUE(status().contains("description: " + kDemo + "/" + description + ", no picture."));
  EXPECT_TRUE(action("openPictureAction").isEnabled());
  EXPECT_FALSE(action("runAction").isEnabled());
  QWidget* view = topLevelNamed("ClassificationResults");
  ASSERT_NE(view, nullptr);

  // The same file again changes nothing: the view stays.
  openDescription(description);
  EXPECT_EQ(topLevelNamed("ClassificationResults"), view);

  openPictures({"red.png", "green.png", "blue.png"});
  EXPECT_EQ(dialogs.shown.back().title, "Open Picture");
  EXPECT_EQ(dialogs.shown.back().text, "Picture files (*.bmp *.gif *.jpeg *.jpg *.png)");
  EXPECT_TRUE(action("runAction").isEnabled());
  for (const char* colour : {"red", "green", "blue", "red"}) {
    trigger("runAction");
    EXPECT_EQ(topLabel().first, colour);
    // softmax(10, 0, 0) = 0.99991
    EXPECT_TRUE(topLabel().second.startsWith("0.9999")) << topLabel().second.toStdString();
    EXPECT_TRUE(status().contains(QString("picture: %1/%2.png. ").arg(kDemo, colour)));
  }
  screenshot(GetParam());
  EXPECT_TRUE(dialogs.warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ClassifierDemo,
                         ::testing::Values("colour_classifier", "darknet_colour_classifier"),
                         DemoName);

// Pixels of the shown picture: the segmenters paint each class one colour
// and leave the background as it was.
TEST_F(MainWindow, SegmentersPaintTheirClasses) {
  const QRgb black = qRgb(0, 0, 0), green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
  for (const char* description : {"unet_segmenter.xml", "unet_sigmoid.xml"}) {
    SCOPED_TRACE(description);
    openDescription(description);
    openPictures({"red_left_green_corner.png"});
    trigger("runAction");
    ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
    screenshot(QFileInfo(description).baseName());
    const QImage shown =
        window.findChild<QLabel*>("imageLabel")->pixmap(Qt::ReturnByValue).toImage();
    // The left half is red, the top right quarter of each side green.
    ASSERT_EQ(shown.size(), QSize(128, 128));
    const QRgb redClass = shown.pixel(8, 8);
    EXPECT_NE(redClass, red);
    EXPECT_EQ(shown.pixel(63, 127), redClass);
    EXPECT_EQ(shown.pixel(84, 84), black);
    EXPECT_EQ(shown.pixel(100, 32), black);
    if (std::string(description) == "unet_sigmoid.xml") {
      EXPECT_EQ(shown.pixel(108, 20), green);
    } else {
      EXPECT_NE(shown.pixel(108, 20), green);
      EXPECT_EQ(shown.pixel(127, 31), shown.pixel(96, 0));
    }
  }
}

// The square detector on pictures of squares made of whole 32-pixel cells:
// each square gets exactly its own box, coloured by its class's rank in the
// frame (the detector scores blue above green above red), checked as pixels
// of a grab of the window.
struct DetectedSquare {
  const char* colour;
  int column, row;
  Qt::GlobalColor box;
};
struct DetectorPicture {
  const char* name;
  std::vector<DetectedSquare> squares;  // in descending score, then raster order
};

const std::vector<DetectorPicture> kDetectorPictures = {
    {"squares_apart",
     {{"blue", 2, 5, Qt::yellow}, {"green", 5, 2, Qt::green}, {"red", 1, 2, Qt::red}}},
    {"squares_touching",
     {{"green", 3, 3, Qt::yellow}, {"green", 4, 3, Qt::yellow}, {"red", 3, 4, Qt::green}}},
    // Boxes at the top edge carry their labels inside; the bottom right one
    // is cut at the last pixel.
    {"squares_at_edges",
     {{"blue", 0, 0, Qt::yellow}, {"green", 7, 0, Qt::green}, {"red", 7, 7, Qt::red}}},
};

// What the window must show: the network-sized picture drawn from the
// squares, with their boxes and labels.
QImage expectedDetections(const DetectorPicture& picture) {
  const int side = 256, cell = 32;
  const std::vector<std::string> labels = {"red", "green", "blue"};
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  QImage expected(side, side, QImage::Format_RGB32);
  expected.fill(Qt::black);
  std::vector<DetectionBox> boxes;
  for (const DetectedSquare& square : picture.squares) {
    const int x = square.column * cell, y = square.row * cell;
    const int label =
        static_cast<int>(std::find(labels.begin(), labels.end(), square.colour) - labels.begin());
    for (int row = y; row < y + cell; ++row)
      for (int column = x; column < x + cell; ++column)
        expected.setPixel(column, row, colours[label]);
    // A box of one cell, cut at the picture's last pixel.
    boxes.push_back({x, y, std::min(x + cell, side - 1) - x, std::min(y + cell, side - 1) - y, 1.0,
                     label, QColor(square.box)});
  }
  return drawDetections(expected, boxes, labels);
}

// The square detector as an ONNX model and as a DarkNet configuration with
// its weights.
class DetectorDemo : public MainWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(DetectorDemo, BoxesEverySquareOnItsCells) {
  openDescription(QString(GetParam()) + ".xml");
  QStringList files;
  for (const DetectorPicture& picture : kDetectorPictures) files << QString(picture.name) + ".png";
  openPictures(files);
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  const QLabel& imageLabel = *window.findChild<QLabel*>("imageLabel");
  for (std::size_t frame = 0; frame < 4; ++frame) {
    const DetectorPicture& picture = kDetectorPictures[frame % kDetectorPictures.size()];
    SCOPED_TRACE(picture.name);
    trigger("runAction");
    ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
    const QRect shownArea(imageLabel.mapTo(&window, QPoint(0, 0)), imageLabel.size());
    ASSERT_EQ(shownArea.size(), QSize(256, 256));
    ASSERT_EQ(imageLabel.visibleRegion(), QRegion(imageLabel.rect()));
    const QImage shown =
        window.grab().toImage().copy(shownArea).convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedDetections(picture);
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x)
        differing += shown.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    if (frame == 0) screenshot(GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, DetectorDemo,
                         ::testing::Values("square_detector", "darknet_square_detector"), DemoName);

TEST_F(MainWindow, FailuresAreWarningsAndLeaveRunDisabled) {
  openDescription("colour_classifier_two_labels.xml");
  ASSERT_EQ(dialogs.warnings().size(), 1u);
  EXPECT_EQ(dialogs.warnings()[0].title, "Description Opening Error");
  EXPECT_EQ(dialogs.warnings()[0].text, "Incorrect number of labels for classification");
  EXPECT_FALSE(action("openPictureAction").isEnabled());
  EXPECT_TRUE(status().contains("no description, "));

  openDescription("colour_classifier.xml");
  openPictures({"missing.png"});
  ASSERT_EQ(dialogs.warnings().size(), 2u);
  EXPECT_EQ(dialogs.warnings()[1].title, "Open Picture");
  EXPECT_FALSE(action("runAction").isEnabled());
}

// A FIFO is neither a description nor a picture: opening it would wait for
// a writer, and the window with it.
TEST_F(MainWindow, AFifoIsAWarningWithoutWaiting) {
  const QTemporaryDir folder;
  const QString fifo = folder.filePath("net.xml");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  dialogs.fileAnswers.push_back(fifo);
  trigger("openDescriptionAction");
  ASSERT_EQ(dialogs.warnings().size(), 1u);
  EXPECT_EQ(dialogs.warnings()[0].title, "Description Opening Error");
  EXPECT_EQ(dialogs.warnings()[0].text, "Failed to open KOVA NN descriptions file");
  EXPECT_TRUE(status().contains("no description, "));

  openDescription("colour_classifier.xml");
  dialogs.filesAnswers.push_back({fifo});
  trigger("openPictureAction");
  ASSERT_EQ(dialogs.warnings().size(), 2u);
  EXPECT_EQ(dialogs.warnings()[1].title, "Open Picture");
  EXPECT_EQ(dialogs.warnings()[1].text, "Unable to open binary image file: " + fifo);
  EXPECT_FALSE(action("runAction").isEnabled());
}

// A model the runtime refuses: the warning keeps the code's name on its
// first line, then says which step failed on which file and board, and what
// to do.
TEST_F(MainWindow, RefusedModelsNameTheFailedStepAndWhatToDo) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString model = folder.filePath("damaged.bin");
  QFile damaged(model);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(256, '\x5a'));
  damaged.close();
  QFile description(folder.filePath("damaged.xml"));
  ASSERT_TRUE(description.open(QIODevice::WriteOnly));
  QFile classifier(kDemo + "/colour_classifier.xml");
  ASSERT_TRUE(classifier.open(QIODevice::ReadOnly));
  description.write(classifier.readAll().replace("colour_classifier.onnx", model.toUtf8()));
  description.close();

  dialogs.fileAnswers.push_back(folder.filePath("damaged.xml"));
  trigger("openDescriptionAction");
  ASSERT_EQ(dialogs.warnings().size(), 1u);
  EXPECT_EQ(dialogs.warnings()[0].title, "Description Opening Error");
  const QStringList lines = dialogs.warnings()[0].text.split('\n');
  ASSERT_EQ(lines.size(), 2) << dialogs.warnings()[0].text.toStdString();
  EXPECT_TRUE(lines[0].startsWith("KOVA_RESULT_")) << lines[0].toStdString();
  const QString step = "Opening the model " + model + " on board 0 (simulator) failed. ";
  EXPECT_TRUE(lines[1].startsWith(step)) << lines[1].toStdString();
  EXPECT_GT(lines[1].size(), step.size()) << "no advice";
}

TEST_F(MainWindow, FrameErrorsAreWarningsAndEndRunAuto) {
  openDescription("colour_classifier.xml");
  openPictures({"red.png", "missing.png"});
  const QString missing = "Unable to open binary image file: " + kDemo + "/missing.png";
  trigger("runAction");
  EXPECT_TRUE(dialogs.warnings().empty());
  trigger("runAction");
  ASSERT_EQ(dialogs.warnings().size(), 1u);
  EXPECT_EQ(dialogs.warnings()[0].title, "Frame Processing Error");
  EXPECT_EQ(dialogs.warnings()[0].text, missing);

  trigger("runAutoAction");  // returns at the second frame
  ASSERT_EQ(dialogs.warnings().size(), 2u);
  EXPECT_EQ(dialogs.warnings()[1].title, "Frame Processing Error");
  EXPECT_EQ(dialogs.warnings()[1].text, missing);
  EXPECT_TRUE(action("openBoardAction").isEnabled());
  EXPECT_TRUE(action("runAutoAction").isEnabled());
  // The units were left idle: the next frame runs.
  trigger("runAction");
  EXPECT_EQ(dialogs.warnings().size(), 2u);
}

// An accepted board dialog drops the description and the pictures, even
// with the same board chosen; a cancelled one changes nothing.
TEST_F(MainWindow, AcceptedBoardDialogDropsTheDescription) {
  openDescription("colour_classifier.xml");
  openPictures({"red.png"});
  const QString opened = status();
  openBoard("Cancel");
  EXPECT_EQ(status(), opened);
  EXPECT_TRUE(action("runAction").isEnabled());

  openBoard("Ok");
  EXPECT_EQ(status(), "Board 0 (simulator), no description, no picture. 0.00 (0.00) fps.");
  EXPECT_FALSE(action("openPictureAction").isEnabled());
  EXPECT_FALSE(action("runAction").isEnabled());
  // The same description opens again.
  openDescription("colour_classifier.xml");
  openPictures({"green.png"});
  trigger("runAction");
  EXPECT_EQ(topLabel().first, "green");
  EXPECT_TRUE(dialogs.warnings().empty());
}

TEST_F(MainWindow, RunAutoShowsEveryFrameLocksTheActionsAndStopsOnSpace) {
  openDescription("colour_classifier.xml");
  openPictures({"green.png"});
  bool lockedDuringRun = true;
  QString labelDuringRun;
  // Fires while tasks run and between frames, until the first result shows.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    lockedDuringRun = lockedDuringRun && !anyActionToStart() && action("exitAction").isEnabled();
    labelDuringRun = topLabel().first;
    if (!labelDuringRun.isEmpty()) {
      poll.stop();
      pressKey(Qt::Key_Space);
    }
  });
  poll.start(0);
  trigger("runAutoAction");  // returns once stopped and drained
  EXPECT_TRUE(lockedDuringRun);
  EXPECT_EQ(labelDuringRun, "green");
  EXPECT_TRUE(action("runAction").isEnabled());
  EXPECT_TRUE(dialogs.warnings().empty());
  // The units are idle again: a single frame runs at once.
  trigger("runAction");
  EXPECT_TRUE(dialogs.warnings().empty());
}

// Run Auto keeps every unit slot busy: with S slots the first result comes
// with frame S, for the frame S - 1 earlier, and the window then shows the
// picture that result belongs to.
struct PipelineCase {
  const char* name;
  const char* description;
  const char* model;  // the description's model file
  bool parallel;
  QStringList picturesBeforeResults;
};

void PrintTo(const PipelineCase& pipeline, std::ostream* out) { *out << pipeline.name; }

class RunAutoPipeline : public MainWindow, public ::testing::WithParamInterface<PipelineCase> {};

TEST_P(RunAutoPipeline, ResultsFollowTheirOwnPictures) {
  const PipelineCase& pipeline = GetParam();
  // The single-unit copy is compiled by the console program, which sanitizer
  // builds leave out.
  if (!QFileInfo::exists(kDemo + "/" + pipeline.model))
    GTEST_SKIP() << pipeline.model << " is built with the console programs only";
  if (pipeline.parallel) openBoard("Ok", true);
  openDescription(pipeline.description);
  openPictures({"red.png", "green.png", "blue.png"});
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();

  const testing::RunAutoTrace trace = runAutoUntilFourResults();
  EXPECT_TRUE(dialogs.warnings().empty());
  EXPECT_EQ(trace.picturesBeforeResults, pipeline.picturesBeforeResults);
  EXPECT_EQ(trace.labels, (QStringList{"red", "green", "blue", "red"}));
  EXPECT_TRUE(trace.resultsMatchPictures);
  EXPECT_TRUE(trace.statusNamesShownPicture);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, RunAutoPipeline,
    ::testing::Values(
        PipelineCase{
            "MultiUnit", "colour_classifier.xml", "colour_classifier.onnx", false, {"red"}},
        PipelineCase{
            "MultiUnitParallel", "colour_classifier.xml", "colour_classifier.onnx", true, {"red"}},
        PipelineCase{"SingleUnit",
                     "colour_classifier_single_unit.xml",
                     "colour_classifier_single_unit.bin",
                     false,
                     {"red"}},
        // One instance of four units: four slots.
        PipelineCase{"SingleUnitParallel",
                     "colour_classifier_single_unit.xml",
                     "colour_classifier_single_unit.bin",
                     true,
                     {"red", "green", "blue"}}),
    [](const ::testing::TestParamInfo<PipelineCase>& info) { return info.param.name; });

// The demonstration's paths are wider than the window: the rates stay in
// view at the right edge, the paths lose their beginnings first, and the
// tool tip holds the whole line.
TEST_F(MainWindow, StatusLineKeepsTheRatesInView) {
  openDescription("colour_classifier.xml");
  openPictures({"red.png"});
  trigger("runAction");
  ASSERT_TRUE(status().contains("description: " + kDemo + "/colour_classifier.xml, "));
  ASSERT_NE(window.findChild<QLabel*>("statusRates"), nullptr);
  const QLabel& description = *window.findChild<QLabel*>("statusDescription");
  const QLabel& rates = *window.findChild<QLabel*>("statusRates");
  for (const int width : {window.width(), window.width() + 300}) {
    window.resize(width, window.height());
    QCoreApplication::sendPostedEvents();  // the status bar's layout
    SCOPED_TRACE(width);
    EXPECT_TRUE(status().endsWith(rates.text()));
    EXPECT_TRUE(rates.text().endsWith(") fps.")) << rates.text().toStdString();
    EXPECT_GE(rates.contentsRect().width(), rates.fontMetrics().horizontalAdvance(rates.text()));
    EXPECT_LE(rates.mapTo(&window, QPoint(rates.width(), 0)).x(), window.width());
  }
  // Wide enough for the fixed words: they stay, and the paths fit beside them.
  const QString shown = description.text();
  EXPECT_TRUE(shown.startsWith("Board 0 (simulator), description: ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("/red.png. ")) << shown.toStdString();
  EXPECT_LE(description.fontMetrics().horizontalAdvance(shown), description.contentsRect().width());
}

TEST_F(MainWindow, ClosingDuringRunAutoStopsIt) {
  openDescription("colour_classifier.xml");
  openPictures({"blue.png"});
  QTimer::singleShot(0, [&] { window.close(); });
  trigger("runAutoAction");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(topLevelNamed("ClassificationResults"), nullptr);
  EXPECT_TRUE(dialogs.warnings().empty());
}

TEST_F(MainWindow, F11TogglesFullScreen) {
  pressKey(Qt::Key_F11);
  EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
  pressKey(Qt::Key_F11);
  EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
}

}  // namespace
}  // namespace kova::gui
