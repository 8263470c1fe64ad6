/*
 * Checks how the viewer walks a folder. This covers NameLess ordering, the extensions IsDesignName
 * accepts, how ListDesigns filters and sorts, and a FolderBrowser whose Place counts from 1 and
 * whose steps read the folder again. Each test builds its files in a fresh TempDir, with Touch
 * writing a one-byte file, so no test sees another test's files.
 */
#include "viewer/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace fenwix::viewer {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

std::vector<std::string> Names(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const fs::path& path : paths) names.push_back(path.filename().string());
  return names;
}

TEST(NameOrder, NumbersByValueLettersWithoutCase) {
  // Each name sorts before the next.
  const std::vector<std::wstring> ordered = {
      L"1.dst", L"2.dst", L"10.dst", L"rose.dst", L"Rose2.dst", L"rose10.dst", L"rose010b.dst", L"rose10c.dst",
      L"TULIP.pes", L"tulip.pes", L"tulip_a.pes", L"zebra.jef",
  };
  // Testing both directions for each neighbouring pair proves a strict order. rose010b before
  // rose10c shows that numbers equal by value fall through to the letters after them. TULIP before
  // tulip shows that letter case only breaks a tie.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(NameLess(ordered[i], ordered[i + 1]))
        << std::string(ordered[i].begin(), ordered[i].end()) << " before "
        << std::string(ordered[i + 1].begin(), ordered[i + 1].end());
    EXPECT_FALSE(NameLess(ordered[i + 1], ordered[i]));
  }
  // Different names never tie, so the order is total.
  EXPECT_TRUE(NameLess(L"a01.dst", L"a1.dst") != NameLess(L"a1.dst", L"a01.dst"));
  EXPECT_FALSE(NameLess(L"same.dst", L"same.dst"));
  // A run of digits longer than any integer compares all the same.
  EXPECT_TRUE(NameLess(L"x99999999999999999999999.dst", L"x100000000000000000000000.dst"));
}

// A sample of the extensions must be accepted in upper, lower and mixed case, including extensions
// that start with a digit such as 10o.
TEST(DesignNames, TheTwentyNineExtensionsInAnyCase) {
  for (const char* name : {"a.dst", "a.DST", "a.Pes", "a.10o", "a.10O", "a.bro", "a.xxx", "a.t05"}) {
    EXPECT_TRUE(IsDesignName(name)) << name;
  }
  // Colour files, the formats that are never drawn, other files.
  for (const char* name : {"a.edr", "a.txt", "a.col", "a.blk", "a.cnd", "a.zip", "a.png", "dst", "a.", "a.dstx"}) {
    // Besides other formats, names with no dot, an empty extension, or an extension that only
    // starts like a design one (dstx) must be refused.
    EXPECT_FALSE(IsDesignName(name)) << name;
  }
}

TEST(FolderBrowsing, DesignsInNameOrderWithoutOtherFiles) {
  TempDir folder;
  for (const char* name : {"b10.pes", "b9.dst", "A1.JEF", "notes.txt", "b9.edr", "c.png"}) Touch(folder / name);
  fs::create_directory(folder / "sub.dst");  // a folder is no design whatever its name
  // b9 comes before b10 because digits compare by value, and A1.JEF comes first because case is
  // ignored. The .txt, .edr and .png files are left out.
  EXPECT_EQ(Names(ListDesigns(folder.path())), (std::vector<std::string>{"A1.JEF", "b9.dst", "b10.pes"}));

  FolderBrowser browser;
  browser.Open(folder / "b9.dst");
  // Place counts from 1, so b9.dst is 2 of 3.
  EXPECT_EQ(browser.Place(), 2u);
  EXPECT_EQ(browser.Count(), 3u);
  ASSERT_TRUE(browser.Next());
  EXPECT_EQ(browser.Next()->filename(), "b10.pes");
  EXPECT_EQ(browser.Previous()->filename(), "A1.JEF");
  // Next and Previous only report the neighbour, which is empty at an end, and do not move; MoveTo
  // is what moves. The repeated Next and the Previous above all still see b9.dst as current.
  browser.MoveTo(*browser.Next());
  EXPECT_EQ(browser.Place(), 3u);
  EXPECT_EQ(browser.Current().filename(), "b10.pes");
  // The ends do not wrap.
  EXPECT_FALSE(browser.Next());
  browser.MoveTo(folder / "A1.JEF");
  EXPECT_FALSE(browser.Previous());
  EXPECT_EQ(browser.Place(), 1u);
}

