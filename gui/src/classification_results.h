#pragma once

#include <QWidget>

#include "nn_results.h"

class QGridLayout;
class QTableWidget;

namespace kova::gui {

// A window of its own with the ten most probable labels of a classifier.
class ClassificationResults : public QWidget, public NnResults {
 public:
  ClassificationResults(const NnDescription& description, const NnShapes& shapes);

  // Softmax over output 0, the labels in descending probability; raises the
  // window.
  void show(const NnOutputs& outputs) override;

  const QTableWidget& table() const { return *result_table; }

 private:
  void setupForm();
  void resetTable();

  const NnDescription& description;
  const NnShapes& shapes;
  QGridLayout* gridLayout = nullptr;
  QTableWidget* result_table = nullptr;
};

}  // namespace kova::gui
