// The description file: every element, its messages and the number rules.

#include <gtest/gtest.h>

#include <QDir>

#include <clocale>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "description_files.h"
#include "german_locale.h"
#include "input_format.h"
#include "nn_description.h"
#include "parse_number.h"

namespace kova::gui::testing {
namespace {

// Writes the XML into a scratch folder, reads it into a zero-initialised description and returns
// the runtime_error's text, or "(no error)" when reading succeeds, so each test compares one
// string. Only std::runtime_error is caught; any other exception leaves the test and fails it.
std::string readError(const std::string& xml) {
  ScratchFolder folder;
  NnDescription description{};
  try {
    readNnDescription(description, folder.write("net.xml", xml));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

// Builds the XML from per-element texts; the cases below expect a reset text to read as a missing
// element.
std::string readError(const DescriptionTexts& texts) { return readError(descriptionXml(texts)); }

// The bounds of every number element, as the message prints them.
std::string rangeMessage(const std::string& element) {
  // The message prints its bounds as the full range of double.
  const double largest = std::numeric_limits<double>::max();
  // %f writes every integer digit of DBL_MAX, about 317 characters per bound, so the buffer needs
  // several hundred bytes.
  char bounds[1024];
  // snprintf follows the process locale's decimal point, which is why the German-locale test
  // switches to "C" before calling this.
  std::snprintf(bounds, sizeof bounds, "(%f..%f)", -largest, largest);
  return "Invalid value in \"" + element + "\" " + bounds;
}

TEST(NnDescription, EachFaultyElementHasItsMessage) {
  const std::string format_message =
      "Invalid value in \"input/format\" (rgb, rbg, grb, gbr, brg, bgr, intensity)";
  struct Case {
    const char* what;
    DescriptionTexts texts;
    std::string message;
  };
  // Starts from the default texts, which read without error, and applies the one change a case
  // makes.
  auto with = [](auto change) {
    DescriptionTexts texts;
    change(texts);
    return texts;
  };
  // A model element holding a child but no text counts as missing. Format names are matched
  // exactly, so case or a leading blank is refused. "nan" is refused with the range message, like
  // an overflow. The last case keeps the default network, so labels are also required for it.
  const std::vector<Case> cases = {
      {"no model", with([](auto& t) { t.model.reset(); }), "Fail to find \"input/model\" element"},
      {"model without text", with([](auto& t) { t.model = "<path>a.onnx</path>"; }),
       "Fail to find \"input/model\" element"},
      {"upper-case format", with([](auto& t) { t.format = "RGB"; }), format_message},
      {"format with a blank", with([](auto& t) { t.format = " rgb"; }), format_message},
      {"no format", with([](auto& t) { t.format.reset(); }),
       "Fail to find \"input/format\" element"},
      {"no divider", with([](auto& t) { t.divider.reset(); }),
       "Fail to find \"input/divider\" element"},
      {"divider not a number", with([](auto& t) { t.divider = "abc"; }),
       rangeMessage("input/divider")},
      {"adder overflows", with([](auto& t) { t.adder = "1e999"; }), rangeMessage("input/adder")},
      {"adder is not a number", with([](auto& t) { t.adder = "nan"; }),
       rangeMessage("input/adder")},
      {"unknown network", with([](auto& t) { t.neural_network = "yolo4"; }),
       "Invalid value in \"output/neural_network\" (classifier, yolo2, yolo3, unet)"},
      {"no network", with([](auto& t) { t.neural_network.reset(); }),
       "Fail to find \"output/neural_network\" element"},
      {"classifier without labels", with([](auto& t) {
         t.neural_network = "classifier";
         t.labels.reset();
       }),
       "Fail to find \"output/labels\" element"},
      {"labels of a lone tab line", with([](auto& t) {
         t.neural_network = "classifier";
         // &#9; is a tab entity, so after blank-line removal no label is left.
         t.labels = "\n&#9;\n";  // a text node of a tab line alone
       }),
       "Labels required"},
      {"yolo3 without anchors", with([](auto& t) {
         t.neural_network = "yolo3";
         t.yolo_anchors.reset();
       }),
       "Fail to find \"output/yolo_anchors\" element"},
      {"yolo2 without confidence", with([](auto& t) {
         t.neural_network = "yolo2";
         t.yolo_confidence_threshold.reset();
       }),
       "Fail to find \"output/yolo_confidence_threshold\" element"},
      {"iou overflows", with([](auto& t) { t.yolo_iou_threshold = "1e999"; }),
       rangeMessage("output/yolo_iou_threshold")},
      {"yolo5 without labels", with([](auto& t) { t.labels.reset(); }),
       "Fail to find \"output/labels\" element"},
  };
  // Each failure names its case, since all cases share one EXPECT line.
  for (const Case& c : cases) EXPECT_EQ(readError(c.texts), c.message) << c.what;
}

TEST(NnDescription, DocumentFaultsHaveTheirMessages) {
  // Unfinished XML fails as a parse error ("Failed to open"), while a wrong root gets "Failed to
  // find"; the missing-element messages say "Fail to find".
  EXPECT_EQ(readError("<kova_nn_description><input>"), "Failed to open KOVA NN descriptions file");
  EXPECT_EQ(readError("<other/>"), "Failed to find \"kova_nn_description\" element");
  EXPECT_EQ(readError("<kova_nn_description><output/></kova_nn_description>"),
            "Fail to find \"input\" element");
  EXPECT_EQ(readError("<kova_nn_description><input><model>a</model><format>rgb</format>"
                      "<divider>1</divider><adder>0</adder></input></kova_nn_description>"),
            "Fail to find \"output\" element");
  NnDescription description{};
  // A file that cannot be opened also throws std::runtime_error.
  EXPECT_THROW(readNnDescription(description, "/nonexistent/net.xml"), std::runtime_error);
}

TEST(NnDescription, YoloDescriptionFillsEveryMember) {
  DescriptionTexts texts;
  texts.format = "intensity";
  texts.divider = "0";  // accepted: the value arithmetic then gives infinities
  // A decimal comma is read as a point, and the single value fills all three colours.
  texts.adder = "-0,5";
  // Lines that are empty or hold only blanks are dropped; other lines keep their leading spaces
  // and the carriage return from &#13;.
  texts.labels = "cat\n  striped dog&#13;\n\t\n\nbird\n\t";
  // "10,14" is one number, 10.14, by the comma rule; blank lines and the non-number "x" are
  // skipped.
  texts.yolo_anchors = "\n10,14\n  \n23\nx\n\t";
  ScratchFolder folder;
  NnDescription description{};
  readNnDescription(description, folder.write("net.xml", descriptionXml(texts)));

  // The relative model path from the default texts is joined to the folder the description file is
  // in.
  EXPECT_EQ(description.model, folder.path() + "/nets/a.onnx");
  EXPECT_EQ(description.format, KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY);
  for (int colour = 0; colour < 3; ++colour) {
    EXPECT_EQ(description.divider[colour], 0.0);
    EXPECT_EQ(description.adder[colour], -0.5);
  }
  // The default texts name the network that reads as NEURAL_NETWORK_YOLO5.
  EXPECT_EQ(description.neural_network, NEURAL_NETWORK_YOLO5);
  EXPECT_EQ(description.labels, (std::vector<std::string>{"cat", "  striped dog\r", "bird"}));
  EXPECT_EQ(description.yolo_anchors, (std::vector<double>{10.14, 23}));
  EXPECT_EQ(description.yolo_confidence_threshold, 0.5);
  EXPECT_EQ(description.yolo_iou_threshold, 0.45);
}

// The first read fills the yolo fields; the later reads go into the same struct.
TEST(NnDescription, MembersOtherTypesDoNotUseKeepTheirValues) {
  ScratchFolder folder;
  NnDescription description{};
  readNnDescription(description, folder.write("yolo.xml", descriptionXml({})));

  DescriptionTexts unet;
  unet.neural_network = "unet";
  unet.labels.reset();
  unet.yolo_anchors.reset();
  unet.yolo_confidence_threshold.reset();
  unet.yolo_iou_threshold.reset();
  unet.model = "/models/unet.onnx";  // absolute: taken as written
  // unet reads no labels, anchors or thresholds, so the values from the first read stay.
  readNnDescription(description, folder.write("unet.xml", descriptionXml(unet)));
  EXPECT_EQ(description.neural_network, NEURAL_NETWORK_UNET);
  EXPECT_EQ(description.model, "/models/unet.onnx");
  // These are the defaults' labels and anchors from the first read.
  EXPECT_EQ(description.labels, (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(description.yolo_anchors, (std::vector<double>{10, 14}));
  EXPECT_EQ(description.yolo_iou_threshold, 0.45);

  DescriptionTexts classifier = unet;
  classifier.neural_network = "classifier";
  // The trailing newline adds no fourth label.
  classifier.labels = "a\nb\nc\n";
  readNnDescription(description, folder.write("classifier.xml", descriptionXml(classifier)));
  EXPECT_EQ(description.labels.size(), 3u);
  // A classifier reads labels but not anchors, so the first read's anchors survive this read as
  // well.
  EXPECT_EQ(description.yolo_anchors, (std::vector<double>{10, 14}));
}

TEST(NnDescription, AnchorsWithoutNumbersGiveAnEmptyList) {
  DescriptionTexts texts;
  // (A text of blanks alone is no text to the XML reader: the element is missing.)
  texts.yolo_anchors = "  \nnone\n\t-\n";
  ScratchFolder folder;
  NnDescription description{};
  // Preset so the test shows the list is replaced rather than appended to.
  description.yolo_anchors = {1, 2};
  readNnDescription(description, folder.write("net.xml", descriptionXml(texts)));
  EXPECT_TRUE(description.yolo_anchors.empty());
}

TEST(NnDescription, RelativeModelPathsStartAtTheDescriptionsFolder) {
  EXPECT_EQ(resolveModelPath("/x/y/net.xml", "nets/a.onnx"), "/x/y/nets/a.onnx");
  // "." and ".." in the description's path are collapsed: the folder of /x/./y/../net.xml is /x.
  EXPECT_EQ(resolveModelPath("/x/./y/../net.xml", "a.onnx"), "/x/a.onnx");
  EXPECT_EQ(resolveModelPath("/x/net.xml", "/abs/a.onnx"), "/abs/a.onnx");
  const std::string cwd = QDir::currentPath().toStdString();
  // A bare file name's folder is the current directory.
  EXPECT_EQ(resolveModelPath("net.xml", "a.onnx"), cwd + "/a.onnx");
}

TEST(ParseNumber, CommaAndPointAreBothDecimalSeparators) {
  struct Case {
    const char* text;
    double value;
  };
  // Leading blanks are skipped and text after the number is ignored: "  -1,25e1 rest" reads as
  // -12.5.
  for (const Case& c : std::vector<Case>{
           {"0,5", 0.5}, {"0.5", 0.5}, {"  -1,25e1 rest", -12.5}, {"10,14", 10.14}, {"7", 7.0}})
    EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
  try {
    // A first non-blank character that starts no number throws std::invalid_argument.
    parseNumber("  x1");
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "invalid stod argument");
  }
  try {
    // A value beyond double's range throws std::out_of_range rather than giving infinity.
    parseNumber("1e999");
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "stod argument out of range");
  }
}

TEST(ParseNumber, ADecimalCommaLocaleChangesNothing) {
  GermanLocale locale;
  ASSERT_TRUE(locale.enable()) << "localedef (Debian's locales package) is needed";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);
  // Checks the locale was really switched, so the parses below are tested under a decimal comma.
  ASSERT_STREQ(printed, "0,5");  // the locale is in force

  EXPECT_EQ(parseNumber("0,5"), 0.5);
  EXPECT_EQ(parseNumber("0.5"), 0.5);
  DescriptionTexts texts;
  // Both separators are read the same way in one file while the comma locale is set.
  texts.divider = "127,5";
  texts.adder = "-0.5";
  ScratchFolder folder;
  NnDescription description{};
  readNnDescription(description, folder.write("net.xml", descriptionXml(texts)));
  EXPECT_EQ(description.divider[0], 127.5);
  EXPECT_EQ(description.adder[0], -0.5);

  texts.adder = "1e999";
  // The message is taken while the German locale is still in force.
  const std::string message = readError(texts);
  // rangeMessage formats through snprintf, so "C" is set first to make the expected bounds use a
  // point.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(message, rangeMessage("input/adder"));  // bounds printed with a point
  // Reading numbers leaves the process locale as the user set it.
  ASSERT_TRUE(locale.enable());
  parseNumber("1,5");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
}

// Interleaved input takes the format's values per pixel or one more for a pad (rgb 3 or 4,
// intensity 1 or 2). Planar input must match exactly, so grb at depth 4 and intensity at depth 2
// are refused there.
TEST(InputFormat, FormatsMustFillTheModelsInputDepth) {
  struct Case {
    std::uint32_t format, depth;
    bool planar;
    const char* message;  // empty: accepted
  };
  for (const Case& c : std::vector<Case>{
           {KOVA_IMAGE_CONVERTER_FORMAT_RGB, 3, false, ""},
           {KOVA_IMAGE_CONVERTER_FORMAT_BGR, 4, false, ""},
           {KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, 1, false, ""},
           {KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, 2, false, ""},
           {KOVA_IMAGE_CONVERTER_FORMAT_RGB, 3, true, ""},
           {KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, 1, true, ""},
           {KOVA_IMAGE_CONVERTER_FORMAT_RGB, 1, false,
            "Format \"rgb\" gives 3 values per pixel; the model's input depth is 1"},
           {KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, 3, false,
            "Format \"intensity\" gives 1 value per pixel; the model's input depth is 3"},
           {KOVA_IMAGE_CONVERTER_FORMAT_GRB, 4, true,
            "Format \"grb\" gives 3 values per pixel; the model's input depth is 4"},
           {KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, 2, true,
            "Format \"intensity\" gives 1 value per pixel; the model's input depth is 2"},
       }) {
    // Stays empty when the check does not throw, which is how accepted cases match "".
    std::string message;
    try {
      checkFormatFitsInput(c.format, c.depth, c.planar);
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message) << c.format << " depth " << c.depth << " planar " << c.planar;
  }
}

}  // namespace
}  // namespace kova::gui::testing
