// The KFileMetaData extractor: Dolphin's information panel and the file
// indexer show a design's facts (format, size, stitches, thread changes,
// colours, thread names) as fenwix-preview --json gives them.
#include <QLocale>
#include <QObject>
#include <QStringList>

#include <KFileMetaData/ExtractionResult>
#include <KFileMetaData/ExtractorPlugin>
#include <KFileMetaData/Properties>

#include "designmimetypes.h"
#include "kde/designfacts.h"

namespace {

class FenwixExtractor : public KFileMetaData::ExtractorPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.kde.kf5.kfilemetadata.ExtractorPlugin" FILE "fenwixextractor.json")
  Q_INTERFACES(KFileMetaData::ExtractorPlugin)

 public:
  explicit FenwixExtractor(QObject* parent = nullptr) : KFileMetaData::ExtractorPlugin(parent) {}

  QStringList mimetypes() const override { return fenwix::kde::DesignMimeTypes(); }

  void extract(KFileMetaData::ExtractionResult* result) override {
    if (!(result->inputFlags() & KFileMetaData::ExtractionResult::ExtractMetaData)) return;
    // The units the user's locale measures in, as Windows takes them from
    // the region settings.
    const bool metric = QLocale().measurementSystem() == QLocale::MetricSystem;
    const auto facts = fenwix::kde::ReadDesignFacts(result->inputUrl(), metric);
    // A design that cannot be shown has no facts to tell.
    if (!facts) return;
    // Dolphin lists the description with the file's other facts; there is
    // no property of its own for stitches or threads.
    result->add(KFileMetaData::Property::Description, facts->Text());
  }
};

}  // namespace

#include "fenwixextractor.moc"
