#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace kova::gui {

// The status bar's line: the board, the description and the picture on the
// left, the frame rates at the right edge, always in view. When the left
// part is wider than its room, its paths lose their beginnings
// ("…/red.png"), so the file names stay; the tool tip holds the whole line.
// The line takes the width the status bar gives it and never widens the
// window.
class StatusLine : public QWidget {
 public:
  struct Part {
    QString text;
    bool path;  // may be shortened
  };

  StatusLine();
  void setLine(std::vector<Part> parts, const QString& rates);

 protected:
  // Fits the text again whenever its label changes width, also when only
  // the rates beside it grew.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();

  std::vector<Part> parts;
  QLabel* description;
  QLabel* rates;
};

}  // namespace kova::gui
