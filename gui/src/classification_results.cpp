/*
 * Shows a classifier's result as a two-column table in a top-level window of its own. show turns
 * output 0 into probabilities with softmax, pairs them with the description's labels, orders them
 * from most to least probable and fills at most ten rows, then shows and raises the window. The
 * table is rebuilt from scratch on every call.
 */
#include "classification_results.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <functional>
#include <utility>

#include "softmax.h"

namespace kova::gui {
namespace {

// Most rows shown; fewer labels give fewer rows.
constexpr int kShownLabels = 10;

}  // namespace

ClassificationResults::ClassificationResults(const NnDescription& description,
                                             const NnShapes& shapes)
    : description(description), shapes(shapes) {
  setupForm();
  resetTable();
}

void ClassificationResults::setupForm() {
  if (objectName().isEmpty()) setObjectName("ClassificationResults");
  resize(224, 325);
  setMinimumSize(0, 0);
  gridLayout = new QGridLayout(this);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  result_table = new QTableWidget(this);
  gridLayout->addWidget(result_table, 0, 0, 1, 1);
  setWindowTitle("Classification Results");
}

void ClassificationResults::resetTable() {
  // clear removes the header labels along with the items, which is why they are set again right
  // after.
  result_table->clear();
  result_table->setColumnCount(2);
  result_table->setHorizontalHeaderLabels({"Label", "Probability"});
  result_table->verticalHeader()->setVisible(true);
  for (int column = 0; column < 2; ++column)
    result_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
}

void ClassificationResults::show(const NnOutputs& outputs) {
  // Empty outputs give an empty ranking and an empty table rather than a failure.
  const std::vector<float> probabilities =
      outputs.empty() ? std::vector<float>{} : softmax(outputs[0].data(), outputs[0].size());
  // The window checks that there are as many values as labels; pair no more
  // than both have.
  const std::size_t count = std::min(description.labels.size(), probabilities.size());
  // Labels are referenced rather than copied; the pairs live only within this call.
  std::vector<std::pair<std::reference_wrapper<const std::string>, float>> ranked;
  ranked.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    ranked.emplace_back(description.labels[i], probabilities[i]);
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  // An ascending sort followed by a reverse puts the most probable label first.
  std::reverse(ranked.begin(), ranked.end());

  resetTable();
  // With 1000 labels only the top ten rows are filled; with three labels, three rows.
  const int rows = static_cast<int>(std::min<std::size_t>(ranked.size(), kShownLabels));
  result_table->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    result_table->setItem(row, 0,
                          new QTableWidgetItem(QString::fromStdString(ranked[row].first.get())));
    result_table->setItem(row, 1,
                          new QTableWidgetItem(QString::number(ranked[row].second, 'g', 6)));
  }
  // QWidget's show is named explicitly because this class's own show takes outputs.
  QWidget::show();
  raise();
}

}  // namespace kova::gui
