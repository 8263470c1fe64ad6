// fenwix-viewer's window: a thin Qt layer that turns events into calls on the
// portable viewer core (folder, viewport, facts, commands) and shows the
// engine's pixels. Qt draws only the chrome around them.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPageSize>
#include <QWidget>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "platform/surface.h"
#include "preview/loadeddesign.h"
#include "viewer/commands.h"
#include "viewer/folder.h"
#include "viewer/player.h"
#include "viewer/viewport.h"

class QAction;
class QLabel;
class QLocale;
class QPrinter;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace fenwix::viewer {

// The player's timer; PlayClock keeps the pace whatever it really fires at.
inline constexpr int kPlayTickMs = 30;
// Printing draws the picture at the printer's resolution, at most this fine
// (finer gives nothing on paper and costs memory by the square).
inline constexpr int kMaxPrintDotsPerInch = 600;

// The paper a new print starts on: Letter where the locale measures in
// inches, A4 elsewhere.
QPageSize PaperFor(const QLocale& locale);

// The engine's view of `port` into `out` (its size), drawn in tiles where
// the port is larger than one drawing; the first `upto` stitches.
bool DrawPort(const LoadedDesign& design, const Viewport& port, ViewLook look, RgbaColor background,
              std::int64_t upto, RgbaImage& out);

// The view: the engine's picture of the viewport, in device pixels.
class DesignView : public QWidget {
  Q_OBJECT
 public:
  explicit DesignView(QWidget* parent = nullptr);

  // The design to show (null: nothing) and how; fits a new design.
  void SetDesign(std::shared_ptr<const LoadedDesign> design);
  void SetLook(ViewLook look, RgbaColor background);
  // The stitch player's position: the first `upto` stitches are shown.
  void SetUpto(std::int64_t upto);
  Viewport& Port() { return viewport_; }
  // Redraws after a change of the viewport.
  void ViewChanged();
  // What is shown, in device pixels (straight alpha RGBA).
  const RgbaImage& Picture() const { return picture_; }
  QImage PictureImage() const;
  // The view's side in device pixels.
  QSize DeviceSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Render();

  std::shared_ptr<const LoadedDesign> design_;
  ViewLook look_ = ViewLook::kRealistic;
  RgbaColor background_{255, 255, 255, 255};
  std::int64_t upto_ = kAllStitches;
  Viewport viewport_;
  RgbaImage picture_;
  // Draws the sewing order stitch by stitch while the view stays the same.
  std::optional<StitchPlayer> player_;
  QPointF drag_from_;
  bool dragging_ = false;
};

class ViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit ViewerWindow(QWidget* parent = nullptr);
  ~ViewerWindow() override;

  // Opens a design and lists its folder for Page Up / Page Down.
  void OpenDesign(const std::filesystem::path& path);
  // The next or previous design of the folder; false at the end.
  bool Browse(bool forward);
  void Run(Command command);
  // Writes the view as a PNG, whole or not at all; false (and the reason in
  // `problem`) when it cannot.
  bool SavePicture(const QString& path, QString& problem);
  // Prints the sheet (title, picture, facts, thread sequence) on `printer`,
  // which the caller set up; false when nothing could be printed.
  bool PrintTo(QPrinter& printer, bool real_size);

  const std::filesystem::path& Current() const { return folder_.Current(); }
  const LoadedDesign* Design() const { return design_.get(); }
  DesignView* View() const { return view_; }
  QAction* Action(Command command) const { return actions_.at(command); }
  QTreeWidget* FactsPanel() const { return facts_; }
  QTreeWidget* ThreadList() const { return threads_; }
  QSlider* PlayerSlider() const { return slider_; }
  QString PlayerText() const;
  // The stitch player: the first Position() stitches are shown;
  // StitchCount() when the whole design is.
  std::int64_t Position() const { return position_; }
  bool Playing() const { return playing_; }
  QString FailureText() const;
  bool ShowsFailure() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void Load(const std::filesystem::path& path);
  void ShowFacts();
  void ApplyLook();
  void OpenWithDialog();
  void SaveWithDialog();
  void PrintWithDialog(bool real_size);
  void SeekPlayer(std::int64_t position);
  void StepBlock(bool forward);
  void TogglePlay();
  void OnTick();
  void StopPlaying();
  void UpdatePlayer();
  void SetBackground(RgbaColor background);
  void ChooseBackground();
  double DevicePixelsPerInch() const;
  bool FocusTakesKey(const QKeyEvent& key) const;

  FolderBrowser folder_;
  std::shared_ptr<const LoadedDesign> design_;
  bool metric_ = true;
  ViewLook look_ = ViewLook::kRealistic;
  RgbaColor background_{255, 255, 255, 255};
  DesignView* view_ = nullptr;
  QLabel* failure_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QTreeWidget* facts_ = nullptr;
  QTreeWidget* threads_ = nullptr;
  std::map<Command, QAction*> actions_;
  QSlider* slider_ = nullptr;
  QLabel* position_text_ = nullptr;
  std::map<Command, QPushButton*> buttons_;
  QTimer* timer_ = nullptr;
  QElapsedTimer clock_time_;
  PlayClock clock_;
  std::int64_t position_ = 0;  // StitchCount() when the whole design is shown
  std::int64_t played_to_ = 0;  // where the last tick put the player
  bool playing_ = false;
};

// Settings keys, shared with the tests.
inline constexpr char kLookKey[] = "view/look";
inline constexpr char kBackgroundKey[] = "view/background";

}  // namespace fenwix::viewer
