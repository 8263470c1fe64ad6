// The Qt viewer's window logic, driven offscreen through real key, wheel and
// mouse events: commands and their keys, zoom, folder stepping, the title,
// the broken design, saving, remembered settings, the stitch player,
// printing to PDF, and that the view is the engine's own pixels.
#include <QAction>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSlider>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "platform/png.h"
#include "viewer/look.h"
#include "viewerwindow.h"

namespace fs = std::filesystem;
using fenwix::viewer::Command;
using fenwix::viewer::ViewerWindow;

namespace {

const fs::path kSamples = fs::path(FENWIX_SOURCE_DIR) / "samples";

// What RenderView draws for the window's viewport, look and background.
fenwix::RgbaImage EngineView(const ViewerWindow& window, fenwix::ViewLook look, fenwix::RgbaColor background,
                             std::int64_t upto = fenwix::kAllStitches) {
  fenwix::ViewRequest request;
  request.upto = upto;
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

// The box around the pixels of `image` that are not `background`.
QRect Drawn(const QImage& image, QRgb background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// A tool's standard output, failing the test when it cannot run.
QString Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class ViewerWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  QTemporaryDir settings_;  // each run its own settings: ctest runs the scaled run beside this one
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
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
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

  void transparentBackgroundShowsTheCheckerboard() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    window.Action(Command::kBackgroundTransparent)->trigger();
    QCOMPARE(window.View()->Picture().pixels[3], 0);  // the picture keeps its transparency
    // The corner lies in Fit's margin: nothing sewn there.
    const QImage shown = window.View()->grab().toImage();
    const int cell = qRound(fenwix::viewer::kCheckerCell * window.View()->devicePixelRatioF());
    QCOMPARE(qGray(shown.pixel(0, 0)), int{fenwix::viewer::kCheckerLight});
    QCOMPARE(qGray(shown.pixel(cell, 0)), int{fenwix::viewer::kCheckerDark});
    QCOMPARE(qGray(shown.pixel(cell, cell)), int{fenwix::viewer::kCheckerLight});
    // Remembered as transparent, not as the black of its colour channels.
    ViewerWindow next;
    next.OpenDesign(Path("flower.dst"));
    QCOMPARE(QSettings().value(fenwix::viewer::kBackgroundKey).toString(), QString("transparent"));
    QCOMPARE(next.View()->Picture().pixels[3], 0);
  }

  void fitLeavesTheMarginFree() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    const QImage shown = window.View()->PictureImage();
    const QRect drawn = Drawn(shown, qRgb(255, 255, 255));
    const int margin = qRound(fenwix::viewer::kFitMargin * window.View()->devicePixelRatioF());
    // The margin is around the stitches' points; the thread's width and
    // shadow may reach a little into it.
    const int reach = margin / 2;
    const QRect free = QRect(QPoint(0, 0), shown.size()).marginsRemoved(QMargins(reach, reach, reach, reach));
    QVERIFY2(free.contains(drawn), qPrintable(QString("drawn %1,%2 %3x%4 in %5x%6").arg(drawn.x()).arg(drawn.y())
                                                  .arg(drawn.width()).arg(drawn.height()).arg(shown.width()).arg(shown.height())));
    // Fitted: the design fills the window within the margin on one axis.
    QVERIFY(drawn.width() >= shown.width() - 2 * margin || drawn.height() >= shown.height() - 2 * margin);
  }

