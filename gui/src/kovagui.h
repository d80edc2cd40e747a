#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board_session.h"
#include "nn_description.h"
#include "nn_results.h"
#include "nn_shapes.h"
#include "status_line.h"
#include "user_dialogs.h"

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;

namespace kova::gui {

// The demonstration's main window: choose a board, open a network
// description, open pictures and run them through the network once or
// continuously. Long operations run on a worker thread (runTask) while the
// window keeps answering; actions that would start another one are disabled
// meanwhile. Actions, labels and the progress bar carry object names (their
// member names) so tests can find them.
class KOVAGUI : public QMainWindow {
  Q_OBJECT

 public:
  explicit KOVAGUI(UserDialogs& dialogs);
  ~KOVAGUI() override;

  void updateStatusLine();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* addAction(QMenu& menu, const QString& text, const QKeySequence& shortcut,
                     void (KOVAGUI::*handler)());
  void runTask(const std::function<void()>& task);
  // Some action is under way: a task, or Run Auto between its tasks.
  bool working() const { return taskRunning || autoRunning; }

  void openBoard();
  void openDescription();
  void openPicture();
  void run();
  void runAuto();
  void showAbout();

  void openSession();
  void processFrame(NnOutputs& outputs);
  void processFrames(NnOutputs& outputs, std::uint32_t units, std::uint64_t slotCount,
                     std::uint64_t frame);
  void loadCurrentPicture();
  void showImage();
  void warnAbout(const QString& title, const std::exception& error);

  UserDialogs& dialogs;
  NnDescription description{};
  NnShapes shapes;
  BoardSession board;
  QString descriptionPath;
  QStringList pictures;
  QString currentPicture;
  // The picture on screen, whose results are shown: during a continuous run
  // currentPicture is already the next frame's.
  QString shownPicture;
  QImage image;
  std::vector<float> inputTensor;
  double secondsPerFrame = 0;
  double fps = 0;
  bool autoRunning = false;
  bool taskRunning = false;
  QLabel* imageLabel;
  StatusLine* statusLabel;
  QScrollArea* scrollArea;
  QProgressBar* progressBar;
  QAction* openBoardAction = nullptr;
  QAction* openDescriptionAction = nullptr;
  QAction* openPictureAction = nullptr;
  QAction* runAction = nullptr;
  QAction* runAutoAction = nullptr;
  QAction* exitAction = nullptr;
  QAction* aboutAction = nullptr;
  std::unique_ptr<NnResults> resultsView;
  std::uint64_t nextPicture = 0;
};

// The status line's rate: frames per second with two decimals, "0.00" when
// no frame has been timed.
QString frameRateText(double secondsPerFrame);

}  // namespace kova::gui
