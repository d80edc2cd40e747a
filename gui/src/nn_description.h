#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace kova::gui {

// What kind of network a description names, and so how its outputs are read.
enum NeuralNetworkType : std::uint32_t {
  NEURAL_NETWORK_CLASSIFIER = 0,
  NEURAL_NETWORK_YOLO2 = 1,
  NEURAL_NETWORK_YOLO3 = 2,
  NEURAL_NETWORK_YOLO5 = 3,
  NEURAL_NETWORK_UNET = 4,
};

// Everything the GUI needs to know about a network besides its pictures.
struct NnDescription {
  std::string model;     // path of the model; a relative path is already resolved
  std::uint32_t format;  // KOVA_IMAGE_CONVERTER_FORMAT of the input values
  double divider[3];     // per colour (red, green, blue): value = channel / divider + adder
  double adder[3];
  std::uint32_t neural_network;      // NeuralNetworkType
  std::vector<std::string> labels;   // class names in output order
  std::vector<double> yolo_anchors;  // width, height of each anchor, as written
  double yolo_confidence_threshold;
  double yolo_iou_threshold;
};

// Fills the description from the XML file at path (UTF-8) or throws
// std::runtime_error with a message that names the faulty element. Members
// that the file's network type does not use keep their previous values.
void readNnDescription(NnDescription& description, const std::string& path);

// The element readers, each on a child of parent; a missing child, or one
// without text, throws "Fail to find \"<parent>/<name>\" element".
double readElementValue(const tinyxml2::XMLElement& parent, const char* name, double min,
                        double max);
std::uint32_t readFormat(const tinyxml2::XMLElement& parent, const char* name);
std::uint32_t readNeuralNetwork(const tinyxml2::XMLElement& parent, const char* name);
void readLabels(const tinyxml2::XMLElement& parent, const char* name,
                std::vector<std::string>& labels);
void readAnchors(const tinyxml2::XMLElement& parent, const char* name,
                 std::vector<double>& anchors);

// A relative model path is taken from the description's folder.
std::string resolveModelPath(const std::string& descriptionPath, const std::string& modelPath);

}  // namespace kova::gui
