/*
 * The Qt viewer window: DesignView keeps one rendered picture of the loaded design, rendered
 * through a Viewport that wheel zoom and drag pan change, and keeps a stitch player while only
 * part of the design is shown. ViewerWindow builds its menus and the player buttons from the
 * command table, and both kinds call Run. Load replaces design_, hands it to the view, fills the
 * facts and thread lists, then refreshes the slider and buttons in UpdatePlayer. Playing keeps
 * position_ and played_to_ in step with a PlayClock driven by a QTimer. The view's picture is what
 * gets copied and saved; printing renders a fresh picture at printer resolution.
 */
#include "viewerwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "formats/formattable.h"
#include "platform/png.h"
#include "preview/menutext.h"
#include "viewer/facts.h"
#include "viewer/keys.h"
#include "viewer/look.h"
#include "viewer/renderworker.h"

namespace fenwix::viewer {

namespace fs = std::filesystem;

namespace {

// Side in pixels of each thread's colour swatch, used both for the pixmap and for the thread
// list's icon size.
constexpr int kSwatchSide = 16;

// The design buttons and the player's, left to right, as the Windows viewer's.
struct PlayerButton {
  const char* text;
  Command command;
};
// Each entry becomes a QPushButton stored in buttons_ under its command; UpdatePlayer looks up
// kPlayPause, kPrevious and kNext by key, so those three must stay in the table.
constexpr PlayerButton kPlayerButtons[] = {
    {"< Design", Command::kPrevious},  {"Design >", Command::kNext},        {"|<", Command::kBlockBack},
    {"<", Command::kStitchBack},       {"Play", Command::kPlayPause},      {">", Command::kStitchForward},
    {">|", Command::kBlockForward},
};
// Qt's angleDelta counts eighths of a degree, 120 for a usual wheel notch; finer wheels give
// fractions, and zoom then uses kZoomStep raised to a fractional power.
constexpr double kWheelNotch = 120.0;
// When a screen reports no physical size, real size assumes the common 96.
constexpr double kFallbackDotsPerInch = 96.0;

// The size is passed explicitly, so the whole std::string is converted, including any embedded
// null bytes.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The command table's and the format table's texts are plain ASCII.
QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// encodeName and decodeName use the local 8-bit file name encoding, so PathOf and NameOf are
// inverses for paths that round-trip through Qt.
fs::path PathOf(const QString& name) { return fs::path(QFile::encodeName(name).toStdString()); }

QString NameOf(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

// Alpha is forced to 255, so a colour picked in the dialog is always opaque and replaces a
// transparent background.
RgbaColor ColorOf(const QColor& color) {
  return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
          static_cast<std::uint8_t>(color.blue()), 255};
}

// One filter for every design, one per format, then everything; Linux file
// names are case-sensitive, so both cases of each extension are listed.
QString OpenFilters() {
  // every collects the patterns for the combined first filter; each gets one entry per format,
  // which is how the file dialog separates them with ";;".
  QStringList every;
  QStringList each;
  for (const DesignFormat& format : DesignFormatTable) {
    // Formats the viewer cannot preview are left out of both lists.
    if (!format.Previewable()) continue;
    const QString lower = "*." + Latin1(format.extension);
    // For an extension "abc" the pattern is "*.abc *.ABC"; mixed-case names are not matched.
    const QString pattern = lower + " " + lower.toUpper();
    every << pattern;
    each << Latin1(format.name) + " (" + pattern + ")";
  }
  return "Embroidery designs (" + every.join(' ') + ");;" + each.join(";;") + ";;All files (*)";
}

// Maps a Qt key to the ControlKey used to decide whether the focused control wants it; C and
// Insert count as copy, and A as select all, only with Control held, so plain letters never block
// a shortcut.
std::optional<ControlKey> KeyOf(const QKeyEvent& key) {
  const bool control = key.modifiers().testFlag(Qt::ControlModifier);
  switch (key.key()) {
    case Qt::Key_Left: return ControlKey::kLeft;
    case Qt::Key_Right: return ControlKey::kRight;
    case Qt::Key_Up: return ControlKey::kUp;
    case Qt::Key_Down: return ControlKey::kDown;
    case Qt::Key_Home: return ControlKey::kHome;
    case Qt::Key_End: return ControlKey::kEnd;
    case Qt::Key_PageUp: return ControlKey::kPageUp;
    case Qt::Key_PageDown: return ControlKey::kPageDown;
    case Qt::Key_C:
    case Qt::Key_Insert: return control ? std::optional(ControlKey::kCopy) : std::nullopt;
    case Qt::Key_A: return control ? std::optional(ControlKey::kSelectAll) : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

// Letter paper for the US imperial measurement system, A4 for every other locale, including the UK
// imperial one.
QPageSize PaperFor(const QLocale& locale) {
  return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

// Returns false for a design that failed to load without touching out; otherwise renders it at the
// viewport's window size through its tiles, with upto limiting how many stitches are drawn.
bool DrawPort(const LoadedDesign& design, const Viewport& port, ViewLook look, RgbaColor background,
              std::int64_t upto, RgbaImage& out) {
  if (!design.Ok()) return false;
  ViewRequest request;
  request.look = look;
  request.background = background;
  request.upto = upto;
  return DrawViewInTiles(design, port.Tiles(), request, port.Width(), port.Height(), out);
}

// StrongFocus lets the view take keys after a click or Tab; WA_OpaquePaintEvent tells Qt not to
// clear the widget before paintEvent draws the picture over it.
DesignView::DesignView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(64, 64);
}

// With no design a 1 × 1 region stands in, so the viewport always has an extent; a new design is
// shown whole and fitted to the window.
void DesignView::SetDesign(std::shared_ptr<const LoadedDesign> design) {
  design_ = std::move(design);
  upto_ = kAllStitches;
  viewport_.SetDesign(design_ ? design_->Extent() : ViewRegion{0, 0, 1, 1});
  viewport_.Fit();
  ViewChanged();
}

void DesignView::SetLook(ViewLook look, RgbaColor background) {
  look_ = look;
  background_ = background;
  ViewChanged();
}

// Widget size in device pixels: 800 × 600 at ratio 1.5 gives 1200 × 900, each side clamped to
// 1..kMaxWindowSide so an empty widget still renders one pixel.
QSize DesignView::DeviceSize() const {
  const double ratio = devicePixelRatioF();
  return {std::clamp(static_cast<int>(std::lround(width() * ratio)), 1, kMaxWindowSide),
          std::clamp(static_cast<int>(std::lround(height() * ratio)), 1, kMaxWindowSide)};
}

// Called after every zoom, pan and look change, so the player is rebuilt for the new region on the
// next partial render.
void DesignView::ViewChanged() {
  // Another view: the player's picture no longer fits it.
  player_.reset();
  Render();
  update();
}

void DesignView::SetUpto(std::int64_t upto) {
  // The slider reports values it was just given; skipping them avoids a needless render.
  if (upto == upto_) return;
  upto_ = upto;
  Render();
  update();
}

// Two ways to a picture: a kept stitch player when part of a single-tile view is shown, otherwise
// a full render, with a plain background fill when there is no design or the render fails.
void DesignView::Render() {
  const QSize size = DeviceSize();
  // kFitMargin is in logical pixels; at ratio 2 a margin of 10 becomes 20 device pixels.
  viewport_.SetMargin(static_cast<int>(std::lround(kFitMargin * devicePixelRatioF())));
  viewport_.SetWindow(size.width(), size.height());
  const bool whole = !design_ || upto_ >= design_->StitchCount();
  // A tiled viewport, or the whole design, always takes the full render below.
  if (design_ && !whole && viewport_.Tiles().size() == 1) {
    // The player keeps its picture: a step draws only the stitches between.
    if (!player_) {
      ViewRequest request;
      request.width = size.width();
      request.height = size.height();
      request.region = viewport_.Region();
      request.look = look_;
      request.background = background_;
      // The player is built once per view and size; ViewChanged and resizeEvent drop it so the
      // next call builds a fresh one.
      player_.emplace(design_->Player(request));
    }
    // A player that is not valid falls through to the full render.
    if (player_->Valid()) {
      player_->SeekTo(upto_);
      picture_ = player_->Image();
      return;
    }
  }
  // Dropped here so a player made for an earlier partial view is not reused after a full render.
  player_.reset();
  if (!design_ || !DrawPort(*design_, viewport_, look_, background_, upto_, picture_)) {
    picture_.width = size.width();
    picture_.height = size.height();
    // The picture is sized to the widget and each pixel gets the first kBytesPerPixel bytes of
    // background_.
    picture_.pixels.resize(static_cast<std::size_t>(size.width()) * size.height() * RgbaImage::kBytesPerPixel);
    for (std::size_t i = 0; i < picture_.pixels.size(); i += RgbaImage::kBytesPerPixel) {
      std::memcpy(&picture_.pixels[i], &background_, RgbaImage::kBytesPerPixel);
    }
  }
}

// The QImage wraps picture_'s buffer rather than owning it, so it is only good until the next
// render; callers that keep it make a copy.
QImage DesignView::PictureImage() const {
  QImage image(picture_.pixels.data(), picture_.width, picture_.height,
               static_cast<qsizetype>(picture_.width) * RgbaImage::kBytesPerPixel, QImage::Format_RGBA8888);
  // With the device pixel ratio set, drawing at (0, 0) maps one picture pixel to one device pixel.
  image.setDevicePixelRatio(devicePixelRatioF());
  return image;
}

void DesignView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Only a background that is not fully opaque gets the checkerboard; the picture is then drawn
  // over it with its alpha.
  if (background_.alpha != 255) {
    // A transparent background shows over the checkerboard, in device pixels
    // as the Windows viewer draws it.
    const double ratio = devicePixelRatioF();
    // kCheckerCell logical pixels in device pixels, at least 1; the tile is two cells square and
    // the brush repeats it.
    const int cell = std::max(static_cast<int>(std::lround(kCheckerCell * ratio)), 1);
    QImage tile(2 * cell, 2 * cell, QImage::Format_Grayscale8);
    for (int y = 0; y < tile.height(); ++y) {
      for (int x = 0; x < tile.width(); ++x) tile.scanLine(y)[x] = CheckerShade(x, y, cell);
    }
    tile.setDevicePixelRatio(ratio);
    painter.fillRect(rect(), QBrush(tile));
  }
  painter.drawImage(QPointF(0, 0), PictureImage());
}

// The player's picture has the old size, so it is dropped; Qt repaints after a resize, so update
// is not called here.
void DesignView::resizeEvent(QResizeEvent*) {
  player_.reset();
  Render();
}

// angleDelta 240 is two notches and zooms by kZoomStep squared about the pointer, whose position
// is turned into device pixels as the viewport uses.
void DesignView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  if (notches == 0) return;
  const double ratio = devicePixelRatioF();
  viewport_.ZoomAbout(std::pow(kZoomStep, notches), event->position().x() * ratio, event->position().y() * ratio);
  ViewChanged();
  event->accept();
}

// Only the left button starts a drag; the other buttons are ignored.
void DesignView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  drag_from_ = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void DesignView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // The move is measured in logical pixels and scaled to device pixels; drag_from_ is updated
  // every move, so PanBy gets increments, not the total.
  const QPointF moved = (event->position() - drag_from_) * devicePixelRatioF();
  drag_from_ = event->position();
  // The design follows the pointer.
  viewport_.PanBy(-moved.x(), -moved.y());
  ViewChanged();
}

void DesignView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  unsetCursor();
}

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
  // Facts are given in metric units only when the system locale is metric.
  metric_ = QLocale::system().measurementSystem() == QLocale::MetricSystem;
  const QSettings settings;
  // The texts the Windows viewer stores; white until the user chose.
  look_ = LookFromText(settings.value(kLookKey).toString().toStdString());
  ViewerLook stored;
  stored.background = BackgroundKind::kWhite;
  BackgroundFromText(settings.value(kBackgroundKey).toString().toStdString(), stored);
  // RequestBackground turns the stored choice into the colour the view and printing use.
  background_ = RequestBackground(stored);

  // The stack shows either the design view or the failure label; Load switches between them.
  view_ = new DesignView;
  failure_ = new QLabel;
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setWordWrap(true);
  failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stack_ = new QStackedWidget;
  stack_->addWidget(view_);
  stack_->addWidget(failure_);

  facts_ = new QTreeWidget;
  facts_->setColumnCount(2);
  facts_->setHeaderHidden(true);
  facts_->setRootIsDecorated(false);
  // The thread list's name column stretches, and the stitch count column keeps its own width.
  threads_ = new QTreeWidget;
  threads_->setColumnCount(2);
  threads_->setHeaderLabels({"Thread", "Stitches"});
  threads_->setRootIsDecorated(false);
  threads_->setIconSize(QSize(kSwatchSide, kSwatchSide));
  threads_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  threads_->header()->setStretchLastSection(false);

  auto* side = new QSplitter(Qt::Vertical);
  side->addWidget(facts_);
  side->addWidget(threads_);
  // Under the view the player's slider, then the design and player buttons
  // with the player's figures.
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the view
  // UpdatePlayer sets the slider under a QSignalBlocker, so only the user's moves reach
  // SeekPlayer.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { SeekPlayer(value); });
  auto* buttons = new QHBoxLayout;
  for (const auto& [text, command] : kPlayerButtons) {
    auto* button = new QPushButton(text);
    button->setFocusPolicy(Qt::NoFocus);
    // The tooltip is the command's menu text without its '&' mnemonic markers, followed by its
    // first key in parentheses.
    button->setToolTip(Latin1(Entry(command).text).remove('&') + " (" + Latin1(Entry(command).keys[0]) + ")");
    // The init-capture copies the command, so each button's lambda keeps its own after the loop.
    connect(button, &QPushButton::clicked, this, [this, command = command] { Run(command); });
    buttons->addWidget(button);
    buttons_[command] = button;
  }
  position_text_ = new QLabel;
  buttons->addWidget(position_text_, 1);
  auto* left = new QWidget;
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(stack_, 1);
  column->addWidget(slider_);
  column->addLayout(buttons);
  // Each tick reads the position from the elapsed time, not from a count of ticks, so late ticks
  // do not slow playing down.
  timer_ = new QTimer(this);
  timer_->setInterval(kPlayTickMs);
  connect(timer_, &QTimer::timeout, this, &ViewerWindow::OnTick);
  // Started once; its elapsed milliseconds are the now_ms every PlayClock call receives.
  clock_time_.start();

  auto* main = new QSplitter(Qt::Horizontal);
  main->addWidget(left);
  main->addWidget(side);
  main->setStretchFactor(0, 1);
  main->setSizes({720, 280});
  setCentralWidget(main);

  // BuildMenus reads look_ to check the realistic-look action, so it runs after the settings are
  // read.
  BuildMenus();
  setAcceptDrops(true);
  setWindowTitle(FromUtf8(WindowTitle({}, 0, 0)));
  view_->SetLook(look_, background_);
  // Needs the slider, buttons and thread list built above.
  UpdatePlayer();
  view_->setFocus();
  // An application-wide filter sees the ShortcutOverride of whichever child has focus.
  qApp->installEventFilter(this);
  resize(1000, 700);
}

