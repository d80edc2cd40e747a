/*
 * Implements the main window: menus to open a board, a description and pictures and to run once or
 * continuously, a scrolling view of the current picture, and a status line. Each step builds on
 * the one before: a description opens its model on the chosen board and is checked against it,
 * pictures are decoded into input tensors for that model, and runs send tensors to the board
 * session and pass its outputs to the results view. Board calls go through runTask, which marks
 * the window busy so updateStatusLine disables every action that could change the model, outputs
 * or pictures while they are in use.
 */
#include "kovagui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>

#include <chrono>
#include <cmath>
#include <limits>

#include "abort_keys.h"
#include "description_checks.h"
#include "kova.h"
#include "load_picture.h"
#include "model_files.h"
#include "open_board_dialog.h"
#include "task_runner.h"

namespace kova::gui {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

QString boardTypeText(std::uint32_t boardType) {
  return " (" + QString::fromStdString(boardTypeName(boardType)) + "), ";
}

}  // namespace

QString frameRateText(double secondsPerFrame) {
  // A time of zero, or within epsilon of it, shows 0.00 rather than being divided by; 0.25 seconds
  // shows 4.00.
  if (std::fabs(secondsPerFrame) <= std::numeric_limits<double>::epsilon()) return "0.00";
  return QString::number(1.0 / secondsPerFrame, 'f', 2);
}

KOVAGUI::KOVAGUI(UserDialogs& dialogs)
    : dialogs(dialogs),
      imageLabel(new QLabel),
      statusLabel(new StatusLine),
      scrollArea(new QScrollArea),
      progressBar(new QProgressBar) {
  imageLabel->setObjectName("imageLabel");
  imageLabel->setBackgroundRole(QPalette::Base);
  imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // With scaled contents the label stretches the picture to whatever size the label is given.
  imageLabel->setScaledContents(true);
  statusLabel->setObjectName("statusLabel");
  statusBar()->addWidget(statusLabel, 1);

  scrollArea->setObjectName("scrollArea");
  scrollArea->setBackgroundRole(QPalette::Dark);
  scrollArea->setWidget(imageLabel);
  // Hidden until the first picture is shown.
  scrollArea->setVisible(false);
  setCentralWidget(scrollArea);

  progressBar->setObjectName("progressBar");
  // A range of 0 to 0 turns the bar into a busy indicator with no progress value.
  progressBar->setRange(0, 0);
  progressBar->setTextVisible(false);
  progressBar->setVisible(false);
  statusBar()->addPermanentWidget(progressBar, 0);

  QMenu& file = *menuBar()->addMenu(tr("&File"));
  openBoardAction =
      addAction(file, tr("Open &Board..."), QKeySequence("Ctrl+B"), &KOVAGUI::openBoard);
  openBoardAction->setObjectName("openBoardAction");
  openBoardAction->setCheckable(true);
  // Stays checked; updateStatusLine sets it again on every call.
  openBoardAction->setChecked(true);
  openDescriptionAction = addAction(file, tr("Open &Description..."), QKeySequence("Ctrl+D"),
                                    &KOVAGUI::openDescription);
  openDescriptionAction->setObjectName("openDescriptionAction");
  openDescriptionAction->setCheckable(true);
  openPictureAction =
      addAction(file, tr("Open &Picture..."), QKeySequence("Ctrl+P"), &KOVAGUI::openPicture);
  openPictureAction->setObjectName("openPictureAction");
  openPictureAction->setCheckable(true);
  // Pictures are decoded to fit the description's model input, so this waits for a description.
  openPictureAction->setEnabled(false);
  file.addSeparator();
  runAction = addAction(file, tr("&Run"), QKeySequence("Ctrl+R"), &KOVAGUI::run);
  runAction->setObjectName("runAction");
  runAction->setEnabled(false);
  runAutoAction =
      addAction(file, tr("Run &Auto (space to abort)"), QKeySequence("Ctrl+A"), &KOVAGUI::runAuto);
  runAutoAction->setObjectName("runAutoAction");
  runAutoAction->setEnabled(false);
  file.addSeparator();
  exitAction = file.addAction(tr("E&xit"), this, &QWidget::close);
  exitAction->setObjectName("exitAction");
  exitAction->setShortcut(QKeySequence("Ctrl+X"));
  // Tasks disable the menu bar, and with it the shortcuts of its menus: the
  // window's own copy of Exit keeps Ctrl+X working then, from every window.
  exitAction->setShortcutContext(Qt::ApplicationShortcut);
  QWidget::addAction(exitAction);
  QMenu& help = *menuBar()->addMenu(tr("&Help"));
  aboutAction = addAction(help, tr("About"), QKeySequence(), &KOVAGUI::showAbout);
  aboutAction->setObjectName("aboutAction");

  const QSize available = QGuiApplication::primaryScreen()->availableSize();
  // Starts at three fifths of the primary screen's available width and height.
  resize(qRound(available.width() * 3 / 5.0), qRound(available.height() * 3 / 5.0));
  updateStatusLine();
}

