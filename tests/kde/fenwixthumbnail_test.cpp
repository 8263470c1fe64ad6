// The plugin as KIO's thumbnail worker loads it (its metadata and its
// create()), and the design thumbnail behind it.
#include "kde/designthumbnail.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <QUrl>

#include <KIO/ThumbnailCreator>
#include <KPluginFactory>
#include <KPluginMetaData>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "kde/mimetypes.h"
#include "kde/thumbnailimage.h"
#include "preview/preview.h"
#include "support/fixtures.h"

namespace fenwix::kde {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples";

QString Q(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

// The engine's own thumbnail of a file, as fenwix-preview --thumbnail draws it.
QImage EngineThumbnail(const std::filesystem::path& design, int size, ColorSource* source = nullptr) {
  RgbaImage picture;
  const PreviewResult r = PreviewThumbnail(design, size, picture);
  EXPECT_TRUE(r.ok) << FailureMessage(r);
  if (source != nullptr) *source = r.output.color_source;
  return ToQImage(picture);
}

TEST(DesignThumbnail, EqualsTheEnginesThumbnailOfTheFile) {
  for (const char* name : {"flower.dst", "star.jef", "heart.exp"}) {
    for (const int size : {128, 256}) {
      const QImage image = DesignThumbnail(Q(kSamples / name), QSize(size, size));
      ASSERT_FALSE(image.isNull()) << name;
      EXPECT_EQ(std::max(image.width(), image.height()), size) << name;
      EXPECT_EQ(image, EngineThumbnail(kSamples / name, size)) << name << " at " << size;
    }
  }
}

TEST(DesignThumbnail, TakesTheColourFilesBesideTheDesign) {
  // A name with spaces and letters outside ASCII, and a colour file whose
  // extension is in capitals.
  TempDir folder;
  const auto design = folder / "Herz ü.exp";
  std::filesystem::copy_file(kSamples / "heart.exp", design);
  const QImage plain = DesignThumbnail(Q(design), QSize(128, 128));
  std::filesystem::copy_file(kSamples / "heart.txt", folder / "Herz ü.TXT");
  ColorSource source = ColorSource::kDefault;
  const QImage coloured = DesignThumbnail(Q(design), QSize(128, 128));
  EXPECT_EQ(coloured, EngineThumbnail(design, 128, &source));
  EXPECT_EQ(source, ColorSource::kTxt);
  EXPECT_NE(coloured, plain);
}

TEST(DesignThumbnail, WhatCannotBeShownGivesNoImage) {
  TempDir folder;
  test::WriteFile(folder / "empty.dst", {});
  test::WriteFile(folder / "noise.pes", test::Text("#PES0001 and nothing a design needs"));
  test::WriteFile(folder / "letter.txt", test::Text("not a design"));
  test::WriteFile(folder / "huge.dst", {1});
  std::filesystem::resize_file(folder / "huge.dst", kMaxDesignBytes + 1);  // sparse
  // A pipe with no writer: opening it would block the worker for ever.
  ASSERT_EQ(mkfifo((folder / "pipe.dst").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "folder.dst");
  for (const char* name : {"empty.dst", "noise.pes", "letter.txt", "huge.dst", "pipe.dst", "folder.dst", "gone.dst"}) {
    EXPECT_TRUE(DesignThumbnail(Q(folder / name), QSize(128, 128)).isNull()) << name;
  }
}

// KIO's cache watches the design alone, not the colour files beside it: a
// thumbnail costs milliseconds, so none is cached.
TEST(FenwixThumbnailPlugin, MetadataNamesItsTypesAndAsksNotToBeCached) {
  const KPluginMetaData metadata(QStringLiteral(FENWIX_KDE_PLUGIN));
  ASSERT_TRUE(metadata.isValid());
  EXPECT_EQ(metadata.pluginId(), QStringLiteral("fenwixthumbnail"));
  EXPECT_EQ(metadata.name(), QStringLiteral("Embroidery designs"));
  const QStringList listed = metadata.mimeTypes();
  const std::set<QString> types(listed.begin(), listed.end());
  EXPECT_EQ(types.size(), 29u);
  EXPECT_EQ(types, PackageMimeTypes());
  EXPECT_FALSE(metadata.value(QStringLiteral("CacheThumbnail"), true));
}

TEST(FenwixThumbnailPlugin, CreatesThePictureOrFails) {
  const KPluginMetaData metadata(QStringLiteral(FENWIX_KDE_PLUGIN));
  const auto loaded = KPluginFactory::instantiatePlugin<KIO::ThumbnailCreator>(metadata);
  ASSERT_TRUE(loaded.plugin != nullptr) << loaded.errorText.toStdString();
  const std::unique_ptr<KIO::ThumbnailCreator> creator(loaded.plugin);
  const auto request = [](const QUrl& url, QSize size) {
    return KIO::ThumbnailRequest(url, size, QStringLiteral("application/x-embroidery-dst"), 1.0, 0.0f);
  };

  const auto sample = kSamples / "flower.dst";
  const KIO::ThumbnailResult drawn = creator->create(request(QUrl::fromLocalFile(Q(sample)), QSize(256, 256)));
  ASSERT_TRUE(drawn.isValid());
  EXPECT_EQ(drawn.image(), EngineThumbnail(sample, 256));
  // A wide box: the design, taller than wide, fits its height.
  const QImage wide = creator->create(request(QUrl::fromLocalFile(Q(sample)), QSize(256, 96))).image();
  EXPECT_EQ(wide.height(), 96);

  TempDir folder;
  test::WriteFile(folder / "broken.pes", test::Text("#PES0001 and nothing a design needs"));
  // Read well, but every stitch follows a jump: not one pixel is sewn.
  test::Bytes jumps(512, 0x20);
  for (int i = 0; i < 10; ++i) jumps = test::Cat({jumps, test::TajimaRecord(40, 0, 0x83), test::TajimaRecord(40, 0)});
  test::WriteFile(folder / "jumps.dst", test::Cat({jumps, {0x00, 0x00, 0xF3}}));
  for (const QUrl& url : {QUrl::fromLocalFile(Q(folder / "broken.pes")), QUrl::fromLocalFile(Q(folder / "jumps.dst")),
                          QUrl::fromLocalFile(Q(folder / "gone.dst")),
                          QUrl(QStringLiteral("sftp://host/flower.dst"))}) {
    const KIO::ThumbnailResult failed = creator->create(request(url, QSize(128, 128)));
    EXPECT_FALSE(failed.isValid()) << url.toString().toStdString();
    EXPECT_TRUE(failed.image().isNull());
  }
}

}  // namespace
}  // namespace fenwix::kde