ViewerWindow::~ViewerWindow() = default;

// The four top-level menus come first; the Background menu is added to View only after the loop,
// so it follows every View action. Each command becomes an action on the window, so its keys work
// even when its menu is kNone.
void ViewerWindow::BuildMenus() {
  std::map<Menu, QMenu*> menus;
  for (const Menu menu : {Menu::kFile, Menu::kView, Menu::kGo, Menu::kSewingOrder}) {
    menus[menu] = menuBar()->addMenu(Latin1(MenuTitle(menu)));
  }
  menus[Menu::kBackground] = new QMenu(Latin1(MenuTitle(Menu::kBackground)), this);
  for (const CommandEntry& entry : kCommands) {
    auto* action = new QAction(Latin1(entry.text), this);
    QList<QKeySequence> keys;
    for (const std::string_view key : entry.keys) {
      // Empty key strings are skipped; the rest are parsed in Qt's portable text form.
      if (!key.empty()) keys << QKeySequence::fromString(Latin1(key), QKeySequence::PortableText);
    }
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, command = entry.command] { Run(command); });
    addAction(action);
    if (entry.menu != Menu::kNone) {
      QMenu* menu = menus.at(entry.menu);
      if (entry.separator_before) menu->addSeparator();
      menu->addAction(action);
    }
    // actions_ lets Run read the realistic-look action's checked state.
    actions_[entry.command] = action;
  }
  menus.at(Menu::kView)->addMenu(menus.at(Menu::kBackground));
  QAction* look = actions_.at(Command::kRealisticLook);
  // A checkable action toggles before triggered fires, so Run sees the new state.
  look->setCheckable(true);
  look->setChecked(look_ == ViewLook::kRealistic);
}

