#include "status_line.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace kova::gui {
namespace {

QString joined(const std::vector<StatusLine::Part>& parts) {
  QString text;
  for (const StatusLine::Part& part : parts) text += part.text;
  return text;
}

// The paths shortened so that all of them together take at most budget
// pixels: short paths keep their whole text and leave their share to the
// longer ones.
std::vector<StatusLine::Part> shortened(const std::vector<StatusLine::Part>& parts, int budget,
                                        const QFontMetrics& metrics) {
  std::vector<std::size_t> paths;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].path) paths.push_back(i);
  std::sort(paths.begin(), paths.end(), [&](std::size_t a, std::size_t b) {
    return metrics.horizontalAdvance(parts[a].text) < metrics.horizontalAdvance(parts[b].text);
  });
  std::vector<StatusLine::Part> fitted = parts;
  std::size_t left = paths.size();
  for (std::size_t i : paths) {
    const int share = std::max(0, budget) / static_cast<int>(left--);
    fitted[i].text = metrics.elidedText(parts[i].text, Qt::ElideLeft, share);
    budget -= metrics.horizontalAdvance(fitted[i].text);
  }
  return fitted;
}

}  // namespace

StatusLine::StatusLine() : description(new QLabel), rates(new QLabel) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  description->setObjectName("statusDescription");
  description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  rates->setObjectName("statusRates");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(description, 1);
  layout->addWidget(rates, 0);
  description->installEventFilter(this);
}

void StatusLine::setLine(std::vector<Part> newParts, const QString& newRates) {
  parts = std::move(newParts);
  rates->setText(newRates);
  setToolTip(joined(parts) + newRates);
  fit();
}

bool StatusLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == description && event->type() == QEvent::Resize) fit();
  return QWidget::eventFilter(watched, event);
}

void StatusLine::fit() {
  const QFontMetrics metrics = description->fontMetrics();
  const int available = description->contentsRect().width();
  QString text = joined(parts);
  int pathWidth = 0;
  for (const Part& part : parts)
    if (part.path) pathWidth += metrics.horizontalAdvance(part.text);
  // Text is measured as a whole, which may differ from its parts by a few
  // pixels of kerning: shorten until it fits, or until nothing is left.
  for (int overflow = metrics.horizontalAdvance(text) - available; overflow > 0 && pathWidth > 0;
       overflow = metrics.horizontalAdvance(text) - available) {
    pathWidth = std::max(0, pathWidth - overflow);
    text = joined(shortened(parts, pathWidth, metrics));
  }
  description->setText(text);
}

}  // namespace kova::gui
