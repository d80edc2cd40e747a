#pragma once

// The main window with its file choosers and message boxes answered by a
// script, and the actions and views its tests drive and read.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <utility>

#include "kovagui.h"
#include "qt_application.h"
#include "scripted_dialogs.h"

namespace kova::gui::testing {

// The demonstration networks' folder.
inline const QString kDemo = KOVA_GUI_DEMO;

inline QWidget* topLevelNamed(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name) return widget;
  return nullptr;
}

class MainWindow : public ::testing::Test {
 protected:
  MainWindow() : window((application(), dialogs)) { window.show(); }

  QAction& action(const char* name) { return *window.findChild<QAction*>(name); }
  QString status() { return window.findChild<QLabel*>("statusLabel")->text(); }
  void trigger(const char* name) { action(name).trigger(); }

  void openDescription(const QString& file) {
    dialogs.fileAnswers.push_back(kDemo + "/" + file);
    trigger("openDescriptionAction");
  }
  void openPictures(const QStringList& files) {
    QStringList paths;
    for (const QString& file : files) paths << kDemo + "/" + file;
    dialogs.filesAnswers.push_back(paths);
    trigger("openPictureAction");
  }
  // Runs Open Board; once its dialog is up, checks "parallel" when asked and
  // clicks the button.
  void openBoard(const QString& button, bool parallel = false) {
    QTimer::singleShot(0, [=] {
      QWidget& dialog = *QApplication::activeModalWidget();
      if (parallel) dialog.findChild<QCheckBox*>()->click();
      for (QPushButton* shown : dialog.findChildren<QPushButton*>())
        if (shown->text() == button) shown->click();
    });
    trigger("openBoardAction");
  }
  // The classifier's most probable label and its probability.
  std::pair<QString, QString> topLabel() {
    QWidget* view = topLevelNamed("ClassificationResults");
    if (view == nullptr) return {};
    const QTableWidget* table = view->findChild<QTableWidget*>();
    if (table->rowCount() == 0) return {};
    return {table->item(0, 0)->text(), table->item(0, 1)->text()};
  }
  bool anyActionToStart() {
    for (const char* name : {"openBoardAction", "openDescriptionAction", "openPictureAction",
                             "runAction", "runAutoAction"})
      if (action(name).isEnabled()) return true;
    return false;
  }
  // With KOVA_GUI_SCREENSHOTS set, the window as it looks now goes into that
  // folder, for a person to look at.
  void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("KOVA_GUI_SCREENSHOTS");
    if (!folder.isEmpty()) window.grab().save(folder + "/" + name + ".png");
  }
  void pressKey(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
  }

  ScriptedDialogs dialogs;
  KOVAGUI window;
};

}  // namespace kova::gui::testing