// Commands that return handle everything themselves; those that break only changed the viewport
// and share the ViewChanged call at the end.
void ViewerWindow::Run(Command command) {
  Viewport& port = view_->Port();
  // kArrowStep logical pixels, in the device pixels the viewport pans by.
  const double step = kArrowStep * view_->devicePixelRatioF();
  switch (command) {
    case Command::kOpen: OpenWithDialog(); return;
    case Command::kSavePicture: SaveWithDialog(); return;
    case Command::kCopyPicture:
      // copy() detaches the image from the view's buffer, which the next render overwrites.
      if (design_ && design_->Ok()) QGuiApplication::clipboard()->setImage(view_->PictureImage().copy());
      return;
    case Command::kQuit: close(); return;
    case Command::kZoomIn: port.ZoomAtCentre(kZoomStep); break;
    case Command::kZoomOut: port.ZoomAtCentre(1 / kZoomStep); break;
    case Command::kFit: port.Fit(); break;
    case Command::kRealSize: port.RealSize(DevicePixelsPerInch()); break;
    case Command::kPanLeft: port.PanBy(-step, 0); break;
    case Command::kPanRight: port.PanBy(step, 0); break;
    case Command::kPanUp: port.PanBy(0, -step); break;
    case Command::kPanDown: port.PanBy(0, step); break;
    case Command::kRealisticLook:
      look_ = actions_.at(Command::kRealisticLook)->isChecked() ? ViewLook::kRealistic : ViewLook::kFlat;
      ApplyLook();
      return;
    case Command::kBackgroundTransparent: SetBackground(kTransparent); return;
    case Command::kBackgroundWhite: SetBackground(RgbaColor{255, 255, 255, 255}); return;
    case Command::kBackgroundBlack: SetBackground(RgbaColor{0, 0, 0, 255}); return;
    case Command::kBackground: ChooseBackground(); return;
    case Command::kReload:
      if (!folder_.Current().empty()) Load(folder_.Current());
      return;
    case Command::kOpenLocation:
      if (!folder_.Current().empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(NameOf(folder_.Current().parent_path())));
      return;
    case Command::kPrint: PrintWithDialog(false); return;
    case Command::kPrintRealSize: PrintWithDialog(true); return;
    case Command::kPlayPause: TogglePlay(); return;
    case Command::kPlayStart: SeekPlayer(0); return;
    case Command::kPlayEnd: SeekPlayer(design_ ? design_->StitchCount() : 0); return;
    // At position 0 this asks for -1, which SeekPlayer clamps to 0 and then ignores as unchanged.
    case Command::kStitchBack: SeekPlayer(position_ - 1); return;
    case Command::kStitchForward: SeekPlayer(position_ + 1); return;
    case Command::kBlockBack: StepBlock(false); return;
    case Command::kBlockForward: StepBlock(true); return;
    case Command::kNext: Browse(true); return;
    case Command::kPrevious: Browse(false); return;
  }
  view_->ViewChanged();
}