KOVAGUI::~KOVAGUI() {
  board.destroyInstances();
  resultsView.reset();
}

QAction* KOVAGUI::addAction(QMenu& menu, const QString& text, const QKeySequence& shortcut,
                            void (KOVAGUI::*handler)()) {
  QAction* action = menu.addAction(text, this, handler);
  action->setShortcut(shortcut);
  return action;
}

void KOVAGUI::updateStatusLine() {
  // While an action is under way nothing may start another: a new
  // description would resize the outputs the runtime writes into, a new
  // board would empty the pictures the next frame takes.
  const bool idle = !working();
  const bool ready = !descriptionPath.isEmpty() && !pictures.isEmpty();
  openBoardAction->setChecked(true);
  openBoardAction->setEnabled(idle);
  openDescriptionAction->setChecked(!descriptionPath.isEmpty());
  openDescriptionAction->setEnabled(idle);
  openPictureAction->setChecked(!pictures.isEmpty());
  // Picture opening needs a description, since each picture is converted for its model's input.
  openPictureAction->setEnabled(idle && !descriptionPath.isEmpty());
  runAction->setEnabled(idle && ready);
  runAutoAction->setEnabled(idle && ready);

  std::vector<StatusLine::Part> parts;
  parts.push_back(
      {tr("Board %1").arg(board.choice.boardNumber) + boardTypeText(board.choice.boardType),
       false});
  if (descriptionPath.isEmpty()) {
    parts.push_back({tr("no description, "), false});
  } else {
    parts.push_back({tr("description: "), false});
    parts.push_back({descriptionPath, true});
    parts.push_back({", ", false});
  }
  if (pictures.isEmpty()) {
    parts.push_back({tr("no picture. "), false});
  } else {
    parts.push_back({tr("picture: "), false});
    parts.push_back({shownPicture, true});
    parts.push_back({". ", false});
  }
  // The measured rate from secondsPerFrame comes first, then in brackets the fps value the runtime
  // last reported.
  statusLabel->setLine(std::move(parts), frameRateText(secondsPerFrame) + " (" +
                                             QString::number(fps, 'f', 2) + ") fps.");
}

void KOVAGUI::runTask(const std::function<void()>& task) {
  taskRunning = true;
  updateStatusLine();
  // The guard's destructor clears the busy flag and refreshes the actions even when the task
  // throws, so a failure never leaves the menus disabled.
  struct TaskEnd {
    KOVAGUI& window;
    ~TaskEnd() {
      window.taskRunning = false;
      window.updateStatusLine();
    }
  } end{*this};
  gui::runTask(task, *menuBar(), *progressBar);
}

void KOVAGUI::warnAbout(const QString& title, const std::exception& error) {
  dialogs.warning(title, QString::fromStdString(error.what()));
}

