// The KIO thumbnail plugin: Dolphin and the other KIO clients show designs as
// the engine's thumbnail picture, through the thumbnail: worker of kio-extras.
#include <QImage>
#include <QUrl>
#include <QVariantList>

#include <KIO/ThumbnailCreator>
#include <KPluginFactory>

#include "kde/designthumbnail.h"

namespace {

class FenwixThumbnail : public KIO::ThumbnailCreator {
  Q_OBJECT

 public:
  FenwixThumbnail(QObject* parent, const QVariantList& args) : KIO::ThumbnailCreator(parent, args) {}

  KIO::ThumbnailResult create(const KIO::ThumbnailRequest& request) override {
    const QUrl url = request.url();
    if (!url.isLocalFile()) return KIO::ThumbnailResult::fail();
    const QImage image = fenwix::kde::DesignThumbnail(url.toLocalFile(), request.targetSize(), &canvas_);
    // A design that cannot be shown fails: a blank picture would be cached
    // as its thumbnail and hide the file's icon.
    return image.isNull() ? KIO::ThumbnailResult::fail() : KIO::ThumbnailResult::pass(image);
  }

 private:
  // The worker asks for one thumbnail after another: one canvas serves them.
  fenwix::CanvasScratch canvas_;
};

}  // namespace

K_PLUGIN_CLASS_WITH_JSON(FenwixThumbnail, "fenwixthumbnail.json")

#include "fenwixthumbnail.moc"
