/*
 * Watches every event the application delivers, from construction to destruction, and turns each
 * Space or Escape press into a call of the stored stop callback, swallowing that press.
 */
#include "abort_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <utility>

namespace kova::gui {

AbortKeys::AbortKeys(std::function<void()> stop) : stop(std::move(stop)) {
  QCoreApplication::instance()->installEventFilter(this);
}

AbortKeys::~AbortKeys() { QCoreApplication::instance()->removeEventFilter(this); }

bool AbortKeys::eventFilter(QObject* watched, QEvent* event) {
  if (!isAbortKey(*event)) return QObject::eventFilter(watched, event);
  stop();
  // Returning true keeps the key from reaching any widget.
  return true;
}

bool isAbortKey(const QEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  return key.key() == Qt::Key_Space || key.key() == Qt::Key_Escape;
}

}  // namespace kova::gui
