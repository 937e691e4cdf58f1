/*
 * Checks the documents the publisher writes, and the validators it runs before writing them. The
 * TAB-separated checksum list and the release document are read back through the launcher's own
 * ReadPatchList and ParseReleaseInfo, so writer and reader must agree field by field. LinkProblem
 * returns an empty string for an acceptable link and a reason otherwise. NewsLinkProblems returns
 * one message per bad news link, and NewsWarnings flags a news text whose form is off without
 * rejecting its links.
 */
#include "tools/publish/documents.h"

#include <gtest/gtest.h>

#include "support/patchinfo/patch_list.h"
#include "support/release/release_info.h"

namespace vexmor::publish {
namespace {

// Two 64-character hex strings stand in the SHA-256 field.
const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(PublishDocumentsTest, ChecksumListHasFiveTabSeparatedFieldsPerLine) {
  // Fields follow ListedFile's order: path, size, compressed size, CRC, SHA-256.
  const std::vector<ListedFile> files = {
      {"Vexmor/Option.ini", 81, 98, 0x0012ABCD, kDigestA},
      {"Vexmor/empty.dat", 0, 20, 0, kDigestB},
  };
  // The CRC is written as eight upper-case hex digits, zero-padded, so 0 becomes 00000000, and
  // every line ends in a line feed.
  EXPECT_EQ(ChecksumListText(files), "Vexmor/Option.ini\t81\t98\t0012ABCD\t" + kDigestA +
                                         "\n"
                                         "Vexmor/empty.dat\t0\t20\t00000000\t" +
                                         kDigestB + "\n");
}

TEST(PublishDocumentsTest, TheLaunchersReaderSeesTheListedValues) {
  // 2147483647 is the largest 32-bit signed value, so the reader must keep it and the total
  // 2147483652 without overflow. The second path carries non-ASCII letters that must pass through
  // unchanged.
  const std::vector<ListedFile> files = {
      {"Vexmor/Data/world.pak", 2147483647, 15495004, 0xF603214A, kDigestB},
      {"Vexmor/Données/été.ini", 5, 25, 0xDEADBEEF, kDigestA},
  };
  std::vector<PatchEntry> entries;
  std::int64_t total = 0;
  ASSERT_TRUE(ReadPatchList(ChecksumListText(files), entries, total, nullptr));
  ASSERT_EQ(entries.size(), 2u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(entries[i].path, files[i].path);
    EXPECT_EQ(entries[i].size, files[i].size);
    EXPECT_EQ(entries[i].compressedSize, files[i].compressedSize);
    EXPECT_EQ(entries[i].sha256, files[i].sha256);
  }
  // The reader keeps the CRC as text, so it is compared with the upper-case hex string.
  EXPECT_EQ(entries[0].crc, "F603214A");
  EXPECT_EQ(total, 2147483647LL + 5);
}

TEST(PublishDocumentsTest, TheLaunchersReaderSeesTheReleaseValues) {
  ReleaseValues values;
  values.gameVersion = 42;
  values.launcher = PublishedLauncher{154, 3000000, kDigestB};
  values.announceVersion = 7;
  values.announceLink = "https://vexmor.example/news/7?from=launcher";
  values.websiteLink = "https://vexmor.example";
  values.forumLink = "https://forum.vexmor.example/board/1";
  ReleaseInfo release;
  ASSERT_TRUE(ParseReleaseInfo(ReleaseDocumentText(values), release));
  EXPECT_EQ(release.gameVersion, 42);
  EXPECT_EQ(release.launcherVersion, 154);
  EXPECT_EQ(release.launcherSize, 3000000);
  EXPECT_EQ(release.launcherChecksum, kDigestB);
  EXPECT_EQ(release.announceVersion, 7);
  EXPECT_EQ(release.announceLink, values.announceLink);
  EXPECT_EQ(release.websiteLink, values.websiteLink);
  EXPECT_EQ(release.forumLink, values.forumLink);
}

TEST(PublishDocumentsTest, ReleaseWithoutOptionalValuesHasOnlyTheGameVersion) {
  ReleaseValues values;
  values.gameVersion = 3;
  // Unset optional values produce no lines at all, not lines with empty values.
  EXPECT_EQ(ReleaseDocumentText(values), "game_version = 3\n");
}

TEST(PublishDocumentsTest, LinksTheReleaseReaderWouldChangeOrTheLauncherWouldNotOpenAreRefused) {
  // Query strings with & and = are accepted.
  EXPECT_EQ(LinkProblem("https://vexmor.example/a?b=c&d=e"), "");
  // The scheme is matched without regard to letter case.
  EXPECT_EQ(LinkProblem("HTTPS://vexmor.example"), "");
  for (const char* wrong : {"", "https://x/page#top", "https://x/a;b", "https://x/\n", "https://x/\r",
                            " https://x", "https://x ", "http://x", "file:///etc/passwd", "vexmor.example",
                            "https://", "https://x/\"y", "https://x/a b", "https://x/\xC3\xA9t\xC3\xA9"}) {
    // The rejected links are: empty, with a fragment, with a semicolon, with line breaks or
    // surrounding blanks, plain http, other schemes, no scheme, nothing after the scheme, a quote,
    // an inner blank, and non-ASCII bytes.
    EXPECT_NE(LinkProblem(wrong), "") << wrong;
  }
  EXPECT_NE(LinkProblem("http://x").find("https://"), std::string::npos);
}

TEST(PublishDocumentsTest, NewsLinksMustBeHttpsAddresses) {
  // News is read as entries of four non-blank lines whose fourth line is the link. Blank lines are
  // skipped and CRLF endings accepted, a trailing entry without its fourth line has no link to
  // check, and reading stops at a NUL byte. The explicit length 27 keeps the NUL and the text
  // after it in the string.
  struct Case {
    const char* name;
    std::string news;
    std::size_t problems;
  } cases[] = {
      {"two good entries", "A\nB\nC\nhttps://x/1\n\nE\nF\nG\nhttps://x/2\n", 0},
      {"CRLF lines", "A\r\nB\r\nC\r\nhttps://x/1\r\n", 0},
      {"plain http", "A\nB\nC\nhttp://x/1\n", 1},
      {"program path", "A\nB\nC\nC:\\Windows\\calc.exe\n", 1},
      {"blank lines do not count", "A\n\nB\n\r\nC\nD\n", 1},
      {"a fourth entry counts too", "A\nB\nC\nhttps://x/1\n" "A\nB\nC\nhttps://x/2\n" "A\nB\nC\nhttps://x/3\n"
                                     "A\nB\nC\nftp://x/4\n", 1},
      {"an incomplete entry has no link", "A\nB\nC\nhttps://x/1\nA\nB\nC\n", 0},
      {"past a NUL the launcher reads nothing", std::string("A\nB\nC\nhttps://x/1\n\0E\nF\nG\nH\n", 27), 0},
      {"every bad link", "A\nB\nC\nx\nA\nB\nC\ny\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(NewsLinkProblems(c.news).size(), c.problems) << c.name;
  // Messages count entries from 1 and quote the link.
  EXPECT_NE(NewsLinkProblems("A\nB\nC\nhttp://x\n")[0].find("entry 1 (http://x)"), std::string::npos);
}

TEST(PublishDocumentsTest, NewsWarnings) {
  const std::string entry = "NEW\nHeadline\nDetail\nhttps://x\n";
  // Two complete entries separated by a blank line give no warning.
  EXPECT_TRUE(NewsWarnings(entry + "\n" + entry).empty());
  EXPECT_TRUE(NewsWarnings("A\r\nB\r\n\r\nC\r\nD\r\n").empty()) << "CRLF, a blank line between";
  EXPECT_EQ(NewsWarnings(entry + "Half\nan entry\n").size(), 1u);
  EXPECT_EQ(NewsWarnings(entry + entry + entry + entry).size(), 1u);
  // std::string("\0", 1) is needed to put a NUL into the text; a plain "\0" literal would add
  // nothing. The NUL, a trailing half entry and four entries each give one warning.
  EXPECT_EQ(NewsWarnings(entry + std::string("\0", 1) + entry).size(), 1u);
}

}  // namespace
}  // namespace vexmor::publish
