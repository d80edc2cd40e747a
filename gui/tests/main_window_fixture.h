#pragma once

// The main window with its file choosers and message boxes answered by a
// script, and the actions and views its tests drive and read.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>

#include "kovagui.h"
#include "qt_application.h"
#include "scripted_dialogs.h"

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace kova::gui::testing {

// The demonstration networks' folder.
inline const QString kDemo = KOVA_GUI_DEMO;

inline QWidget* topLevelNamed(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name) return widget;
  return nullptr;
}

// What a continuous run showed until the classifier's fourth result.
struct RunAutoTrace {
  QStringList picturesBeforeResults;    // shown while no result was
  QStringList labels;                   // the top labels, in the order they changed
  bool resultsMatchPictures = true;     // each label named the picture shown with it
  bool statusNamesShownPicture = true;  // the status line named the picture shown
};

class MainWindow : public ::testing::Test {
 protected:
  MainWindow() : window((application(), dialogs)) { window.show(); }

  QAction& action(const char* name) { return *window.findChild<QAction*>(name); }
  // The whole status line; the label may show its paths shortened.
  QString status() { return window.findChild<QWidget*>("statusLabel")->toolTip(); }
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
  // Runs Open Board; once its dialog is up, hands the dialog to answer.
  void openBoard(const std::function<void(QWidget& dialog)>& answer) {
    QTimer::singleShot(0, [=] { answer(*QApplication::activeModalWidget()); });
    trigger("openBoardAction");
  }
  // Runs Open Board: checks the radio button with that id when given, checks
  // "parallel" when asked and clicks the button.
  void openBoard(const QString& button, bool parallel = false, int boardId = -1) {
    openBoard([=](QWidget& dialog) {
      if (boardId >= 0) dialog.findChildren<QRadioButton*>().at(boardId)->click();
      if (parallel) dialog.findChild<QCheckBox*>()->click();
      for (QPushButton* shown : dialog.findChildren<QPushButton*>())
        if (shown->text() == button) shown->click();
    });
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
  // The classification results, a window of their own, go beside it.
  void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("KOVA_GUI_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QImage shot = window.grab().toImage();
    QWidget* results = topLevelNamed("ClassificationResults");
    if (results != nullptr && results->isVisible()) {
      const QImage table = results->grab().toImage();
      QImage both(shot.width() + table.width(), std::max(shot.height(), table.height()),
                  QImage::Format_RGB32);
      both.fill(Qt::white);
      QPainter painter(&both);
      painter.drawImage(0, 0, shot);
      painter.drawImage(shot.width(), 0, table);
      painter.end();
      shot = both;
    }
    shot.save(folder + "/" + name + ".png");
  }
  void pressKey(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
  }

  // Runs Run Auto with a classifier over pictures named by their colours,
  // watching the window from a timer, and stops it with Escape once the
  // fourth result shows.
  RunAutoTrace runAutoUntilFourResults() {
    RunAutoTrace trace;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const QString picture = QFileInfo(window.windowFilePath()).baseName();
      const QString label = topLabel().first;
      trace.statusNamesShownPicture =
          trace.statusNamesShownPicture && status().contains("/" + picture + ".png. ");
      if (label.isEmpty()) {
        if (trace.picturesBeforeResults.isEmpty() || trace.picturesBeforeResults.back() != picture)
          trace.picturesBeforeResults << picture;
        return;
      }
      trace.resultsMatchPictures = trace.resultsMatchPictures && label == picture;
      if (trace.labels.isEmpty() || trace.labels.back() != label) trace.labels << label;
      if (trace.labels.size() == 4) {
        poll.stop();
        pressKey(Qt::Key_Escape);
      }
    });
    poll.start(0);
    trigger("runAutoAction");
    return trace;
  }

  ScriptedDialogs dialogs;
  KOVAGUI window;
};

}  // namespace kova::gui::testing
