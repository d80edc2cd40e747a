#pragma once

#include <QObject>

#include <functional>

namespace kova::gui {

// While it lives, Space or Escape pressed in any window of the application
// calls stop, and goes no further. A continuous run is stopped from
// whichever window has the keyboard focus: the classification results take
// it when they first appear.
class AbortKeys : public QObject {
 public:
  explicit AbortKeys(std::function<void()> stop);
  ~AbortKeys() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> stop;
};

// A press of Space or Escape.
bool isAbortKey(const QEvent& event);

}  // namespace kova::gui