// A screen of 110 dots per inch at ratio 2 gives 220 device pixels per inch; no screen, zero or a
// non-finite value falls back to 96.
double ViewerWindow::DevicePixelsPerInch() const {
  // Qt gives the screen's dots per inch in its own (device-independent) pixels.
  const QScreen* screen = this->screen();
  const double dots = screen != nullptr ? screen->physicalDotsPerInch() : 0;
  const double logical = std::isfinite(dots) && dots > 0 ? dots : kFallbackDotsPerInch;
  return logical * view_->devicePixelRatioF();
}

void ViewerWindow::OpenDesign(const fs::path& path) {
  folder_.Open(path);
  // When Open leaves no current file, nothing is loaded and the old design stays.
  if (!folder_.Current().empty()) Load(folder_.Current());
}

bool ViewerWindow::Browse(bool forward) {
  if (folder_.Current().empty()) return false;
  const std::optional<fs::path> next = folder_.Step(forward);
  // At either end of the folder nothing changes and false is returned.
  if (!next) return false;
  Load(*next);
  return true;
}

// Playing stops before position_ changes, and the design starts shown whole; a failed design gives
// the view null so it shows only the background, and the label takes its place.
void ViewerWindow::Load(const fs::path& path) {
  design_ = std::make_shared<const LoadedDesign>(LoadedDesign::FromFile(path));
  StopPlaying();
  position_ = design_->StitchCount();
  view_->SetDesign(design_->Ok() ? design_ : nullptr);
  stack_->setCurrentWidget(design_->Ok() ? static_cast<QWidget*>(view_) : failure_);
  failure_->setText(FailureText());
  // Runs for failed designs too; design_ is always set by this point.
  ShowFacts();
  UpdatePlayer();
  setWindowTitle(FromUtf8(WindowTitle(path, folder_.Place(), folder_.Count())));
}

