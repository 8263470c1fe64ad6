// The extractor as Dolphin's information panel reaches it: through
// KFileMetaData's own extractor collection, from the plugin folder of the
// build. Its facts are fenwix-preview --json's, on the samples and the corpus.
#include "kde/designfacts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <KFileMetaData/Extractor>
#include <KFileMetaData/ExtractorCollection>
#include <KFileMetaData/SimpleExtractionResult>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "kde/mimetypes.h"
#include "platform/file.h"
#include "support/fixtures.h"

namespace fenwix::kde {
namespace {

using KFileMetaData::ExtractionResult;
using KFileMetaData::Property::Description;

const std::filesystem::path kSamples = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples";
// Ours matches on this Id to pick this package's extractor from among any others the collection
// offers for a type.
const QString kExtractorId = QStringLiteral("org.fenwix.designextractor");

// Converts a path through QFile::decodeName, so names outside ASCII reach Qt as the file system
// spells them.
QString Q(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

// The extractor the collection offers for `type`, if it is ours.
KFileMetaData::Extractor* Ours(const KFileMetaData::ExtractorCollection& collection, const QString& type) {
  // fetchExtractors can return several extractors for one type. The first one whose metadata Id
  // matches is taken.
  for (KFileMetaData::Extractor* extractor : collection.fetchExtractors(type)) {
    if (extractor->extractorProperties().value(QStringLiteral("Id")).toString() == kExtractorId) return extractor;
  }
  // Extract treats nullptr as a failure. IsFoundForEveryDesignType expects it for a type the
  // package does not register.
  return nullptr;
}

class Extractor : public ::testing::Test {
 protected:
  // Runs once, before any test's collection_ is constructed. The build's plugin folder is
  // therefore on the library path by the time extractors are looked up.
  static void SetUpTestSuite() {
    // Qt's plugin folders, the build's first, as an installed plugin is found.
    QCoreApplication::addLibraryPath(QStringLiteral(FENWIX_KDE_PLUGINS));
    QLocale::setDefault(QLocale::c());  // millimetres, as fenwix-preview's defaults
  }

  // Every property the extractor gives for the file, as the collection calls it.
  KFileMetaData::PropertyMultiMap Extract(const std::filesystem::path& design, const QString& type,
                                          ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData) {
    KFileMetaData::Extractor* extractor = Ours(collection_, type);
    EXPECT_NE(extractor, nullptr) << type.toStdString();
    // After the expectation records the failure, an empty map lets the caller's own checks fail
    // instead of dereferencing null.
    if (extractor == nullptr) return {};
    KFileMetaData::SimpleExtractionResult result(Q(design), type, flags);
    extractor->extract(&result);
    // The extractor only ever sets properties and never adds text.
    EXPECT_TRUE(result.text().isEmpty());
    return result.properties(KFileMetaData::PropertiesMapType::MultiMap);
  }

  KFileMetaData::ExtractorCollection collection_;
};

TEST_F(Extractor, IsFoundForEveryDesignType) {
  for (const QString& type : PackageMimeTypes()) EXPECT_NE(Ours(collection_, type), nullptr) << type.toStdString();
  // The package registers 29 types, and the plain image type is not among them.
  EXPECT_EQ(PackageMimeTypes().size(), 29u);
  EXPECT_EQ(Ours(collection_, QStringLiteral("image/png")), nullptr);
}

TEST_F(Extractor, GivesTheFactsOfTheSamplesInTheUsersUnits) {
  const QString dst = QStringLiteral("application/x-embroidery-dst");
  const QString exp = QStringLiteral("application/x-embroidery-exp");
  KFileMetaData::PropertyMultiMap flower = Extract(kSamples / "flower.dst", dst);
  // One property, Description, carries all the facts, one per line.
  ASSERT_EQ(flower.size(), 1);
  EXPECT_EQ(flower.value(Description).toString().toStdString(),
            "Tajima DST\n36.0x63.4 mm, 567 stitches\n3 thread changes, 3 colors");
  // The thread names from heart.txt beside the design.
  const QString heart = Extract(kSamples / "heart.exp", exp).value(Description).toString();
  // section(..., 3) takes everything from the fourth line to the end, which is the threads line.
  EXPECT_EQ(heart.section(QLatin1Char('\n'), 3).toStdString(), "Threads: Rose, Blush");
  // Where the user's locale measures in inches.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString inches = Extract(kSamples / "flower.dst", dst).value(Description).toString();
  // The C locale is restored before the check, so the remaining calls and later tests run in it
  // again.
  QLocale::setDefault(QLocale::c());
  // section(..., 1, 1) takes only the second line, where size and stitch count sit.
  EXPECT_EQ(inches.section(QLatin1Char('\n'), 1, 1).toStdString(), "1.42x2.50 inches, 567 stitches");
  // Asked for the text alone, it gives nothing.
  EXPECT_TRUE(Extract(kSamples / "flower.dst", dst, ExtractionResult::ExtractPlainText).isEmpty());
}

TEST_F(Extractor, ABrokenDesignYieldsNothing) {
  TempDir folder;
  test::WriteFile(folder / "empty.dst", {});
  test::WriteFile(folder / "noise.pes", test::Text("#PES0001 and nothing a design needs"));
  test::WriteFile(folder / "huge.dst", {1});
  // A file one byte over kMaxDesignBytes tests the size limit without writing its contents.
  std::filesystem::resize_file(folder / "huge.dst", kMaxDesignBytes + 1);  // sparse
  ASSERT_EQ(mkfifo((folder / "pipe.dst").c_str(), 0600), 0);  // opening it would wait for ever
  std::filesystem::create_directory(folder / "folder.dst");
  // The name gone.dst is never created, so it covers a missing file.
  for (const char* name : {"empty.dst", "noise.pes", "huge.dst", "pipe.dst", "folder.dst", "gone.dst"}) {
    EXPECT_TRUE(Extract(folder / name, QStringLiteral("application/x-embroidery-dst")).isEmpty()) << name;
  }
}

// fenwix-preview --json of the files, one object per file.
std::vector<nlohmann::json> PreviewJson(const std::vector<std::filesystem::path>& designs) {
  TempDir folder;
  // The binary's path is wrapped in single quotes so the shell passes it as a single word.
  std::string command = "'" FENWIX_PREVIEW_BIN "' --json --no-png";
  for (const std::filesystem::path& design : designs) {
    std::string quoted;
    // Each ' becomes '\'' inside the quoted path: close the quote, add an escaped quote, then
    // reopen.
    for (const char c : design.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " '" + quoted + "'";
  }
  command += " >'" + (folder / "out.jsonl").string() + "' 2>/dev/null";
  // The exit status is not checked beyond a normal exit. Designs that fail show up in the output
  // as ok false instead.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  std::vector<nlohmann::json> objects;
  const test::Bytes bytes = test::ReadFile(folder / "out.jsonl");
  const std::string text(bytes.begin(), bytes.end());
  std::size_t start = 0;
  // One object is parsed per newline-ended line, in argument order. Text after the last newline is
  // ignored.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(text.substr(start, end - start)));
  }
  return objects;
}

// The facts --json gives, as the extractor words them.
QString ExpectedText(const nlohmann::json& j) {
  // Builds the facts that --json reports into a DesignFacts, then lets its Text() word them as the
  // extractor does.
  DesignFacts facts;
  const DesignFormat* format = FindDesignFormat(static_cast<FormatCode>(j["format"].get<int>()));
  // If the code is not found, format keeps its default.
  if (format != nullptr) facts.format = QString::fromUtf8(format->name.data(), static_cast<int>(format->name.size()));
  // Index 1 of "lines" is the size line and index 2 the colours line.
  facts.size = QString::fromStdString(j["lines"][1].get<std::string>());
  facts.colors = QString::fromStdString(j["lines"][2].get<std::string>());
  for (const nlohmann::json& block : j["blocks"]) {
    // Only blocks that carry a name add a thread.
    if (block.contains("name")) facts.threads << QString::fromStdString(block["name"].get<std::string>());
  }
  return facts.Text();
}

TEST_F(Extractor, FactsEqualTheJsonOfTheCorpus) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "no corpus: set FENWIX_CORPUS";
  const std::set<QString> types = PackageMimeTypes();
  std::vector<std::filesystem::path> designs;
  std::vector<QString> design_types;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
    // Only regular files whose extension maps to a design format are kept.
    const DesignFormat* format = entry.is_regular_file() ? FindDesignFormat(DesignExtension(entry.path())) : nullptr;
    if (format == nullptr) continue;
    const QString type = QStringLiteral("application/x-embroidery-") +
                         QString::fromUtf8(format->extension.data(), static_cast<int>(format->extension.size()));
    // Formats whose type the package does not register are skipped.
    if (types.count(type) == 0) continue;
    designs.push_back(entry.path());
    design_types.push_back(type);
  }
  // All designs go to one preview run, so objects[i] pairs with designs[i] only if the counts
  // match, which the next line checks.
  const std::vector<nlohmann::json> objects = PreviewJson(designs);
  ASSERT_EQ(objects.size(), designs.size());
  std::size_t shown = 0;
  std::size_t named = 0;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const nlohmann::json& j = objects[i];
    const std::filesystem::path& design = designs[i];
    const KFileMetaData::PropertyMultiMap properties = Extract(design, design_types[i]);
    // A design the preview cannot show must give no properties at all.
    if (!j["ok"].get<bool>()) {
      EXPECT_TRUE(properties.isEmpty()) << design;
      continue;
    }
    ++shown;
    const QString text = properties.value(Description).toString();
    // A bool added to a size_t counts 0 or 1.
    named += text.contains(QStringLiteral("\nThreads: "));
    EXPECT_EQ(text.toStdString(), ExpectedText(j).toStdString()) << design;
  }
  // Requiring more than half to be shown keeps a corpus that mostly fails from passing with few
  // real comparisons.
  EXPECT_GT(shown, designs.size() / 2);
  EXPECT_GT(named, 0u) << "the corpus holds designs whose threads have names";
}

}  // namespace
}  // namespace fenwix::kde