  void stitchPlayerKeysStepThroughTheSewingOrder() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    const std::int64_t count = window.Design()->StitchCount();
    std::vector<std::int64_t> starts{0};
    for (const fenwix::ThreadBlock& block : window.Design()->Blocks()) starts.push_back(starts.back() + block.stitches);
    QVERIFY(starts.size() >= 3);
    QCOMPARE(starts.back(), count);
    QCOMPARE(window.Position(), count);
    // The table's key texts, sent as the characters a keyboard gives:
    // "," "." "[" "]" must bind as well as the named keys.
    const struct {
      int key;
      std::int64_t position;
    } steps[] = {
        {Qt::Key_Home, 0},           {'.', 1},         {'.', 2},         {',', 1},
        {']', starts[1]},            {']', starts[2]}, {'[', starts[1]}, {'[', 0},
        {',', 0},                    {'[', 0},         {Qt::Key_End, count}, {']', count},
        {',', count - 1},
    };
    for (const auto& step : steps) {
      if (step.key < 0x80) {
        QTest::keyClick(window.windowHandle(), static_cast<char>(step.key));
      } else {
        Key(window, step.key);
      }
      QCOMPARE(window.Position(), step.position);
      QCOMPARE(window.PlayerSlider()->value(), static_cast<int>(step.position));
      QVERIFY(SameImage(window.View()->Picture(),
                        EngineView(window, fenwix::ViewLook::kRealistic, {255, 255, 255, 255}, step.position)));
    }
    QCOMPARE(window.PlayerText(), QString("%1 of %2 stitches").arg(count - 1).arg(count));
    // The block being sewn is the thread list's selected row.
    QCOMPARE(window.ThreadList()->selectedItems().size(), 1);
    QCOMPARE(window.ThreadList()->selectedItems().first(),
             window.ThreadList()->topLevelItem(window.ThreadList()->topLevelItemCount() - 1));
    // The slider seeks.
    window.PlayerSlider()->setValue(static_cast<int>(starts[1]));
    QCOMPARE(window.Position(), starts[1]);
    // A zoom while a part is shown keeps the part.
    Key(window, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(SameImage(window.View()->Picture(),
                      EngineView(window, fenwix::ViewLook::kRealistic, {255, 255, 255, 255}, starts[1])));
    // The next design is shown whole.
    Key(window, Qt::Key_PageDown);
    QCOMPARE(window.Position(), window.Design()->StitchCount());
  }

