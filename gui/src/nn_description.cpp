/*
 * Reads an XML network description into an NnDescription. readNnDescription loads the document and
 * checks the root. It then reads the input section (model path, format, divider, adder) and the
 * output section, where the network type decides which further elements are required. Every
 * element reader goes through requiredText, so a missing or textless child throws. An exception
 * partway through leaves the members already read updated.
 */
#include "nn_description.h"

#include <tinyxml2.h>

#include <filesystem>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "input_format.h"
#include "parse_number.h"

namespace kova::gui {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// Names an element for messages as "<parent>/<name>", for example "input/divider".
std::string elementPath(const tinyxml2::XMLElement& parent, const char* name) {
  return std::string(parent.Name()) + "/" + name;
}

// The text of a child element; required elements must exist and start with
// text.
std::string requiredText(const tinyxml2::XMLElement& parent, const char* name) {
  const tinyxml2::XMLElement* element = parent.FirstChildElement(name);
  // An element whose first child is a comment or a nested element also fails, even if text follows
  // it.
  if (element == nullptr || element->FirstChild() == nullptr ||
      element->FirstChild()->ToText() == nullptr)
    throw std::runtime_error("Fail to find \"" + elementPath(parent, name) + "\" element");
  return element->GetText();
}

const tinyxml2::XMLElement& requiredChild(const tinyxml2::XMLElement& parent, const char* name) {
  const tinyxml2::XMLElement* child = parent.FirstChildElement(name);
  if (child == nullptr)
    throw std::runtime_error(std::string("Fail to find \"") + name + "\" element");
  return *child;
}

// Bounds in the message read the same whatever the process locale is.
std::string fixedSixDecimals(double value) {
  // The classic locale keeps the decimal point a dot, so 0.5 prints as "0.500000".
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.setf(std::ios::fixed);
  text.precision(6);
  text << value;
  return text.str();
}

// Calls line(text) for every line of text (split at line feeds), empty lines
// left out.
template <typename Line>
void forEachLine(const std::string& text, Line line) {
  std::istringstream lines(text);
  // getline splits at '\n' only, so "a\n\nb" calls line for "a" and then "b".
  for (std::string each; std::getline(lines, each);)
    if (!each.empty()) line(each);
}

}  // namespace

double readElementValue(const tinyxml2::XMLElement& parent, const char* name, double min,
                        double max) {
  const std::string text = requiredText(parent, name);
  double value = 0.0;
  bool valid = false;
  try {
    // A parse failure reported as std::logic_error leaves valid false and ends in the range
    // message.
    value = parseNumber(text);
    // Written so that a NaN fails too: it lies in no range.
    valid = value >= min && value <= max;
  } catch (const std::logic_error&) {
  }
  // With min -1 and max 1 the message ends "(-1.000000..1.000000)".
  if (!valid)
    throw std::runtime_error("Invalid value in \"" + elementPath(parent, name) + "\" (" +
                             fixedSixDecimals(min) + ".." + fixedSixDecimals(max) + ")");
  return value;
}

std::uint32_t readFormat(const tinyxml2::XMLElement& parent, const char* name) {
  const std::optional<std::uint32_t> format = formatFromName(requiredText(parent, name));
  if (!format)
    throw std::runtime_error("Invalid value in \"" + elementPath(parent, name) +
                             "\" (rgb, rbg, grb, gbr, brg, bgr, intensity)");
  return *format;
}

std::uint32_t readNeuralNetwork(const tinyxml2::XMLElement& parent, const char* name) {
  const std::string text = requiredText(parent, name);
  static const std::pair<const char*, NeuralNetworkType> kTypes[] = {
      {"classifier", NEURAL_NETWORK_CLASSIFIER},
      {"yolo2", NEURAL_NETWORK_YOLO2},
      {"yolo3", NEURAL_NETWORK_YOLO3},
      {"yolo5", NEURAL_NETWORK_YOLO5},
      {"unet", NEURAL_NETWORK_UNET}};
  // Matching is exact and case-sensitive, so "YOLO3" or " yolo3" is rejected.
  for (const auto& [key, type] : kTypes)
    if (text == key) return type;
  // The message has never listed yolo5, which is accepted all the same.
  throw std::runtime_error("Invalid value in \"" + elementPath(parent, name) +
                           "\" (classifier, yolo2, yolo3, unet)");
}

