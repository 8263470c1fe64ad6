// Asks KIO for thumbnails the way Dolphin does: one KIO::PreviewJob over the
// designs, with the plugins Dolphin enables by default, through the
// thumbnail: worker. Compares each picture with fenwix-preview's.
//
//   kio-preview SIZE REFERENCES DESIGN... [--broken DESIGN...]
//
// REFERENCES/<design's file name>.png is `fenwix-preview --thumbnail SIZE`
// of each design. Prints one "PASS ..." or "FAIL ..." line per check. Run
// with QT_QPA_PLATFORM=offscreen inside dbus-run-session, XDG_CACHE_HOME set
// to a folder of its own; a second run there sees what KIO kept of the first.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <KFileItem>
#include <KIO/PreviewJob>

#include <cstdio>
#include <map>

#include "client.h"

namespace {

constexpr int kTimeoutMs = 120000;
const QString kPluginId = QStringLiteral("fenwixthumbnail");

using client::Result;

// The first pixel where two pictures differ, or an empty text.
QString Difference(const QImage& got, const QImage& want) {
  if (got.size() != want.size()) {
    return QStringLiteral("%1x%2, not %3x%4").arg(got.width()).arg(got.height()).arg(want.width()).arg(want.height());
  }
  for (int y = 0; y < want.height(); ++y) {
    for (int x = 0; x < want.width(); ++x) {
      if (got.pixel(x, y) != want.pixel(x, y)) {
        return QStringLiteral("pixel %1,%2 is %3, not %4")
            .arg(x).arg(y).arg(got.pixel(x, y), 8, 16, QLatin1Char('0')).arg(want.pixel(x, y), 8, 16, QLatin1Char('0'));
      }
    }
  }
  return {};
}

struct Outcome {
  int previews = 0;
  int failures = 0;
  QImage picture;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: kio-preview SIZE REFERENCES DESIGN... [--broken DESIGN...]\n");
    return 2;
  }
  const int size = args.takeFirst().toInt();
  const QDir references(args.takeFirst());
  const client::Designs given = client::SplitDesigns(args);
  const QStringList& designs = given.shown;
  const QStringList& broken = given.broken;

  // Dolphin's list when its settings name none.
  const QStringList plugins = KIO::PreviewJob::defaultPlugins();
  Result(plugins.contains(kPluginId), QStringLiteral("%1 is among the plugins Dolphin enables by default").arg(kPluginId),
         plugins.join(QLatin1Char(' ')));

  KFileItemList items;
  for (const QString& path : designs + broken) items << KFileItem(QUrl::fromLocalFile(path));
  for (const KFileItem& item : items) {
    const QString type = item.mimetype();
    if (!type.startsWith(QLatin1String("application/x-embroidery-"))) {
      Result(false, QStringLiteral("KIO types %1 as a design").arg(item.name()), type);
    }
  }

  std::map<QString, Outcome> outcomes;
  auto* job = new KIO::PreviewJob(items, QSize(size, size), &plugins);
  QObject::connect(job, &KIO::PreviewJob::gotPreview, [&](const KFileItem& item, const QPixmap& preview) {
    Outcome& outcome = outcomes[item.localPath()];
    ++outcome.previews;
    outcome.picture = preview.toImage();
  });
  QObject::connect(job, &KIO::PreviewJob::failed,
                   [&](const KFileItem& item) { ++outcomes[item.localPath()].failures; });
  bool finished = false;
  QObject::connect(job, &KJob::result, [&] {
    finished = true;
    app.quit();
  });
  QTimer::singleShot(kTimeoutMs, &app, &QApplication::quit);
  app.exec();
  Result(finished, QStringLiteral("the preview job of %1 designs finished at %2").arg(items.size()).arg(size));

  // The plugin asks KIO to keep no copy: its cache would watch the design
  // alone, not the colour files beside it.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails/");
  for (const QString& path : designs) {
    const QString name = QFileInfo(path).fileName();
    const QString check = QStringLiteral("KIO at %1: %2 gives fenwix-preview's picture, pixels and alpha").arg(size).arg(name);
    const Outcome& outcome = outcomes[path];
    const QImage reference = QImage(references.filePath(name + QStringLiteral(".png"))).convertToFormat(QImage::Format_ARGB32);
    if (reference.isNull()) {
      Result(false, check, QStringLiteral("no reference picture"));
      continue;
    }
    if (outcome.previews != 1 || outcome.failures != 0) {
      Result(false, check, QStringLiteral("%1 previews, %2 failures").arg(outcome.previews).arg(outcome.failures));
      continue;
    }
    const QString problem = Difference(outcome.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                       reference.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    Result(problem.isEmpty(), check + QStringLiteral(" (%1x%2)").arg(reference.width()).arg(reference.height()), problem);
  }
  QStringList cached;
  for (const QString& folder : {QStringLiteral("normal"), QStringLiteral("large")}) {
    for (const QString& path : designs) {
      const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
      const QString file = cache + folder + QLatin1Char('/') +
                           QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                           QStringLiteral(".png");
      if (QFileInfo::exists(file)) cached << QFileInfo(path).fileName();
    }
  }
  Result(cached.isEmpty(), QStringLiteral("KIO at %1 keeps no cached thumbnail of a design").arg(size),
         cached.join(QLatin1Char(' ')));
  for (const QString& path : broken) {
    const Outcome& outcome = outcomes[path];
    Result(outcome.failures == 1 && outcome.previews == 0,
           QStringLiteral("KIO at %1: broken %2 gives the failed signal and no picture").arg(size).arg(QFileInfo(path).fileName()),
           QStringLiteral("%1 previews, %2 failures").arg(outcome.previews).arg(outcome.failures));
  }
  return client::failures == 0 ? 0 : 1;
}
