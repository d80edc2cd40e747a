/*
 * Creates the application, hands the window the toolkit dialogs, shows it and runs the event loop.
 */
#include <QApplication>

#include "kovagui.h"
#include "user_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(kova::gui::KOVAGUI::tr("KOVA GUI"));
  kova::gui::QtDialogs dialogs;
  kova::gui::KOVAGUI window(dialogs);
  window.show();
  return QApplication::exec();
}
