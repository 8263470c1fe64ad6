// The Qt viewer's window logic, driven offscreen through real key, wheel and
// mouse events: commands and their keys, zoom, folder stepping, the title,
// the broken design, saving, remembered settings, and that the view is the
// engine's own pixels.
#include <QAction>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "platform/png.h"
#include "viewerwindow.h"

namespace fs = std::filesystem;
using fenwix::viewer::Command;
using fenwix::viewer::ViewerWindow;

namespace {

const fs::path kSamples = fs::path(FENWIX_SOURCE_DIR) / "samples";

// What RenderView draws for the window's viewport, look and background.
fenwix::RgbaImage EngineView(const ViewerWindow& window, fenwix::ViewLook look, fenwix::RgbaColor background) {
  fenwix::ViewRequest request;
  const fenwix::viewer::Viewport& port = window.View()->Port();
  request.width = port.Width();
  request.height = port.Height();
  request.region = port.Region();
  request.look = look;
  request.background = background;
  fenwix::RgbaImage image;
  if (!window.Design()->DrawView(request, image)) qFatal("the engine refused the view");
  return image;
}

bool SameImage(const fenwix::RgbaImage& a, const fenwix::RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

class ViewerWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  fs::path Path(const char* name) const { return fs::path(folder_.path().toStdString()) / name; }

  void ShowActive(ViewerWindow& window) {
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.View()->setFocus();
  }
  void Key(ViewerWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.windowHandle(), static_cast<Qt::Key>(key), modifiers);
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    // A folder of three designs, a broken one, and a file that is no design.
    for (const char* name : {"flower.dst", "heart.exp", "star.jef"}) {
      fs::copy_file(kSamples / name, Path(name));
    }
    QFile bad(QString::fromStdString(Path("bad.dst").string()));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("\x01\x02\x03", 3);
    bad.close();
    QFile notes(QString::fromStdString(Path("notes.txt").string()));
    QVERIFY(notes.open(QIODevice::WriteOnly));
  }
  void cleanup() { QSettings().clear(); }

  void titleAndPageKeysStepThroughTheFolder() {
    ViewerWindow window;
    QCOMPARE(window.windowTitle(), QString("Fenwix Viewer"));
    ShowActive(window);
    window.OpenDesign(Path("heart.exp"));
    QCOMPARE(window.windowTitle(), QString("heart.exp (3 of 4) - Fenwix Viewer"));
    const struct {
      int key;
      const char* title;
    } steps[] = {
        {Qt::Key_PageDown, "star.jef (4 of 4) - Fenwix Viewer"},
        {Qt::Key_PageDown, "star.jef (4 of 4) - Fenwix Viewer"},  // no wrap at the end
        {Qt::Key_PageUp, "heart.exp (3 of 4) - Fenwix Viewer"},
        {Qt::Key_PageUp, "flower.dst (2 of 4) - Fenwix Viewer"},
        {Qt::Key_PageUp, "bad.dst (1 of 4) - Fenwix Viewer"},
    };
    for (const auto& step : steps) {
      Key(window, step.key);
      QCOMPARE(window.windowTitle(), QString(step.title));
    }
  }

