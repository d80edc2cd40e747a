#pragma once

// Keys and clicks made on the X server itself (XTest), as a person's
// keyboard and mouse make them: the server sends them to the window that has
// the keyboard focus or lies under the pointer, and the window manager sees
// them too.

#include <initializer_list>

class QWidget;
// Xlib's display, named without Xlib's header, whose macros (Bool, Status)
// clash with Qt's and gtest's names.
struct _XDisplay;

namespace kova::gui::testing {

class XInput {
 public:
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  // Presses the keys in order and releases them in reverse: {XK_Control_L,
  // XK_x} is Ctrl+X. Key symbols (Xlib's KeySym) come from X11/keysym.h.
  void press(std::initializer_list<unsigned long> keys);
  // Clicks the left button at the middle of the widget.
  void click(const QWidget& widget);
  // Whether the server sends keys to this top-level window. The toolkit may
  // call a window active that has no keyboard focus on the server yet (the
  // window manager has passed it on but the window has not taken it).
  bool hasKeyboardFocus(const QWidget& window);

 private:
  _XDisplay* display;
};

}  // namespace kova::gui::testing