QString ViewerWindow::PlayerText() const {
  if (!design_ || !design_->Ok()) return {};
  return QString("%1 of %2 stitches").arg(position_).arg(design_->StitchCount());
}

void ViewerWindow::UpdatePlayer() {
  const bool shown = design_ && design_->Ok();
  const std::int64_t count = shown ? design_->StitchCount() : 0;
  {
    const QSignalBlocker quiet(slider_);
    // The slider's int range is clamped; a page step is a twentieth of the stitches, at least 1,
    // so 1,000 stitches step by 50.
    slider_->setRange(0, static_cast<int>(std::min<std::int64_t>(count, INT32_MAX)));
    slider_->setPageStep(static_cast<int>(std::clamp<std::int64_t>(count / 20, 1, INT32_MAX)));
    slider_->setValue(static_cast<int>(std::min<std::int64_t>(position_, INT32_MAX)));
  }
  slider_->setEnabled(shown);
  position_text_->setText(PlayerText());
  for (const auto& [command, button] : buttons_) button->setEnabled(shown);
  buttons_.at(Command::kPlayPause)->setText(playing_ ? "Pause" : "Play");
  // After all buttons follow shown, the design buttons are set again from the folder, so browsing
  // works even past a design that failed to load.
  buttons_.at(Command::kPrevious)->setEnabled(folder_.Previous().has_value());
  buttons_.at(Command::kNext)->setEnabled(folder_.Next().has_value());
  // The block being sewn is the selected row; none when the whole design is shown.
  std::int64_t sewn = 0;
  QTreeWidgetItem* row = nullptr;
  // The temporary empty vector lives as long as the const reference bound to it.
  const std::vector<ThreadBlock>& blocks = shown ? design_->Blocks() : std::vector<ThreadBlock>{};
  for (std::size_t i = 0; i < blocks.size() && position_ < count; ++i) {
    sewn += blocks[i].stitches;
    if (position_ < sewn) {
      row = threads_->topLevelItem(static_cast<int>(i));
      break;
    }
  }
  threads_->clearSelection();
  if (row != nullptr) {
    row->setSelected(true);
    threads_->scrollToItem(row);
  }
}