  void brokenDesignShowsItsReason() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("bad.dst"));
    QVERIFY(window.ShowsFailure());
    QVERIFY(window.FailureText().startsWith("File cannot be displayed."));
    QVERIFY(window.FailureText().contains(QString::fromStdString(window.Design()->Message())));
    QCOMPARE(window.ThreadList()->topLevelItemCount(), 0);
    const QList<QTreeWidgetItem*> reason = window.FactsPanel()->findItems("Reason", Qt::MatchExactly, 0);
    QCOMPARE(reason.size(), 1);
    QVERIFY(!reason.first()->text(1).isEmpty());
    QString problem;
    QVERIFY(!window.SavePicture(folder_.filePath("bad.png"), problem));
    // A good design after it shows its view again.
    Key(window, Qt::Key_PageDown);
    QVERIFY(!window.ShowsFailure());
  }

  void viewIsTheEnginesPixelsInBothLooks() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    const fenwix::RgbaColor white{255, 255, 255, 255};
    const fenwix::RgbaImage& shown = window.View()->Picture();
    // Drawn in device pixels, so that a scaled screen shows it sharp.
    const double ratio = window.View()->devicePixelRatioF();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") QCOMPARE(ratio, 2.0);
    QCOMPARE(shown.width, qRound(window.View()->width() * ratio));
    QCOMPARE(shown.height, qRound(window.View()->height() * ratio));
    QVERIFY(SameImage(shown, EngineView(window, fenwix::ViewLook::kRealistic, white)));
    // Something is sewn: not the background alone.
    fenwix::RgbaImage blank = shown;
    for (std::size_t i = 0; i < blank.pixels.size(); ++i) blank.pixels[i] = 255;
    QVERIFY(!SameImage(shown, blank));

    Key(window, Qt::Key_R);  // the same key as the Windows viewer's
    QVERIFY(SameImage(window.View()->Picture(), EngineView(window, fenwix::ViewLook::kFlat, white)));
    // The look is remembered for the next window.
    ViewerWindow next;
    next.show();
    next.OpenDesign(Path("flower.dst"));
    QVERIFY(!next.Action(Command::kRealisticLook)->isChecked());
    QCOMPARE(QSettings().value(fenwix::viewer::kLookKey).toString(), QString("flat"));
  }

  void zoomKeysWheelAndFit() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    fenwix::viewer::Viewport& port = window.View()->Port();
    QVERIFY(port.Fitted());
    const double fitted = port.Scale();
    Key(window, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(qAbs(port.Scale() / fitted - fenwix::viewer::kZoomStep) < 1e-9);
    Key(window, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(qAbs(port.Scale() / fitted - 1) < 1e-9);

    // The wheel keeps the design point under the pointer where it was (a
    // point on the design, so that keeping the design in view moves nothing).
    const QPoint at = window.View()->rect().center() + QPoint(20, 15);
    const double ratio = window.View()->devicePixelRatioF();
    const double x = port.DesignX(at.x() * ratio);
    const double y = port.DesignY(at.y() * ratio);
    QWheelEvent wheel(at, window.View()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.View(), &wheel);
    QVERIFY(qAbs(port.Scale() / fitted - fenwix::viewer::kZoomStep * fenwix::viewer::kZoomStep) < 1e-9);
    QVERIFY(qAbs(port.DesignX(at.x() * ratio) - x) < 1e-6);
    QVERIFY(qAbs(port.DesignY(at.y() * ratio) - y) < 1e-6);

    Key(window, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(port.Fitted());
    Key(window, Qt::Key_1, Qt::ControlModifier);
    QVERIFY(!port.Fitted());
    // The view follows every change.
    QVERIFY(SameImage(window.View()->Picture(), EngineView(window, fenwix::ViewLook::kRealistic, {255, 255, 255, 255})));
  }

  void arrowsPanTheViewButMoveInTheThreadList() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    fenwix::viewer::Viewport& port = window.View()->Port();
    Key(window, Qt::Key_Plus, Qt::ControlModifier);
    const double centre = port.DesignX(port.Width() / 2.0);
    Key(window, Qt::Key_Right);
    QVERIFY(port.DesignX(port.Width() / 2.0) > centre);

    QTreeWidget* list = window.ThreadList();
    QVERIFY(list->topLevelItemCount() >= 2);
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    const double before = port.DesignY(port.Height() / 2.0);
    Key(window, Qt::Key_Down);
    QCOMPARE(list->currentItem(), list->topLevelItem(1));
    QCOMPARE(port.DesignY(port.Height() / 2.0), before);
    // Page Down is still the window's: the next design.
    Key(window, Qt::Key_PageDown);
    QVERIFY(window.windowTitle().startsWith("heart.exp"));
  }

  void savePictureWritesTheViewWholeOrNotAtAll() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("star.jef"));
    QString problem;
    const QString target = folder_.filePath("star.png");
    QVERIFY2(window.SavePicture(target, problem), qPrintable(problem));
    const fenwix::RgbaImage saved = fenwix::ReadRgbaPng(target.toStdString());
    QVERIFY(SameImage(saved, window.View()->Picture()));

    const QString nowhere = folder_.filePath("missing/star.png");
    QVERIFY(!window.SavePicture(nowhere, problem));
    QVERIFY(problem.startsWith("cannot write " + nowhere));
    QVERIFY(!fs::exists(fs::path(folder_.filePath("missing").toStdString())));
  }
};

QTEST_MAIN(ViewerWindowTest)
#include "viewerwindow_qttest.moc"