void KOVAGUI::openDescription() {
  if (working()) return;
  const QString path =
      dialogs.openFileName(this, tr("Open NN description File"), tr("XML Files (*.xml)"));
  // Choosing the current file again changes nothing; the description is not reread.
  if (path.isEmpty() || path == descriptionPath) {
    updateStatusLine();
    return;
  }
  // Path and pictures are cleared first, so a failure below leaves no description marked open and
  // running disabled.
  descriptionPath.clear();
  pictures.clear();
  try {
    readNnDescription(description, path.toStdString());
    // The description's model has to be opened on the board before its shapes can be checked.
    runTask([this] { openSession(); });
    // The new shapes are checked before they replace the current ones, from which output buffers
    // and the results view are built.
    NnShapes opened = board.shapes();
    checkDescriptionFitsModel(description, opened, board.planar());
    shapes = std::move(opened);
    // The view keeps references to the window's description, shapes and image, so later changes to
    // those members reach it.
    createResultsView(resultsView, description, shapes, image, *imageLabel);
    descriptionPath = path;
  } catch (const std::exception& error) {
    warnAbout(tr("Description Opening Error"), error);
  }
  updateStatusLine();
}

void KOVAGUI::openSession() {
  board.open(loadModel(description.model, board.choice.boardType), description.model);
}

void KOVAGUI::openPicture() {
  if (working()) return;
  const QStringList chosen = dialogs.openFileNames(
      this, tr("Open Picture"), tr("Picture files (*.bmp *.gif *.jpeg *.jpg *.png)"));
  // No selection, or the same selection again, leaves everything as it was, status line included.
  if (chosen.isEmpty() || chosen == pictures) return;
  pictures.clear();
  try {
    // Only the first picture is decoded now; the others load as runs reach them, and a failure
    // here leaves pictures empty.
    currentPicture = chosen.front();
    loadCurrentPicture();
    showImage();
    pictures = chosen;
    nextPicture = 0;
  } catch (const std::exception& error) {
    warnAbout(tr("Open Picture"), error);
  }
  updateStatusLine();
}

void KOVAGUI::loadCurrentPicture() {
  const bool planar = board.planar();
  // The picture is decoded and converted for input 0's shape and the board family's layout.
  PictureTensor picture = loadPicture(
      makePictureRequest(currentPicture.toStdString(), description, shapes.inputs.at(0), planar),
      planar);
  image = std::move(picture.image);
  inputTensor = std::move(picture.tensor);
}

void KOVAGUI::showImage() {
  imageLabel->setPixmap(QPixmap::fromImage(image));
  imageLabel->adjustSize();
  scrollArea->setVisible(true);
  shownPicture = currentPicture;
  setWindowFilePath(shownPicture);
}

void KOVAGUI::processFrame(NnOutputs& outputs) {
  // A single run always uses instance 0, unit 0, and waits for that frame's outputs straight away.
  board.submit(0, 1, inputTensor);
  board.collect(0, 1, outputs, fps);
}

void KOVAGUI::processFrames(NnOutputs& outputs, std::uint32_t units, std::uint64_t slotCount,
                            std::uint64_t frame) {
  board.submit(frame, units, inputTensor);
  // With 8 slots, frames 0 to 6 only fill the pipeline; frame 7 is submitted and frame 0
  // collected, freeing frame 0's slot just before frame 8 reuses it.
  if (frame + 1 < slotCount) return;  // the pipeline is still filling
  const std::uint64_t collected = frame + 1 - slotCount;
  if (slotCount > 1) {
    // Show the picture the collected outputs belong to.
    currentPicture = pictures.at(static_cast<int>(collected % pictures.size()));
    loadCurrentPicture();
  }
  board.collect(collected, units, outputs, fps);
}

void KOVAGUI::run() {
  if (working()) return;
  try {
    NnOutputs outputs;
    prepareOutputs(shapes, outputs);
    const std::uint64_t index = nextPicture;
    // nextPicture wraps to 0 after the last picture, so repeated runs cycle through the selection.
    if (++nextPicture >= static_cast<std::uint64_t>(pictures.size())) nextPicture = 0;
    currentPicture = pictures.at(static_cast<int>(index));
    loadCurrentPicture();
    // Timing starts after the picture is loaded, so it covers only the board call.
    const Clock::time_point start = Clock::now();
    runTask([&] { processFrame(outputs); });
    secondsPerFrame = secondsSince(start);
    showImage();
    if (resultsView) resultsView->show(outputs);
    updateStatusLine();
    QCoreApplication::processEvents();
  } catch (const std::exception& error) {
    warnAbout(tr("Frame Processing Error"), error);
  }
}