void ViewerWindow::StopPlaying() {
  playing_ = false;
  timer_->stop();
}

// Clamps to 0..count and ignores an unchanged position, which also absorbs the slider's echo of
// its own value.
void ViewerWindow::SeekPlayer(std::int64_t position) {
  if (!design_ || !design_->Ok()) return;
  const std::int64_t count = design_->StitchCount();
  position = std::clamp<std::int64_t>(position, 0, count);
  if (position == position_) return;
  position_ = position;
  // Played to the end, the player stops with the whole design shown.
  if (position_ == count) StopPlaying();
  view_->SetUpto(position_);
  UpdatePlayer();
}

// With blocks of 100 and 50, starts is {0, 100, 150}: forward from 100 goes to 150, back from 120
// to 100, back from 100 to 0.
void ViewerWindow::StepBlock(bool forward) {
  if (!design_ || !design_->Ok()) return;
  // Block boundaries: 0, then the stitches sewn after each block.
  std::vector<std::int64_t> starts{0};
  for (const ThreadBlock& block : design_->Blocks()) starts.push_back(starts.back() + block.stitches);
  if (forward) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), position_);
    // Past the last boundary the player goes to the full count, which stops playing.
    SeekPlayer(next != starts.end() ? *next : design_->StitchCount());
  } else {
    const auto at = std::lower_bound(starts.begin(), starts.end(), position_);
    SeekPlayer(at != starts.begin() ? *(at - 1) : 0);
  }
}

// The clock is started only after any jump back to 0, so it counts from the position actually
// shown.
void ViewerWindow::TogglePlay() {
  if (!design_ || !design_->Ok()) return;
  if (playing_) {
    StopPlaying();
  } else {
    // From the start when the whole design is shown.
    if (position_ >= design_->StitchCount()) SeekPlayer(0);
    playing_ = true;
    clock_.Start(position_, design_->StitchCount(), clock_time_.elapsed());
    // played_to_ records where the clock last put the player, so OnTick can tell a user's seek
    // from its own.
    played_to_ = position_;
    timer_->start();
  }
  UpdatePlayer();
}

// Playing ends by itself when SeekPlayer reaches the full count and calls StopPlaying.
void ViewerWindow::OnTick() {
  if (!playing_) return;
  const std::int64_t now = clock_time_.elapsed();
  // A seek while playing goes on from where it put the player.
  if (position_ != played_to_) clock_.Start(position_, design_->StitchCount(), now);
  played_to_ = clock_.PositionAt(now);
  // SeekPlayer clamps and ignores an unchanged position, so a tick that advanced no stitch does
  // nothing.
  SeekPlayer(played_to_);
}

// Empty both with no design and with one that loaded.
QString ViewerWindow::FailureText() const {
  if (!design_ || design_->Ok()) return {};
  return FromUtf8(std::string(kCannotDisplayText) + "\n" + std::string(kProbablyCorruptText) + "\n\n" +
                  design_->Message());
}

bool ViewerWindow::ShowsFailure() const { return stack_->currentWidget() == failure_; }

// The thread rows are added in Blocks() order, which UpdatePlayer relies on when it picks a row by
// block index.
void ViewerWindow::ShowFacts() {
  facts_->clear();
  threads_->clear();
  for (const Fact& fact : DesignFacts(folder_.Current(), *design_, metric_)) {
    facts_->addTopLevelItem(new QTreeWidgetItem({FromUtf8(fact.label), FromUtf8(fact.value)}));
  }
  facts_->resizeColumnToContents(0);
  for (const ThreadBlock& block : design_->Blocks()) {
    QPixmap swatch(kSwatchSide, kSwatchSide);
    swatch.fill(QColor(RedOf(block.color), GreenOf(block.color), BlueOf(block.color)));
    auto* item = new QTreeWidgetItem({FromUtf8(BlockName(block)), QString::number(block.stitches)});
    item->setIcon(0, QIcon(swatch));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    threads_->addTopLevelItem(item);
  }
}