  void playPlaysInTheSameTimeAndPauses() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    const std::int64_t count = window.Design()->StitchCount();
    QElapsedTimer elapsed;
    elapsed.start();
    Key(window, Qt::Key_Space);  // from the start when the whole design is shown
    const qint64 started = elapsed.elapsed();
    QVERIFY(window.Playing());
    QTRY_VERIFY_WITH_TIMEOUT(window.Position() > 0, 2000);
    QTest::qWait(500);
    const qint64 pausing = elapsed.elapsed();
    Key(window, Qt::Key_Space);
    const qint64 paused_at = elapsed.elapsed();
    QVERIFY(!window.Playing());
    const std::int64_t paused = window.Position();
    // Ten seconds for the whole design, whatever the timer's ticks (a tick
    // may come late).
    const auto stitches = [count](qint64 ms) { return count * std::max<qint64>(ms, 0) / fenwix::viewer::kPlayMilliseconds; };
    const std::int64_t least = stitches(pausing - started - 3 * fenwix::viewer::kPlayTickMs);
    const std::int64_t most = stitches(paused_at) + 1;
    QVERIFY2(paused > 0 && paused >= least && paused <= most,
             qPrintable(QString("%1 stitches of %2, expected %3 to %4").arg(paused).arg(count).arg(least).arg(most)));
    QVERIFY(SameImage(window.View()->Picture(),
                      EngineView(window, fenwix::ViewLook::kRealistic, {255, 255, 255, 255}, paused)));
    QTest::qWait(200);
    QCOMPARE(window.Position(), paused);
    // Played on from near the end, it stops there with the whole design.
    Key(window, Qt::Key_End);
    for (int i = 0; i < 10; ++i) QTest::keyClick(window.windowHandle(), ',');
    QCOMPARE(window.Position(), count - 10);
    Key(window, Qt::Key_Space);
    QVERIFY(window.Playing());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Playing(), 5000);
    QCOMPARE(window.Position(), count);
    QVERIFY(SameImage(window.View()->Picture(), EngineView(window, fenwix::ViewLook::kRealistic, {255, 255, 255, 255})));
  }

  void printCommandsAskThePrintDialog() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    for (const auto& [command, title] : {std::pair{Command::kPrint, "Print"}, {Command::kPrintRealSize, "Print at real size"}}) {
      QString shown;
      QTimer::singleShot(0, [&shown] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        shown = dialog->windowTitle();
        dialog->reject();
      });
      window.Action(command)->trigger();
      QCOMPARE(shown, QString(title));
    }
  }

  void printsEveryThreadOnFollowingPages() {
    // A real design of 19 threads: its sequence runs on to a second page.
    const QString corpus = qEnvironmentVariable("FENWIX_CORPUS");
    if (corpus.isEmpty()) QSKIP("FENWIX_CORPUS is not set");
    const fs::path design = fs::path(corpus.toStdString()) / "JulieStenning__Rust-Embroidery-Catalogue/tests/testdata/Cake 3.xxx";
    if (!fs::exists(design)) QSKIP("the corpus has no Cake 3.xxx");
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(design);
    QVERIFY(window.ThreadList()->topLevelItemCount() > 15);
    const QString pdf = folder_.filePath("many.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(150);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QVERIFY(window.PrintTo(printer, false));
    QVERIFY(Output("pdfinfo", {pdf}).contains(QRegularExpression("Pages: +2\\b")));
    const QString text = Output("pdftotext", {"-layout", pdf, "-"}).normalized(QString::NormalizationForm_KC);
    for (int row = 0; row < window.ThreadList()->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* thread = window.ThreadList()->topLevelItem(row);
      QVERIFY2(text.contains(QRegularExpression(QRegularExpression::escape(thread->text(0)) + "\\s+" + thread->text(1) +
                                                " stitches")),
               qPrintable(thread->text(0)));
    }
  }

  void printsTheSheetToPdf() {
    ViewerWindow window;
    ShowActive(window);
    window.OpenDesign(Path("flower.dst"));
    const fenwix::ViewRegion extent = window.Design()->Extent();
    constexpr int kDotsPerInch = 300;
    const struct {
      bool real_size;
      const char* locale;
      const char* paper;
    } cases[] = {{false, "de_DE", "(A4)"}, {true, "en_US", "(letter)"}};
    for (const auto& sheet : cases) {
      const QString pdf = folder_.filePath(QString("sheet-%1.pdf").arg(sheet.real_size));
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      printer.setResolution(kDotsPerInch);
      printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
      printer.setPageSize(fenwix::viewer::PaperFor(QLocale(sheet.locale)));
      QVERIFY(window.PrintTo(printer, sheet.real_size));
      QVERIFY2(Output("pdfinfo", {pdf}).contains(QRegularExpression("Page size: .*" + QRegularExpression::escape(sheet.paper))),
               sheet.paper);
      // The facts and every thread of the sequence, as text.
      // (Compatibility form: the font's ligatures back to their letters.)
      const QString text = Output("pdftotext", {"-layout", pdf, "-"}).normalized(QString::NormalizationForm_KC);
      QVERIFY(text.contains("flower.dst"));
      QVERIFY(text.contains(QString("Stitches: %1").arg(window.Design()->StitchCount())));
      for (int row = 0; row < window.ThreadList()->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* thread = window.ThreadList()->topLevelItem(row);
        const QRegularExpression line(QRegularExpression::escape(thread->text(0)) + "\\s+" + thread->text(1) + " stitches");
        QVERIFY2(text.contains(line), qPrintable(thread->text(0)));
      }
      // The picture, as paper shows it: at real size 1 mm is 1 mm, fitted
      // it fills the upper half of the page on one axis.
      const QString page = folder_.filePath("page");
      Output("pdftoppm", {"-r", QString::number(kDotsPerInch), "-png", "-singlefile", pdf, page});
      QImage paper(page + ".png");
      QVERIFY(!paper.isNull());
      // Thread is what is clearly darker than paper, below the title's line
      // (at 15 mm; the picture starts at 20 mm).
      const int title_bottom = qRound(17.5 / 25.4 * kDotsPerInch);
      const QImage picture = paper.copy(0, title_bottom, paper.width(), paper.height() / 2 - title_bottom)
                                 .convertToFormat(QImage::Format_Grayscale8);
      QRect drawn;
      for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
          if (row[x] < 200) drawn |= QRect(x, y, 1, 1);
        }
      }
      QVERIFY(drawn.isValid());
      const double width_mm = (extent.right - extent.left) / fenwix::viewer::kUnitsPerMm;
      const double height_mm = (extent.bottom - extent.top) / fenwix::viewer::kUnitsPerMm;
      const double drawn_width_mm = drawn.width() * 25.4 / kDotsPerInch;
      const double drawn_height_mm = drawn.height() * 25.4 / kDotsPerInch;
      const QString figures = QString("%1 x %2 mm drawn, design %3 x %4 mm").arg(drawn_width_mm).arg(drawn_height_mm)
                                  .arg(width_mm).arg(height_mm);
      if (sheet.real_size) {
        QVERIFY2(qAbs(drawn_width_mm - width_mm) < 1 && qAbs(drawn_height_mm - height_mm) < 1, qPrintable(figures));
      } else {
        QVERIFY2(drawn_height_mm > 2 * height_mm || drawn_width_mm > 2 * width_mm, qPrintable(figures));
      }
    }
  }
};

QTEST_MAIN(ViewerWindowTest)
#include "viewerwindow_qttest.moc"
