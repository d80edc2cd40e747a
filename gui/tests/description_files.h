/*
 * Test helpers that build description XML from per-element texts and write files into a temporary
 * folder. descriptionXml puts model, format, divider and adder under input and the rest under
 * output, each through element, so a test changes or drops one element by editing a single
 * DescriptionTexts field.
 */
#pragma once

#include <QTemporaryDir>

#include <fstream>
#include <optional>
#include <string>

namespace kova::gui::testing {

// The element texts of a description file; an empty optional leaves the
// element out.
struct DescriptionTexts {
  // Defaults: a yolo5 description with two labels and one anchor pair of two numbers.
  std::optional<std::string> model = "nets/a.onnx";
  std::optional<std::string> format = "rgb";
  std::optional<std::string> divider = "255";
  std::optional<std::string> adder = "0";
  std::optional<std::string> neural_network = "yolo5";
  std::optional<std::string> labels = "cat\ndog\n";
  std::optional<std::string> yolo_anchors = "10\n14\n";
  std::optional<std::string> yolo_confidence_threshold = "0.5";
  std::optional<std::string> yolo_iou_threshold = "0.45";
};

inline std::string element(const char* name, const std::optional<std::string>& text) {
  // A missing text drops the element entirely, unlike an empty string, which yields an empty
  // element.
  if (!text) return "";
  return std::string("<") + name + ">" + *text + "</" + name + ">";
}

inline std::string descriptionXml(const DescriptionTexts& texts) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kova_nn_description>\n<input>" +
         element("model", texts.model) + element("format", texts.format) +
         element("divider", texts.divider) + element("adder", texts.adder) + "</input>\n<output>" +
         element("neural_network", texts.neural_network) + element("labels", texts.labels) +
         element("yolo_anchors", texts.yolo_anchors) +
         element("yolo_confidence_threshold", texts.yolo_confidence_threshold) +
         element("yolo_iou_threshold", texts.yolo_iou_threshold) +
         "</output>\n</kova_nn_description>\n";
}

// Files written into a temporary folder that goes with the object.
class ScratchFolder {
 public:
  std::string write(const std::string& name, const std::string& content) const {
    const std::string path = folder_.filePath(QString::fromStdString(name)).toStdString();
    // Binary mode, so the content's bytes, zero bytes included, reach the file unchanged; the
    // stream closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string path() const { return folder_.path().toStdString(); }

 private:
  // QTemporaryDir removes the folder and its files when the object is destroyed.
  QTemporaryDir folder_;
};

}  // namespace kova::gui::testing