// Writes both settings on every change; alpha 0 is stored as transparent and any other alpha as a
// colour.
void ViewerWindow::ApplyLook() {
  QSettings settings;
  ViewerLook chosen;
  chosen.background = background_.alpha == 0 ? BackgroundKind::kTransparent : BackgroundKind::kColor;
  chosen.color = background_;
  settings.setValue(kLookKey, QString::fromStdString(LookText(look_)));
  settings.setValue(kBackgroundKey, QString::fromStdString(BackgroundText(chosen)));
  view_->SetLook(look_, background_);
}

void ViewerWindow::SetBackground(RgbaColor background) {
  background_ = background;
  ApplyLook();
}

void ViewerWindow::ChooseBackground() {
  // The dialog starts at the current colour; cancelling returns an invalid colour and changes
  // nothing.
  const QColor chosen = QColorDialog::getColor(QColor(background_.red, background_.green, background_.blue), this,
                                               "Background colour");
  if (!chosen.isValid()) return;
  background_ = ColorOf(chosen);
  ApplyLook();
}

void ViewerWindow::OpenWithDialog() {
  // The dialog opens in the current design's folder, or Qt's default when none is open.
  const QString folder = folder_.Current().empty() ? QString() : NameOf(folder_.Current().parent_path());
  const QString name = QFileDialog::getOpenFileName(this, "Open design", folder, OpenFilters());
  if (!name.isEmpty()) OpenDesign(PathOf(name));
}

void ViewerWindow::SaveWithDialog() {
  if (!design_ || !design_->Ok()) return;
  fs::path suggested = folder_.Current();
  // The suggestion is the current design's name with its extension changed to .png.
  suggested.replace_extension(".png");
  QString name = QFileDialog::getSaveFileName(this, "Save picture as PNG", NameOf(suggested), "PNG pictures (*.png)");
  if (name.isEmpty()) return;
  // A name typed without the extension gets .png appended.
  if (!name.endsWith(".png", Qt::CaseInsensitive)) name += ".png";
  QString problem;
  if (!SavePicture(name, problem)) QMessageBox::warning(this, "Save picture as PNG", problem);
}

