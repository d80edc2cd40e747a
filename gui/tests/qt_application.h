#pragma once

#include <QApplication>

namespace kova::gui::testing {

// The application object widgets, pixmaps and fonts need; made once per test
// process on the thread that runs the tests.
inline QApplication& application() {
  static int argc = 1;
  static char name[] = "kova_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace kova::gui::testing