TEST(FolderBrowsing, AFileOpenedOnPurposeTakesItsPlace) {
  TempDir folder;
  for (const char* name : {"a.dst", "c.dst"}) Touch(folder / name);
  Touch(folder / "b.txt");
  FolderBrowser browser;
  browser.Open(folder / "b.txt");
  // b.txt is no design, yet a file opened on purpose is counted and sorted among the designs, so
  // it sits between a.dst and c.dst, making 3.
  EXPECT_EQ(browser.Place(), 2u);
  EXPECT_EQ(browser.Count(), 3u);
  EXPECT_EQ(browser.Next()->filename(), "c.dst");
}

TEST(FolderBrowsing, AFolderThatCannotBeListed) {
  TempDir folder;
  FolderBrowser browser;
  // The parent folder does not exist, so listing fails. The browser still holds the opened file as
  // 1 of 1 rather than nothing.
  browser.Open(folder / "gone" / "rose.dst");
  EXPECT_EQ(browser.Place(), 1u);
  EXPECT_EQ(browser.Count(), 1u);
  EXPECT_FALSE(browser.Next());
  EXPECT_FALSE(browser.Previous());
  EXPECT_TRUE(ListDesigns(folder / "gone").empty());
}

TEST(FolderBrowsing, StepsFollowTheFolderAsItIsNow) {
  TempDir folder;
  for (const char* name : {"a.dst", "b.dst", "c.dst", "d.dst"}) Touch(folder / name);
  FolderBrowser browser;
  browser.Open(folder / "a.dst");
  // Deleted since the listing: never offered. Added: reached.
  fs::remove(folder / "b.dst");
  Touch(folder / "a2.dst");
  // Step lists the folder again before it moves. a2.dst, added after Open, now sorts next, and the
  // deleted b.dst is gone, leaving a, a2, c and d: 4 names.
  ASSERT_TRUE(browser.Step(true));
  EXPECT_EQ(browser.Current().filename(), "a2.dst");
  EXPECT_EQ(browser.Place(), 2u);
  EXPECT_EQ(browser.Count(), 4u);
  // The design shown is deleted: its neighbours in name order all the same.
  fs::remove(folder / "a2.dst");
  // The current a2.dst is no longer listed, yet Step still lands on the next name after it in name
  // order, which is c.dst.
  ASSERT_TRUE(browser.Step(true));
  EXPECT_EQ(browser.Current().filename(), "c.dst");
  fs::remove(folder / "c.dst");
  // Stepping back from the deleted c.dst reaches a.dst, and the listing now holds only a.dst and
  // d.dst.
  ASSERT_TRUE(browser.Step(false));
  EXPECT_EQ(browser.Current().filename(), "a.dst");
  EXPECT_EQ(browser.Count(), 2u);
  // At the end nothing moves, and the count is the folder's.
  fs::remove(folder / "d.dst");
  // With d.dst gone only a.dst remains, so both directions fail, the current design stays, and
  // Count follows the new listing.
  EXPECT_FALSE(browser.Step(true));
  EXPECT_EQ(browser.Current().filename(), "a.dst");
  EXPECT_EQ(browser.Count(), 1u);
  EXPECT_FALSE(browser.Step(false));
}

TEST(FolderBrowsing, AFolderGivenAsTheDesignOpensItsFirstDesign) {
  TempDir folder;
  fs::create_directory(folder / "designs");
  for (const char* name : {"b.pes", "a.dst", "notes.txt"}) Touch(folder / "designs" / name);
  Touch(folder / "z.dst");
  FolderBrowser browser;
  // Given a folder, the browser lists that folder and not its parent. z.dst beside it is ignored,
  // notes.txt is dropped, and a.dst comes first by name.
  browser.Open(folder / "designs");
  EXPECT_EQ(browser.Current().filename(), "a.dst");
  EXPECT_EQ(browser.Place(), 1u);
  EXPECT_EQ(browser.Count(), 2u);

  fs::create_directory(folder / "empty");
  browser.Open(folder / "empty");
  // An empty folder gives no current design: Place and Count are both 0 and no step is possible.
  EXPECT_EQ(browser.Place(), 0u);
  EXPECT_EQ(browser.Count(), 0u);
  EXPECT_FALSE(browser.Next());
  EXPECT_FALSE(browser.Step(true));
}

}  // namespace
}  // namespace fenwix::viewer
