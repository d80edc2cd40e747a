/*
 * Sends key and button events through the X server's XTEST extension over one display connection
 * that the constructor opens and the destructor closes. When the server lacks XTEST, the
 * constructor closes the connection itself before throwing, since no destructor runs for an object
 * whose constructor threw.
 */
#include "x_input.h"

#include <QWidget>

// After Qt's headers: Xlib's macros would break them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <vector>

namespace kova::gui::testing {

XInput::XInput() : display(XOpenDisplay(nullptr)) {
  if (display == nullptr) throw std::runtime_error("No X display to send input to");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    throw std::runtime_error("The X server has no XTEST extension");
  }
}

XInput::~XInput() { XCloseDisplay(display); }

void XInput::press(std::initializer_list<unsigned long> keys) {
  static_assert(sizeof(KeySym) == sizeof(unsigned long));
  std::vector<KeyCode> codes;
  // Each key symbol is turned into a key code under the server's current keyboard mapping before
  // any key goes down.
  for (KeySym key : keys) codes.push_back(XKeysymToKeycode(display, key));
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code)
    XTestFakeKeyEvent(display, *code, False, CurrentTime);
  // Xlib buffers requests; flushing sends the events to the server before the call returns.
  XFlush(display);
}

void XInput::click(const QWidget& widget) {
  const QPoint middle = widget.mapToGlobal(widget.rect().center());
  XTestFakeMotionEvent(display, -1, middle.x(), middle.y(), CurrentTime);
  XTestFakeButtonEvent(display, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display, Button1, False, CurrentTime);
  XFlush(display);
}

bool XInput::hasKeyboardFocus(const QWidget& window) {
  Window focus = 0;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  return focus == window.winId();
}

}  // namespace kova::gui::testing