void KOVAGUI::runAuto() {
  if (working()) return;
  try {
    NnOutputs outputs;
    prepareOutputs(shapes, outputs);
    const std::uint32_t units = board.unitsPerInstance();
    // Slots are the unit and instance pairs frames rotate through; 4 units on 2 boards give 8
    // slots.
    const std::uint64_t slotCount = std::uint64_t{units} * board.handles().size();
    autoRunning = true;
    // Space or Escape in any window clears autoRunning, which the loop checks before each frame;
    // the filter goes away when this scope ends.
    const AbortKeys abortKeys([this] { autoRunning = false; });
    const Clock::time_point start = Clock::now();
    std::uint64_t frame = 0;
    // Closing the window hides it, which also ends the loop.
    while (autoRunning && isVisible()) {
      currentPicture = pictures.at(static_cast<int>(frame % pictures.size()));
      loadCurrentPicture();
      runTask([&] { processFrames(outputs, units, slotCount, frame); });
      ++frame;
      // The rate averages over every frame since the start: 10 seconds over 250 frames gives 0.04
      // seconds a frame, 25 fps.
      secondsPerFrame = secondsSince(start) / static_cast<double>(frame);
      showImage();
      // Before the pipeline is full the outputs belong to no frame yet.
      if (resultsView && frame >= slotCount) resultsView->show(outputs);
      updateStatusLine();
      QCoreApplication::processEvents();  // Space, Escape and closing act here
    }
    autoRunning = false;
    // Waits for every unit after the loop, since the last slotCount - 1 frames were submitted but
    // never collected.
    board.drain();
  } catch (const std::exception& error) {
    autoRunning = false;
    warnAbout(tr("Frame Processing Error"), error);
  }
  updateStatusLine();
}

void KOVAGUI::showAbout() {
  std::uint32_t major = 0, minor = 0, patch = 0;
  KOVA_GetLibVersion(&major, &minor, &patch);
  dialogs.about(this, tr("KOVA GUI"),
                tr("KOVA version: ") + QString("%1.%2.%3").arg(major).arg(minor).arg(patch));
}

void KOVAGUI::openBoard() {
  if (working()) return;
  try {
    OpenBoardDialog dialog;
    // A confirmed board choice drops the description and pictures, which were made for the
    // previous board's model and layout.
    if (dialog.chooseBoard(board)) {
      descriptionPath.clear();
      pictures.clear();
    }
  } catch (const std::exception& error) {
    warnAbout(tr("Board Opening Error"), error);
    // A failed Blink has already destroyed the instances the description ran on.
    if (board.handles().empty()) {
      descriptionPath.clear();
      pictures.clear();
    }
  }
  updateStatusLine();
}

void KOVAGUI::keyPressEvent(QKeyEvent* event) {
  // F11 toggles full screen; every key is accepted here, so none propagates further.
  if (isAbortKey(*event)) autoRunning = false;
  if (event->key() == Qt::Key_F11) {
    if (windowState() & Qt::WindowFullScreen)
      showNormal();
    else
      showFullScreen();
  }
  event->accept();
}

void KOVAGUI::closeEvent(QCloseEvent* event) {
  // The results view, which may be a window of its own, is released first so it goes with the main
  // window.
  resultsView.reset();
  // Clearing autoRunning ends a continuous run at its next check, and isVisible is false once this
  // close completes.
  if (autoRunning) {
    autoRunning = false;
    // During a task the worker is calling the instances: Run Auto drains
    // them itself once the task is over.
    if (!taskRunning) {
      try {
        board.drain();
      } catch (const std::exception& error) {
        warnAbout(tr("Frame Processing Error"), error);
      }
    }
  }
  event->accept();
}

}  // namespace kova::gui