// Saves the view's current picture, at the view's size and zoom and with only the stitches the
// player shows.
bool ViewerWindow::SavePicture(const QString& path, QString& problem) {
  const RgbaImage& picture = view_->Picture();
  if (!design_ || !design_->Ok() || picture.pixels.empty()) {
    problem = "There is no picture to save.";
    return false;
  }
  PngWriter writer;
  const std::span<const std::uint8_t> bytes = writer.Encode(picture);
  // Written beside the target and renamed over it once whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    problem = "cannot write " + path + ": " + file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

// Page-range selection is off because the sheet is always printed whole. The resolution is capped
// only after the dialog, since the picture is rendered at printer resolution and the cap bounds
// its pixel count.
void ViewerWindow::PrintWithDialog(bool real_size) {
  if (!design_) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(PaperFor(QLocale::system()));
  printer.setDocName(NameOf(folder_.Current().filename()));
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(Latin1(Entry(real_size ? Command::kPrintRealSize : Command::kPrint).text).remove('&').remove("..."));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return;
  if (printer.resolution() > kMaxPrintDotsPerInch) printer.setResolution(kMaxPrintDotsPerInch);
  if (!PrintTo(printer, real_size)) QMessageBox::warning(this, dialog.windowTitle(), "The design could not be printed.");
}

bool ViewerWindow::PrintTo(QPrinter& printer, bool real_size) {
  if (!design_) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Everything in the printer's own pixels, so that the picture is the
  // engine's pixels one for one.
  const double dots_per_inch = printer.resolution();
  const double dots_per_mm = dots_per_inch / kMmPerInch;
  // The painter's origin is the printable area's corner, so area starts at 0, 0 with the printable
  // size.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect area(0, 0, page.width(), page.height());
  // A line is 5 mm and the font 3.5 mm tall, both in printer pixels, the font at least 1 pixel.
  const int line = static_cast<int>(std::lround(5 * dots_per_mm));
  QFont font = painter.font();
  font.setPixelSize(std::max(static_cast<int>(std::lround(3.5 * dots_per_mm)), 1));
  painter.setFont(font);
  const int text_flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  int y = area.top();
  painter.drawText(QRect(area.left(), y, area.width(), line), text_flags, NameOf(folder_.Current().filename()));
  // The title line is followed by one blank line.
  y += line * 2;

  // The picture takes the upper half of the first page; paper stands for a
  // transparent background.
  const int box_width = std::max(area.width(), 1);
  // From the title's space down to half the page height, at least 1 pixel.
  const int box_height = std::max(area.height() / 2 - y, 1);
  if (design_->Ok()) {
    Viewport port;
    port.SetDesign(design_->Extent());
    port.SetWindow(box_width, box_height);
    if (real_size) port.RealSize(dots_per_inch);
    // A transparent background prints over white paper.
    const RgbaColor paper = background_.alpha == 0 ? RgbaColor{255, 255, 255, 255} : background_;
    RgbaImage picture;
    if (DrawPort(*design_, port, look_, paper, kAllStitches, picture)) {
      const QImage image(picture.pixels.data(), picture.width, picture.height,
                         static_cast<qsizetype>(picture.width) * RgbaImage::kBytesPerPixel, QImage::Format_RGBA8888);
      // Drawn at its pixel size, so each engine pixel is one printer pixel.
      painter.drawImage(QPoint(area.left(), y), image);
    }
  }
  y += box_height + line;

  // The facts, then the thread sequence with swatches, on as many pages as
  // it takes: nothing is left off.
  const auto next_line = [&] {
    y += line;
    if (y + line <= area.bottom()) return true;
    if (!printer.newPage()) return false;
    y = area.top();
    return true;
  };
  for (const Fact& fact : DesignFacts(folder_.Current(), *design_, metric_)) {
    // A fact with an empty label prints only its value.
    const QString text = FromUtf8(fact.label.empty() ? fact.value : fact.label + ": " + fact.value);
    painter.drawText(QRect(area.left(), y, area.width(), line), text_flags, text);
    if (!next_line()) return false;
  }
  for (const ThreadBlock& block : design_->Blocks()) {
    // Advancing before each block leaves one blank line between the facts and the thread sequence.
    if (!next_line()) return false;
    // The swatch is two lines wide and four fifths of a line high, set a tenth of a line down so
    // it sits centred.
    const QRect swatch(area.left(), y + line / 10, line * 2, line * 4 / 5);
    painter.fillRect(swatch, QColor(RedOf(block.color), GreenOf(block.color), BlueOf(block.color)));
    painter.drawRect(swatch);
    painter.drawText(QRect(area.left() + line * 3, y, area.width() - line * 3, line), text_flags,
                     FromUtf8(BlockName(block)) + QString("   %1 stitches").arg(block.stitches));
  }
  // end() reports whether the printing finished.
  return painter.end();
}

// Keys with no ControlKey never block a shortcut; no focus or the view counts as the view, and the
// failure label counts as text so its selection can be copied.
bool ViewerWindow::FocusTakesKey(const QKeyEvent& key) const {
  const std::optional<ControlKey> control_key = KeyOf(key);
  if (!control_key) return false;
  const QWidget* focused = QApplication::focusWidget();
  FocusedControl control = FocusedControl::kOther;
  bool selected = false;
  if (focused == nullptr || focused == view_) {
    control = FocusedControl::kView;
  } else if (const auto* line = qobject_cast<const QLineEdit*>(focused)) {
    control = FocusedControl::kText;
    selected = line->hasSelectedText();
  } else if (const auto* text = qobject_cast<const QTextEdit*>(focused)) {
    control = FocusedControl::kText;
    selected = text->textCursor().hasSelection();
  } else if (qobject_cast<const QAbstractItemView*>(focused) != nullptr) {
    control = FocusedControl::kList;
  } else if (focused == failure_) {
    control = FocusedControl::kText;
    selected = failure_->hasSelectedText();
  }
  return ControlTakesKey(control, *control_key, selected);
}

// Accepting ShortcutOverride makes Qt send the key to the focused widget as an ordinary key press
// instead of firing the window's shortcut; only widgets inside this window are considered.
bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  // A key the focused control uses itself goes to it instead of our shortcut.
  if (event->type() == QEvent::ShortcutOverride && watched == QApplication::focusWidget() &&
      isAncestorOf(static_cast<QWidget*>(watched)) && FocusTakesKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only a drag whose first URL is a local file is accepted.
  if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile()) event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  // Only the first dropped file is opened.
  OpenDesign(PathOf(urls.first().toLocalFile()));
}

}  // namespace fenwix::viewer
