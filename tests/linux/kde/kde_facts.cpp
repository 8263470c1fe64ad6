// Asks KFileMetaData for the facts of designs the way Dolphin's information
// panel does: the installed extractors its collection finds for each file's
// type. Compares ours with fenwix-preview --json's.
//
//   kde-facts JSONL DESIGN... [--broken DESIGN...]
//
// JSONL holds `fenwix-preview --json --no-png DESIGN...` of the designs, in
// their order. Prints one "PASS ..." or "FAIL ..." line per check. Run with
// QT_QPA_PLATFORM=offscreen and a locale that measures in millimetres.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QStringList>

#include <KFileMetaData/Extractor>
#include <KFileMetaData/ExtractorCollection>
#include <KFileMetaData/SimpleExtractionResult>

#include <cstdio>
#include <optional>

#include "client.h"

namespace {

const QString kExtractorId = QStringLiteral("org.fenwix.designextractor");
using client::Result;

// What our extractor, as the collection finds it for the file's type, says:
// null when the collection offers no extractor of ours.
std::optional<KFileMetaData::PropertyMultiMap> Facts(const KFileMetaData::ExtractorCollection& collection,
                                                     const QString& path) {
  const QString type = QMimeDatabase().mimeTypeForFile(path).name();
  for (KFileMetaData::Extractor* extractor : collection.fetchExtractors(type)) {
    if (extractor->extractorProperties().value(QStringLiteral("Id")).toString() != kExtractorId) continue;
    KFileMetaData::SimpleExtractionResult result(path, type, KFileMetaData::ExtractionResult::ExtractMetaData);
    extractor->extract(&result);
    return result.properties(KFileMetaData::PropertiesMapType::MultiMap);
  }
  return std::nullopt;
}

// The description --json's figures make, after the format's name.
QString Expected(const QJsonObject& j) {
  const QJsonArray lines = j.value(QStringLiteral("lines")).toArray();
  QString text = lines.at(1).toString() + QLatin1Char('\n') + lines.at(2).toString();
  QStringList names;
  for (const QJsonValue& block : j.value(QStringLiteral("blocks")).toArray()) {
    const QJsonValue name = block.toObject().value(QStringLiteral("name"));
    if (name.isString()) names << name.toString();
  }
  if (!names.isEmpty()) text += QStringLiteral("\nThreads: ") + names.join(QStringLiteral(", "));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: kde-facts JSONL DESIGN... [--broken DESIGN...]\n");
    return 2;
  }
  QFile jsonl(args.takeFirst());
  if (!jsonl.open(QIODevice::ReadOnly)) return 2;
  const client::Designs given = client::SplitDesigns(args);
  const QStringList& designs = given.shown;
  const QStringList& broken = given.broken;

  const KFileMetaData::ExtractorCollection collection;
  int agreed = 0;
  int named = 0;
  QStringList disagreed;
  for (const QString& path : designs) {
    const QJsonObject j = QJsonDocument::fromJson(jsonl.readLine()).object();
    const auto facts = Facts(collection, path);
    const QString name = QFileInfo(path).fileName();
    if (!facts) {
      disagreed << name + QStringLiteral(" (no extractor of ours)");
      continue;
    }
    if (!j.value(QStringLiteral("ok")).toBool()) {
      if (facts->isEmpty()) ++agreed; else disagreed << name + QStringLiteral(" (facts of a design --json cannot show)");
      continue;
    }
    const QString text = facts->value(KFileMetaData::Property::Description).toString();
    const int first_break = text.indexOf(QLatin1Char('\n'));
    if (facts->size() == 1 && first_break > 0 && text.mid(first_break + 1) == Expected(j)) {
      ++agreed;
      named += text.contains(QStringLiteral("\nThreads: "));
    } else {
      const auto flat = [](QString lines) { return lines.replace(QLatin1Char('\n'), QStringLiteral(" | ")); };
      disagreed << name + QStringLiteral(" (") + flat(text) + QStringLiteral(" vs ") + flat(Expected(j)) + QLatin1Char(')');
    }
  }
  Result(disagreed.isEmpty() && agreed > 0,
         QStringLiteral("KFileMetaData: the installed extractor's facts of %1 designs equal fenwix-preview --json's "
                        "(%2 with thread names)").arg(agreed).arg(named),
         disagreed.mid(0, 5).join(QStringLiteral("; ")));
  for (const QString& path : broken) {
    const auto facts = Facts(collection, path);
    Result(facts && facts->isEmpty(),
           QStringLiteral("KFileMetaData: broken %1 yields nothing").arg(QFileInfo(path).fileName()),
           facts ? QStringLiteral("%1 properties").arg(facts->size()) : QStringLiteral("no extractor of ours"));
  }
  return client::failures == 0 ? 0 : 1;
}
