/*
 * Implements the dialog seam with Qt's static file dialogs and message boxes, passing each call
 * straight through; every call blocks until the person answers.
 */
#include "user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kova::gui {

QString QtDialogs::openFileName(QWidget* parent, const QString& caption, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QStringList QtDialogs::openFileNames(QWidget* parent, const QString& caption,
                                     const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

void QtDialogs::warning(const QString& title, const QString& text) {
  // Always without a parent, so the box is not tied to any window, and it shows only an Ok button.
  QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

void QtDialogs::about(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::about(parent, title, text);
}

}  // namespace kova::gui
