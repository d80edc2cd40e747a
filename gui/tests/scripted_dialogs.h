/*
 * Answers the window's dialogs from queues and records each call. Every open call first appends
 * its kind, caption and filter to shown, then takes the front of its own queue, or an empty string
 * or list once that queue has run out. A test queues answers before acting and reads shown, or
 * only its warnings, afterwards. warning and about only record.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

#include "user_dialogs.h"

namespace kova::gui::testing {

// Answers the window's file choosers from queues and records every dialog
// it was asked to show: kind, caption or title, filter or text.
class ScriptedDialogs : public UserDialogs {
 public:
  struct Shown {
    QString kind;
    QString title;
    QString text;
  };

  std::deque<QString> fileAnswers;
  std::deque<QStringList> filesAnswers;
  std::vector<Shown> shown;

  QString openFileName(QWidget*, const QString& caption, const QString& filter) override {
    shown.push_back({"file", caption, filter});
    return take(fileAnswers);
  }
  QStringList openFileNames(QWidget*, const QString& caption, const QString& filter) override {
    shown.push_back({"files", caption, filter});
    return take(filesAnswers);
  }
  void warning(const QString& title, const QString& text) override {
    shown.push_back({"warning", title, text});
  }
  void about(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"about", title, text});
  }

  std::vector<Shown> warnings() const {
    std::vector<Shown> found;
    for (const Shown& dialog : shown)
      if (dialog.kind == "warning") found.push_back(dialog);
    return found;
  }

 private:
  template <typename Answer>
  static Answer take(std::deque<Answer>& answers) {
    // The front is copied before it is popped, because popping first would destroy the value being
    // returned.
    if (answers.empty()) return {};
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace kova::gui::testing
