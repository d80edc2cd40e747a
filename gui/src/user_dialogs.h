#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kova::gui {

// The file choosers and message boxes the window opens. They wait for a
// person, so the window reaches them through this seam, which tests answer.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
  virtual QStringList openFileNames(QWidget* parent, const QString& caption,
                                    const QString& filter) = 0;
  virtual void warning(const QString& title, const QString& text) = 0;
  virtual void about(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The toolkit's own dialogs.
class QtDialogs : public UserDialogs {
 public:
  QString openFileName(QWidget* parent, const QString& caption, const QString& filter) override;
  QStringList openFileNames(QWidget* parent, const QString& caption,
                            const QString& filter) override;
  void warning(const QString& title, const QString& text) override;
  void about(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace kova::gui
