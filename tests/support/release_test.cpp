/*
 * Checks the release document reader and the helpers that act on what it reads. ParseReleaseInfo
 * fills a ReleaseInfo from key = value text, reading only keys above any section header. When it
 * returns false it leaves the ReleaseInfo as it was. IsHttpsLink decides which links the reader
 * keeps, ParseUtcTime and HasExpired handle the expiry, and the path helpers name where each file
 * is fetched under either layout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "support/release/https_link.h"
#include "support/release/release_info.h"
#include "support/release/served_paths.h"
#include "support/release/utc_time.h"

namespace vexmor {
namespace {

// Builds a default ReleaseInfo changed only by the given setter, so table entries name just the
// fields that differ.
template <typename Set>
ReleaseInfo Make(Set set) {
  ReleaseInfo release;
  set(release);
  return release;
}

TEST(ParseReleaseInfo, ReadsTheDocumentLevelKeys) {
  ReleaseInfo release;
  release.valid = true;
  // Keys after the [release] header are not read, so the later game_version = 99 leaves 25 in
  // place, and the unknown key is skipped.
  ASSERT_TRUE(ParseReleaseInfo("game_version = 25\r\n"
                               "launcher_version = 154\r\n"
                               "launcher_size = 3145728\r\n"
                               "launcher_checksum = 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\r\n"
                               "announce_version = 3\r\n"
                               "announce_link = https://example.org/news?id=3\r\n"
                               "website_link = https://example.org/\r\n"
                               "forum_link = https://forum.example.org/\r\n"
                               "unknown_key = ignored\r\n"
                               "[release]\r\n"
                               "game_version = 99\r\n",
                               release));
  ReleaseInfo expected;
  expected.gameVersion = 25;
  expected.launcherVersion = 154;
  expected.launcherSize = 3145728;
  expected.launcherChecksum = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  expected.announceVersion = 3;
  expected.announceLink = "https://example.org/news?id=3";
  expected.websiteLink = "https://example.org/";
  expected.forumLink = "https://forum.example.org/";
  expected.valid = true;  // left as it was
  EXPECT_EQ(release, expected);
}

TEST(ParseReleaseInfo, ValuesAsTheReaderStoresThem) {
  struct Case {
    const char* name;
    const char* text;
    ReleaseInfo expected;
  } cases[] = {
      {"only the game version", "game_version = 25", Make([](ReleaseInfo& r) { r.gameVersion = 25; })},
      {"empty document", "", {}},
      {"size beyond 32 bits", "launcher_size = 3000000000", {}},
      {"number with a tail", "game_version = 153abc\nlauncher_version = 153 ", Make([](ReleaseInfo& r) {
         r.gameVersion = 153;
         r.launcherVersion = 153;
       })},
      {"not a number", "game_version = latest", {}},
      {"negative announcement", "announce_version = -1", Make([](ReleaseInfo& r) { r.announceVersion = -1; })},
      {"link cut at '#'", "website_link = https://x/page#top",
       Make([](ReleaseInfo& r) { r.websiteLink = "https://x/page"; })},
      {"link cut at ';' keeps the blank, so it is no address", "forum_link = https://x/forum ;old", {}},
      {"links other than https are absent",
       "announce_link = http://x/a\nwebsite_link = file:///etc/passwd\nforum_link = x/forum",
       {}},
      {"the check of links leaves the announcement number",
       "announce_version = 4\nannounce_link = C:\\Windows\\notepad.exe",
       Make([](ReleaseInfo& r) { r.announceVersion = 4; })},
      {"keys are case-sensitive", "Game_Version = 25", {}},
      {"keys inside a section are not seen", "[release]\ngame_version = 25\nwebsite_link = x", {}},
  };
  for (const auto& c : cases) {
    ReleaseInfo release;
    EXPECT_TRUE(ParseReleaseInfo(c.text, release)) << c.name;
    EXPECT_EQ(release, c.expected) << c.name;
  }
}

TEST(IsHttpsLink, OnlyHttpsAddressesOfPlainAddressCharacters) {
  struct Case {
    const char* name;
    std::string link;
    bool opened;
  } cases[] = {
      {"address", "https://example.org", true},
      {"path, query and fragment", "https://example.org/a/b?c=d&e=%20f#g", true},
      {"every mark an address holds", "https://u:p@h:1/-._~[]!$'()*+,;=", true},
      {"scheme in capitals", "HTTPS://example.org", true},
      {"letters beyond ASCII percent-encoded", "https://xn--bcher-kva.example/%C3%A9t%C3%A9", true},
      {"empty", "", false},
      {"scheme only", "https://", false},
      {"plain http", "http://example.org", false},
      {"no slashes", "https:example.org", false},
      {"scheme further in", "x-https://example.org", false},
      {"blank in front", " https://example.org", false},
      {"file", "file:///etc/passwd", false},
      {"program path", "C:\\Windows\\System32\\calc.exe", false},
      {"script", "javascript:alert(1)", false},
      {"other handler", "ms-settings:", false},
      {"blank inside", "https://example.org/a b", false},
      {"blank at the end", "https://example.org ", false},
      {"double quote", "https://example.org/\"--new-window", false},
      {"backslash", "https://example.org\\x", false},
      {"angle brackets", "https://example.org/<x>", false},
      {"carriage return", "https://example.org\r", false},
      {"TAB", "https://example.org\t-x", false},
      {"NUL", std::string("https://example.org\0x", 21), false},
      {"delete", "https://example.org\x7f", false},
      {"letters beyond ASCII", "https://example.org/\xC3\xA9t\xC3\xA9", false},
      {"fullwidth quote", "https://example.org/\xEF\xBC\x82--new-window", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsHttpsLink(c.link), c.opened) << c.name;
}

TEST(ParseReleaseInfo, MalformedDocumentChangesNothing) {
  ReleaseInfo before;
  before.gameVersion = 7;
  before.websiteLink = "kept";
  before.valid = true;
  // A repeated key, a line without '=', a nested bracket header and a repeated section each make
  // the call fail with every field unchanged.
  for (const char* text : {"game_version = 25\ngame_version = 25", "game_version = 25\nbroken", "[[deep]]",
                           "[a]\n[a]"}) {
    ReleaseInfo release = before;
    EXPECT_FALSE(ParseReleaseInfo(text, release)) << text;
    EXPECT_EQ(release, before) << text;
  }
}

TEST(UtcTime, ReadsOnlyTheOneFormAndWritesItBack) {
  using namespace std::chrono;
  struct Case {
    const char* text;
    std::optional<sys_seconds> expected;
  } cases[] = {
      {"2026-12-12T20:15:00Z", sys_days{2026y / 12 / 12} + hours{20} + minutes{15}},
      {"2028-02-29T23:59:59Z", sys_days{2028y / 2 / 29} + hours{23} + minutes{59} + seconds{59}},
      {"1970-01-01T00:00:00Z", sys_seconds{}},
      {"2027-02-29T00:00:00Z", std::nullopt},   // no such day
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-12-12T24:00:00Z", std::nullopt},
      {"2026-12-12T20:15:60Z", std::nullopt},   // leap seconds are not written
      {"2026-12-12 20:15:00Z", std::nullopt},
      {"2026-12-12T20:15:00z", std::nullopt},
      {"2026-12-12T20:15:00", std::nullopt},
      {"2026-12-12T20:15:00+00:00", std::nullopt},
      {"2026-12-12T20:15:00.5Z", std::nullopt},
      {"+026-12-12T20:15:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUtcTime(c.text), c.expected) << c.text;
    if (c.expected) {
      // The formatter must give back exactly the text the parser accepted, since ParseUtcTime
      // reads only this one form.
      EXPECT_EQ(FormatUtcTime(*c.expected), c.text);
    }
  }
}

TEST(HasExpired, OnlyPastAReadableExpiryOrWithAnUnreadableOne) {
  using namespace std::chrono;
  const auto now = sys_days{2026y / 12 / 12} + hours{12};
  const auto expiring = [](const char* expires) { return Make([&](ReleaseInfo& r) { r.expires = expires; }); };
  EXPECT_FALSE(HasExpired(ReleaseInfo{}, now)) << "no expiry";
  // An expiry equal to now has not passed. An unreadable expiry counts as expired, while an absent
  // one does not.
  EXPECT_FALSE(HasExpired(expiring("2026-12-12T12:00:00Z"), now)) << "at the very moment";
  EXPECT_FALSE(HasExpired(expiring("2027-01-01T00:00:00Z"), now));
  EXPECT_TRUE(HasExpired(expiring("2026-12-12T11:59:59Z"), now));
  EXPECT_TRUE(HasExpired(expiring("tomorrow"), now));
}

TEST(ParseReleaseInfo, ReadsTheExpiryAndTheListDigestAsWritten) {
  ReleaseInfo release;
  // With the earlier layout, the list digest is kept as written even though it is not 64
  // characters long.
  ASSERT_TRUE(ParseReleaseInfo("game_version = 2\nexpires = 2027-01-01T00:00:00Z\nchecksums_sha256 = ab12\n", release));
  EXPECT_EQ(release.expires, "2027-01-01T00:00:00Z");
  EXPECT_EQ(release.checksumsSha256, "ab12");
}

}  // namespace
}  // namespace vexmor

namespace vexmor {
namespace {

// The layout decides where every other file is fetched from: a document naming one this launcher
// does not know, or a content-named one without digests that can name files, is not read at all.
TEST(ParseReleaseInfo, TheContentNamedLayoutNeedsDigestsThatCanNameFiles) {
  const std::string digest(64, 'a');
  const std::string list = "checksums_sha256 = " + digest + "\n";
  struct Case {
    const char* name;
    std::string text;
    bool read;
    bool contentNamed;
    std::string deltas;
  } cases[] = {
      {"the earlier layout", "game_version = 3\n" + list, true, false, ""},
      {"the earlier layout ignores the delta digest", "game_version = 3\ndeltas_sha256 = " + digest + "\n", true,
       false, ""},
      {"content-named", "game_version = 3\nlayout = objects\n" + list + "deltas_sha256 = " + digest + "\n", true,
       true, digest},
      {"a layout this launcher does not know", "game_version = 3\nlayout = blobs\n" + list, false, false, ""},
      {"content-named without a list digest", "game_version = 3\nlayout = objects\n", false, false, ""},
      {"a list digest that would leave its folder", "layout = objects\nchecksums_sha256 = ../latest.txt\n", false,
       false, ""},
      {"an upper-case delta digest", "layout = objects\n" + list + "deltas_sha256 = " + std::string(64, 'A') + "\n",
       false, false, ""},
  };
  // A refused document leaves contentNamed false and deltasSha256 empty. The earlier layout drops
  // a delta digest even when one is given. Digests must be able to name a file: 64 lower-case 'a'
  // pass, while upper case or a relative path is refused.
  for (const Case& c : cases) {
    ReleaseInfo release;
    EXPECT_EQ(ParseReleaseInfo(c.text, release), c.read) << c.name;
    EXPECT_EQ(release.contentNamed, c.contentNamed) << c.name;
    EXPECT_EQ(release.deltasSha256, c.deltas) << c.name;
  }
}

// Without contentNamed, files keep their own names under fixed folders. With it, each path is
// objects/ plus the file's digest and a suffix, so a game file's path comes from its sha256 alone.
TEST(ServedPaths, TheContentNamedLayoutNamesEveryFileByItsDigest) {
  ReleaseInfo release;
  release.checksumsSha256 = "c";
  release.deltasSha256 = "d";
  release.launcherChecksum = "e";
  PatchEntry entry;
  entry.path = "Vexmor/a b.pak";
  entry.sha256 = "f";
  const DeltaEntry delta{"Vexmor/a b.pak", 1, "0A1B2C3D", 2, "g", "h"};
  EXPECT_EQ(ChecksumListPath(release), "checksums.txt");
  EXPECT_EQ(DeltaListPath(release), "deltas.txt");
  EXPECT_EQ(LauncherFilePath(release), "Vexmor.exe");
  EXPECT_EQ(GameFilePath(false, entry), "files/Vexmor/a b.pak.gz");
  EXPECT_EQ(PatchFilePath(false, delta), "deltas/Vexmor/a b.pak.0A1B2C3D.zst");
  release.contentNamed = true;
  EXPECT_EQ(ChecksumListPath(release), "objects/c.txt");
  EXPECT_EQ(DeltaListPath(release), "objects/d.txt");
  EXPECT_EQ(LauncherFilePath(release), "objects/e.exe");
  EXPECT_EQ(GameFilePath(true, entry), "objects/f.gz");
  EXPECT_EQ(PatchFilePath(true, delta), "objects/g.zst");
  EXPECT_EQ(RemovedListPath(release), "") << "no list of removed files named";
  // SignaturePath gives a 64-character hex name under signatures/ even for an empty argument.
  // EarlierSignaturePath keeps the name and replaces its extension with .sig.
  EXPECT_EQ(SignaturePath(""), "signatures/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.sig");
  EXPECT_EQ(EarlierSignaturePath("news.txt"), "news.sig");
}

}  // namespace
}  // namespace vexmor