void readLabels(const tinyxml2::XMLElement& parent, const char* name,
                std::vector<std::string>& labels) {
  const std::string text = requiredText(parent, name);
  // The list is cleared only after the element is found, so a missing element leaves the old
  // labels in place.
  labels.clear();
  // A closing tag indented by one tab on its own line leaves a lone tab.
  forEachLine(text, [&](const std::string& line) {
    // Because whitespace is preserved, "\ncat\ndog\n\t" yields cat and dog; any other indentation
    // stays part of the label.
    if (line != "\t") labels.push_back(line);
  });
}

void readAnchors(const tinyxml2::XMLElement& parent, const char* name,
                 std::vector<double>& anchors) {
  const std::string text = requiredText(parent, name);
  // Cleared only after the element is found; "\n10\n13\n\t" yields 10 and 13 and drops the tab
  // line.
  anchors.clear();
  forEachLine(text, [&](const std::string& line) {
    try {
      anchors.push_back(parseNumber(line));
    } catch (const std::logic_error&) {
      // Lines without a number (blank indentation) carry no anchor.
    }
  });
}

std::string resolveModelPath(const std::string& descriptionPath, const std::string& modelPath) {
  if (!std::filesystem::path(modelPath).is_relative()) return modelPath;
  // The folder comes from the description's absolute path, resolved against the current directory,
  // so "/d/net.xml" with "m.bin" gives "/d/m.bin".
  const std::filesystem::path folder =
      std::filesystem::absolute(descriptionPath).lexically_normal().parent_path();
  return folder.string() + static_cast<char>(std::filesystem::path::preferred_separator) +
         modelPath;
}

void readNnDescription(NnDescription& description, const std::string& path) {
  // Only a regular file: opening a FIFO or a device would block until
  // someone writes to it, and the window with it.
  std::error_code error;
  // Whitespace is preserved so that label and anchor text keeps the line feeds it is split at.
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!std::filesystem::is_regular_file(path, error) ||
      document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
    throw std::runtime_error("Failed to open KOVA NN descriptions file");
  const tinyxml2::XMLElement* root = document.FirstChildElement("kova_nn_description");
  if (root == nullptr) throw std::runtime_error("Failed to find \"kova_nn_description\" element");

  const tinyxml2::XMLElement& input = requiredChild(*root, "input");
  description.model = resolveModelPath(path, requiredText(input, "model"));
  description.format = readFormat(input, "format");
  // One divider and one adder are read and then copied to all three colours.
  const double divider = readElementValue(input, "divider", -kLargest, kLargest);
  const double adder = readElementValue(input, "adder", -kLargest, kLargest);
  for (int colour = 0; colour < 3; ++colour) {
    description.divider[colour] = divider;
    description.adder[colour] = adder;
  }

  const tinyxml2::XMLElement& output = requiredChild(*root, "output");
  description.neural_network = readNeuralNetwork(output, "neural_network");
  // UNET needs no labels and returns here. Classifiers skip the anchors and thresholds, which keep
  // their previous values. The YOLO types read all three.
  switch (description.neural_network) {
    case NEURAL_NETWORK_UNET: return;
    case NEURAL_NETWORK_CLASSIFIER: break;
    default:
      readAnchors(output, "yolo_anchors", description.yolo_anchors);
      // Any finite value passes; infinities and NaN fail the range check.
      description.yolo_confidence_threshold =
          readElementValue(output, "yolo_confidence_threshold", -kLargest, kLargest);
      description.yolo_iou_threshold =
          readElementValue(output, "yolo_iou_threshold", -kLargest, kLargest);
  }
  readLabels(output, "labels", description.labels);
  // Applies to classifiers and YOLO networks; an empty list, or one made only of tab lines, is
  // rejected.
  if (description.labels.empty()) throw std::runtime_error("Labels required");
}

}  // namespace kova::gui
