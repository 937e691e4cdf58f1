// Runs vexmor-publish as operators do and checks its trees with independent tools: the openssl
// command line for signatures, gzip and sha256sum for the compressed files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <set>
#include <thread>

#include "patcher/delta_choice.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"
#include "support/paths/text.h"
#include "support/patchinfo/patch_list.h"
#include "support/patchinfo/removed_list.h"
#include "support/release/release_info.h"
#include "support/release/utc_time.h"
#include "tests/testlib/crc_forgery.h"
#include "tests/testlib/random_bytes.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {
namespace fs = std::filesystem;
using test::RandomBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// exitCode stays -1 when the shell did not exit normally, for example when a signal ended it.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Wraps the argument in single quotes for a POSIX shell, turning each embedded quote into '\''
// (close, escaped quote, reopen). So it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a command line; arguments are quoted for the shell.
RunResult RunCommand(const std::vector<std::string>& command) {
  // One static scratch folder receives stdout and stderr of every command, so each run overwrites
  // the last and calls must not overlap.
  static TempDir outputs;
  std::string line;
  for (const std::string& arg : command) line += Quote(arg) + " ";
  line += ">" + Quote((outputs / "out").string()) + " 2>" + Quote((outputs / "err").string());
  const int status = std::system(line.c_str());
  // std::system returns a wait status, and WEXITSTATUS is read only when the shell exited
  // normally.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outputs / "out"), ReadFile(outputs / "err")};
}

RunResult Publish(std::vector<std::string> args) {
  // The tool's path goes first, as argv[0].
  args.insert(args.begin(), VEXMOR_PUBLISH_PROGRAM);
  return RunCommand(args);
}

// Every file below a folder with its bytes, by path relative to it.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A missing folder gives an empty map, so a tree that was never written compares equal to an
  // empty snapshot.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files enter the map, so folders alone, empty or not, never change a snapshot.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  }
  return files;
}

// A snapshot of a tree of the layout by listed path with the release document's expiry, which
// follows the clock, and its signature left out.
std::map<std::string, std::string> WithoutExpiry(std::map<std::string, std::string> files) {
  files.erase("new_launcher/latest.sig");
  // operator[] adds an empty entry when the document is absent, which happens the same way on both
  // sides of a comparison.
  std::string& release = files["new_launcher/latest.txt"];
  if (const auto start = release.find("expires = "); start != std::string::npos) {
    // Cuts from the start of the expiry line through its line feed.
    release.erase(start, release.find('\n', start) + 1 - start);
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops line feeds, and a final line feed adds no empty line, so "a\nb\n" gives two
  // lines. A carriage return stays in the line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Deterministic, compressible content of a given size.
// The TAB-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  // A trailing TAB adds no empty field, so "a\tb\t" gives two fields.
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  return fields;
}

std::string Content(std::size_t size, char seed) {
  std::string out;
  // Appends i*7919 mod 1000 followed by seed, then cuts to size. With seed w, i=0 gives "0w", i=1
  // gives "919w" and i=2 gives "838w". The numbers repeat every 1000 steps, which keeps the text
  // compressible, and the seed character makes equal-sized files differ.
  for (std::size_t i = 0; out.size() < size; ++i) out += std::to_string(i * 7919 % 1000) + seed;
  out.resize(size);
  return out;
}

// Keys are made once for the whole suite and shared. Each test gets a fresh dir_ with the game
// root written by SetUp and its tree beside it.
class PublishToolTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Allocated on the heap so the key folder outlives each test; it is removed in
    // TearDownTestSuite.
    keys_ = new TempDir;
    for (const char* name : {"one", "two"}) {
      // The tool's own keygen makes both pairs. Key one signs by default, and key two serves as
      // the wrong key and as the key rotated to.
      ASSERT_EQ(Publish({"keygen", "--private", Key(name), "--public", PublicKey(name)}).exitCode, 0);
    }
  }
  static void TearDownTestSuite() { delete keys_; }

  static std::string Key(const std::string& name) { return (*keys_ / (name + ".pem")).string(); }
  static std::string PublicKey(const std::string& name) { return (*keys_ / (name + ".pub.pem")).string(); }
  // Signs an edited document with key "one", as an operator's older release was.
  static void SignAgain(const fs::path& text, const fs::path& signature) {
    // Signs with openssl dgst -sha256 -sign, so a test can alter a signed document and keep its
    // signature valid, reaching the checks behind the signature check.
    ASSERT_EQ(RunCommand({"openssl", "dgst", "-sha256", "-sign", Key("one"), "-out", signature.string(),
                          text.string()}).exitCode, 0);
  }

  void SetUp() override {
    // The root holds five files: a small ini, a script, a 1.3 MB compressible pack, an empty file,
    // and a file under a non-ASCII folder. Counts later in this file, and RefusalsWriteNothing's
    // restore, depend on exactly this set.
    WriteFile(Root() / "Vexmor/Option.ini", "[Display]\nWidth=1920\n");
    WriteFile(Root() / "Vexmor/VexmorGame.exe", "#!/bin/sh\necho started\n");
    WriteFile(Root() / "Vexmor/Data/world.pak", Content(1300000, 'w'));
    WriteFile(Root() / "Vexmor/Data/empty.dat", "");
    WriteFile(Root() / "Vexmor/Données/été.txt", Content(5000, 'e'));
  }

  fs::path Root() const { return dir_ / "game"; }
  fs::path Tree() const { return dir_ / "tree"; }
  // In this layout the documents and compressed files of a tree live under new_launcher.
  fs::path Documents() const { return Tree() / "new_launcher"; }
  std::string Expiry() const {
    ReleaseInfo release;
    // The expiry follows the clock, so it is read back from the written document instead of
    // predicted.
    EXPECT_TRUE(ParseReleaseInfo(ReadFile(Documents() / "latest.txt"), release));
    return release.expires;
  }

  // Each build a version above the last (from 12), as a build of other files needs; the layout by
  // listed path, whose files these tests address by name.
  std::vector<std::string> BuildArgs(const fs::path& tree) const {
    // Tests overwrite slots by index: args[4] is the --out value, args[6] the game version and
    // args[8] the key, so this order must stay. nextVersion_ is mutable so this const method can
    // hand out 12, 13, 14 in turn.
    return {"build",          "--root",   Root().string(), "--out",   tree.string(),
            "--game-version", std::to_string(nextVersion_++), "--key", Key("one"), "--legacy-layout"};
  }
  RunResult Build(const fs::path& tree) { return Publish(BuildArgs(tree)); }
  RunResult Verify(const fs::path& tree, std::vector<std::string> keys = {PublicKey("one")}) {
    std::vector<std::string> args = {"verify", "--tree", tree.string()};
    // Each key adds its own --public pair.
    for (const std::string& key : keys) args.insert(args.end(), {"--public", key});
    return Publish(args);
  }

  static TempDir* keys_;
  TempDir dir_;
  mutable int nextVersion_ = 12;
};

// A non-inline static data member needs this one definition outside the class.
TempDir* PublishToolTest::keys_ = nullptr;

TEST_F(PublishToolTest, KeygenWritesTheKeyFormTheLauncherBuildsIn) {
  const std::string pem = ReadFile(PublicKey("one"));
  // The sizes fit a 2048-bit key in PEM form: a 27-byte header line, six full lines of 64 base64
  // characters, a seventh of 8, and a 25-byte footer, so 27 + 6×65 + 9 + 25 = 451.
  EXPECT_EQ(pem.size(), 451u);
  const std::vector<std::string> lines = Lines(pem);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.front(), "-----BEGIN PUBLIC KEY-----");
  EXPECT_EQ(lines.back(), "-----END PUBLIC KEY-----");
  for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(lines[i].size(), 64u);
  // Only the owner may read and write the private key; every group and other bit must be clear.
  EXPECT_EQ((fs::status(Key("one")).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  const RunResult derived = RunCommand({"openssl", "pkey", "-in", Key("one"), "-pubout"});
  // openssl derives the public key from the private one, so equality shows the public file belongs
  // to the key and uses the same PEM wrapping.
  EXPECT_EQ(derived.out, pem);

  const std::string before = ReadFile(Key("one"));
  const RunResult again =
      Publish({"keygen", "--private", Key("one"), "--public", (dir_ / "new.pub.pem").string()});
  // A second keygen onto an existing private key exits 1, leaves the key byte-identical, and
  // writes no public file, so no mismatched pair appears.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("never overwritten"), std::string::npos);
  EXPECT_EQ(ReadFile(Key("one")), before);
  EXPECT_FALSE(fs::exists(dir_ / "new.pub.pem"));
}

TEST_F(PublishToolTest, BuildsATreeThatIndependentToolsAccept) {
  WriteFile(dir_ / "launcher", Content(70000, 'l'));
  const std::string news = "NEW\nHeadline\nDetail\nhttps://vexmor.example/n\n";
  WriteFile(dir_ / "news.txt", news);
  std::vector<std::string> args = BuildArgs(Tree());
  // Every optional release value is set, so the document checked below shows all its lines in
  // their fixed order.
  args.insert(args.end(), {"--launcher", (dir_ / "launcher").string(), "--launcher-version", "154", "--news",
                           (dir_ / "news.txt").string(), "--website", "https://vexmor.example", "--forum",
                           "https://forum.vexmor.example", "--announce-version", "3", "--announce-link",
                           "https://vexmor.example/a?x=1"});
  const RunResult build = Publish(args);
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const RunResult verify = Verify(Tree());
  EXPECT_EQ(verify.exitCode, 0) << verify.out;

  EXPECT_TRUE(fs::is_regular_file(Tree() / "cdn_status.txt"));
  for (const char* document : {"latest", "checksums", "news"}) {
    const fs::path text = Documents() / (std::string(document) + ".txt");
    const fs::path signature = Documents() / (std::string(document) + ".sig");
    EXPECT_EQ(fs::file_size(signature), 256u) << "raw bytes of a 2048-bit signature";
    const RunResult check = RunCommand({"openssl", "dgst", "-sha256", "-verify", PublicKey("one"),
                                        "-signature", signature.string(), text.string()});
    // openssl prints exactly this line only when signature and digest match.
    EXPECT_EQ(check.out, "Verified OK\n") << document;
  }
  EXPECT_EQ(ReadFile(Documents() / "news.txt"), news);
  EXPECT_EQ(ReadFile(Documents() / "Vexmor.exe"), ReadFile(dir_ / "launcher"));
  const std::string launcherDigest =
      RunCommand({"sha256sum", (dir_ / "launcher").string()}).out.substr(0, 64);
  const std::string listDigest =
      RunCommand({"sha256sum", (Documents() / "checksums.txt").string()}).out.substr(0, 64);
  // The release document ends with the SHA-256 of checksums.txt, which ties the signed release to
  // that exact list.
  EXPECT_EQ(ReadFile(Documents() / "latest.txt"),
            "game_version = 12\nlauncher_version = 154\nlauncher_size = 70000\nlauncher_checksum = " +
                launcherDigest +
                "\nannounce_version = 3\nannounce_link = https://vexmor.example/a?x=1\n"
                "website_link = https://vexmor.example\nforum_link = https://forum.vexmor.example\n"
                "expires = " + Expiry() + "\nchecksums_sha256 = " + listDigest + "\n");

  const std::vector<std::string> lines = Lines(ReadFile(Documents() / "checksums.txt"));
  // One line per file in the root, sorted as byte strings.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  // Fields are: a path without TAB, a decimal size, a decimal compressed size, eight upper-case
  // hex CRC digits, and 64 lower-case hex SHA-256 digits.
  const std::regex record("([^\t]+)\t([0-9]+)\t([0-9]+)\t([0-9A-F]{8})\t([0-9a-f]{64})");
  for (const std::string& line : lines) {
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(line, fields, record)) << line;
    const fs::path source = Root() / fields[1].str();
    // A listed file's compressed copy sits under files/ at its listed path plus .gz.
    const fs::path gz = Documents() / "files" / (fields[1].str() + ".gz");
    EXPECT_EQ(std::to_string(fs::file_size(source)), fields[2].str());
    EXPECT_EQ(std::to_string(fs::file_size(gz)), fields[3].str());
    EXPECT_EQ(RunCommand({"gzip", "-t", gz.string()}).exitCode, 0) << line;
    EXPECT_EQ(RunCommand({"gzip", "-dc", gz.string()}).out, ReadFile(source)) << line;
    // The SHA-256 field is that of the compressed copy, not of the source.
    EXPECT_EQ(RunCommand({"sha256sum", gz.string()}).out.substr(0, 64), fields[5].str()) << line;
  }
  // Data/empty.dat sorts first. An empty file is listed with size 0, CRC 00000000 and 20
  // compressed bytes: a 10-byte gzip header, a 2-byte empty deflate block and an 8-byte trailer.
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "Vexmor/Data/empty.dat");
  EXPECT_EQ(lines[0].substr(lines[0].find('\t')),
            "\t0\t20\t00000000\t" + lines[0].substr(lines[0].size() - 64));
}

TEST_F(PublishToolTest, VerifyAcceptsEitherKeyAndRejectsOthers) {
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  // Verify passes when any of the given keys verifies, whatever their order.
  EXPECT_EQ(Verify(Tree(), {PublicKey("two"), PublicKey("one")}).exitCode, 0);
  const RunResult wrong = Verify(Tree(), {PublicKey("two")});
  EXPECT_EQ(wrong.exitCode, 1);
  // With only key two, every signed document fails and each is reported by name.
  EXPECT_NE(wrong.out.find("latest.sig is not a valid signature"), std::string::npos) << wrong.out;
  EXPECT_NE(wrong.out.find("checksums.sig is not a valid signature"), std::string::npos) << wrong.out;
}

TEST_F(PublishToolTest, VerifyReportsEveryKindOfDamage) {
  WriteFile(dir_ / "launcher", "new launcher");
  WriteFile(dir_ / "news.txt", "A\nB\nC\nhttps://x/d\n");
  std::vector<std::string> args = BuildArgs(Tree());
  args.insert(args.end(), {"--launcher", (dir_ / "launcher").string(), "--launcher-version", "160", "--news",
                           (dir_ / "news.txt").string()});
  ASSERT_EQ(Publish(args).exitCode, 0);
  // The loop below asserts this path exists, so the first damage edits a real file instead of
  // writing a new one.
  const fs::path world = Documents() / "files/Vexmor/Data/world.pak.gz";
  struct Damage {
    const char* name;
    std::function<void(const fs::path& documents)> apply;
    const char* reported;
  };
  const Damage damages[] = {
      {"flipped byte in a gz",
       [](const fs::path& d) {
         std::string gz = ReadFile(d / "files/Vexmor/Data/world.pak.gz");
         // Flipping the low bit of the middle byte keeps the size, so only the digest check can
         // catch it.
         gz[gz.size() / 2] ^= 1;
         WriteFile(d / "files/Vexmor/Data/world.pak.gz", gz);
       },
       "world.pak.gz does not have the SHA-256"},
      {"missing gz", [](const fs::path& d) { fs::remove(d / "files/Vexmor/Option.ini.gz"); },
       "Option.ini.gz is missing"},
      {"longer gz", [](const fs::path& d) { WriteFile(d / "files/Vexmor/Option.ini.gz", "x"); },
       "Option.ini.gz is 1 bytes"},
      {"edited list",
       [](const fs::path& d) { WriteFile(d / "checksums.txt", ReadFile(d / "checksums.txt") + "\n"); },
       "checksums.sig is not a valid signature"},
      {"list signature missing", [](const fs::path& d) { fs::remove(d / "checksums.sig"); },
       "checksums.sig is missing"},
      {"news signature missing", [](const fs::path& d) { fs::remove(d / "news.sig"); },
       "news.txt has no signature"},
      {"launcher replaced", [](const fs::path& d) { WriteFile(d / "Vexmor.exe", "other launcher"); },
       "Vexmor.exe does not have the SHA-256"},
      {"probe document missing", [](const fs::path& d) { fs::remove(d.parent_path() / "cdn_status.txt"); },
       "cdn_status.txt is missing"},
      {"list of another release, signed",
       [](const fs::path& d) {
         // Keeps the first line only and signs again. The list's own signature then verifies, and
         // only checksums_sha256 in latest.txt shows that the list was swapped.
         WriteFile(d / "checksums.txt", Lines(ReadFile(d / "checksums.txt"))[0] + "\n");
         SignAgain(d / "checksums.txt", d / "checksums.sig");
       },
       "checksums.txt does not have the SHA-256 that latest.txt lists as checksums_sha256"},
  };
  ASSERT_TRUE(fs::exists(world));
  for (const Damage& damage : damages) {
    const fs::path copy = dir_ / "damaged";
    fs::remove_all(copy);
    // Each damage is applied to a fresh copy of the built tree, so the cases cannot affect each
    // other.
    fs::copy(Tree(), copy, fs::copy_options::recursive);
    // Damage functions get the copy's new_launcher folder; the probe case reaches the tree root
    // through parent_path.
    damage.apply(copy / "new_launcher");
    const RunResult verify = Verify(copy);
    EXPECT_EQ(verify.exitCode, 1) << damage.name;
    EXPECT_NE(verify.out.find(damage.reported), std::string::npos) << damage.name << ":\n" << verify.out;
  }
}

TEST_F(PublishToolTest, EveryReleaseExpiresThirtyDaysOnUnlessToldAndVerifyReportsItOnceItHasPassed) {
  for (const auto& [option, days] : {std::pair{"", 30}, std::pair{"3", 3}}) {
    std::vector<std::string> args = BuildArgs(Tree());
    // An empty option leaves the flag out, which must give the default of 30 days.
    if (*option) args.insert(args.end(), {"--expires-in-days", option});
    ASSERT_EQ(Publish(args).exitCode, 0);
    const auto expires = ParseUtcTime(Expiry());
    ASSERT_TRUE(expires) << Expiry();
    const auto ahead = std::chrono::duration_cast<std::chrono::hours>(*expires - std::chrono::system_clock::now());
    // Truncation to whole hours with a tolerance of 1 means 30 days must give 719 to 721 hours
    // ahead.
    EXPECT_NEAR(ahead.count(), days * 24, 1);
    EXPECT_EQ(Verify(Tree()).exitCode, 0);
  }

  // Zero, a negative count, 3651 and a word must each make the build exit 1.
  for (const char* refused : {"0", "-1", "3651", "soon"}) {
    std::vector<std::string> wrong = BuildArgs(Tree());
    wrong.insert(wrong.end(), {"--expires-in-days", refused});
    EXPECT_EQ(Publish(wrong).exitCode, 1) << refused;
  }

  const fs::path documents = Documents();
  for (const auto& [expiry, reported] :
       {std::pair{"2001-01-01T00:00:00Z", "latest.txt expired at 2001-01-01T00:00:00Z"},
        std::pair{"next week", "latest.txt has an expires value that is not a UTC time"}}) {
    std::string text = ReadFile(documents / "latest.txt");
    // The offset 10 skips "expires = ", and 20 is the length of a time such as
    // 2001-01-01T00:00:00Z. The replacement may have another length, as "next week" does.
    text.replace(text.find("expires = ") + 10, 20, expiry);
    WriteFile(documents / "latest.txt", text);
    // Signing again leaves only the expiry check to fail.
    SignAgain(documents / "latest.txt", documents / "latest.sig");
    const RunResult verify = Verify(Tree());
    EXPECT_EQ(verify.exitCode, 1) << expiry;
    EXPECT_NE(verify.out.find(reported), std::string::npos) << verify.out;
  }
}

TEST_F(PublishToolTest, PublishingTheSameRootTwiceGivesIdenticalTrees) {
  std::vector<std::string> args = BuildArgs(dir_ / "first");
  ASSERT_EQ(Publish(args).exitCode, 0);
  // args[4] is the --out value. The second tree goes into folders that do not exist yet, so the
  // build must create them.
  args[4] = (dir_ / "new/folders/second").string();
  ASSERT_EQ(Publish(args).exitCode, 0);
  const auto first = Snapshot(dir_ / "first");
  EXPECT_EQ(first.size(), 10u);  // five files, the probe, two documents and their signatures
  // Expiry and signature follow the clock, so they are dropped before comparing. Every other byte,
  // compressed files included, must match.
  EXPECT_EQ(WithoutExpiry(first), WithoutExpiry(Snapshot(dir_ / "new/folders/second")));
}

TEST_F(PublishToolTest, RebuildKeepsUnchangedFilesAndRecompressesChangedOnes) {
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  // An unchanged inode shows a compressed file was carried over into the new tree rather than
  // written again.
  const auto Inode = [&](const std::string& listed) {
    struct stat info {};
    EXPECT_EQ(stat((Documents() / "files" / (listed + ".gz")).c_str(), &info), 0) << listed;
    return info.st_ino;
  };
  const auto worldInode = Inode("Vexmor/Data/world.pak");
  const auto optionInode = Inode("Vexmor/Option.ini");
  const auto firstBuild = Snapshot(Tree());

  // Same size, same time stamp, other content: only the content tells.
  const fs::path option = Root() / "Vexmor/Option.ini";
  const auto stamp = fs::last_write_time(option);
  WriteFile(option, "[Display]\nWidth=1280\n");
  fs::last_write_time(option, stamp);
  // New time stamp, same content: still unchanged.
  WriteFile(Root() / "Vexmor/Data/world.pak", Content(1300000, 'w'));

  std::vector<std::string> args = BuildArgs(Tree());
  const RunResult rebuild = Publish(args);
  ASSERT_EQ(rebuild.exitCode, 0) << rebuild.err;
  // Four of the five files are kept: all but Option.ini, whose content alone changed.
  EXPECT_NE(rebuild.out.find("4 kept from the last build"), std::string::npos) << rebuild.out;
  EXPECT_EQ(Inode("Vexmor/Data/world.pak"), worldInode);
  EXPECT_NE(Inode("Vexmor/Option.ini"), optionInode);
  // The new copy of Option.ini holds the new content.
  EXPECT_EQ(RunCommand({"gzip", "-dc", (Documents() / "files/Vexmor/Option.ini.gz").string()}).out,
            "[Display]\nWidth=1280\n");
  EXPECT_EQ(Verify(Tree()).exitCode, 0);

  // The kept files make the same tree as a fresh build, which only lacks the patch from the last one.
  args[4] = (dir_ / "fresh").string();
  // args still holds the rebuild's version, so the fresh tree gets the same version into another
  // folder.
  ASSERT_EQ(Publish(args).exitCode, 0);
  auto rebuilt = Snapshot(Tree());
  // deltas.txt, deltas.sig and the one patch all begin with new_launcher/deltas. erase_if returns
  // how many entries it removed, which must be three.
  EXPECT_EQ(std::erase_if(rebuilt, [](const auto& file) { return file.first.starts_with("new_launcher/deltas"); }),
            3u);
  EXPECT_EQ(WithoutExpiry(rebuilt), WithoutExpiry(Snapshot(dir_ / "fresh")));
  // The rebuilt tree still differs from the first build, so the comparison above is not of two
  // unchanged trees.
  EXPECT_NE(Snapshot(Tree()), firstBuild);
}

TEST_F(PublishToolTest, RefusalsWriteNothing) {
  struct Refusal {
    const char* name;
    std::function<void(const fs::path& dir, std::vector<std::string>& args)> prepare;
    const char* reported;
  };
  // Replaces the value after an option already present, or appends the option and its value. A
  // present option is taken to be followed by its value.
  const auto Set = [](std::vector<std::string>& args, const std::string& option, const std::string& value) {
    const auto found = std::find(args.begin(), args.end(), option);
    if (found == args.end()) {
      args.insert(args.end(), {option, value});
    } else {
      *(found + 1) = value;
    }
  };
  // Each case alters the root or the arguments. The build must exit nonzero, name the reason on
  // stderr, and leave the published tree, the root and dir_ free of staging folders.
  const Refusal refusals[] = {
      {"TAB in a path", [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/a\tb.dat", "x"); },
       "TAB"},
      {"line feed in a path",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/a\nb.dat", "x"); }, "line feed"},
      {"carriage return in a path",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/ab.dat\r", "x"); }, "carriage return"},
      {"path not UTF-8",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/\xe9t\xe9.dat", "x"); }, "UTF-8"},
      {"backslash in a path",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor\\a.dat", "x"); }, "backslash"},
      {"link that leaves the root",
       [](const fs::path& d, auto&) {
         WriteFile(d / "secret.txt", "x");
         // A link inside the root that points to a file outside it.
         fs::create_symlink(d / "secret.txt", (d / "game") / "Vexmor/secret.txt");
       },
       "leaves the root"},
      {"missing key", [&](const fs::path& d, auto& args) { Set(args, "--key", (d / "none.pem").string()); },
       "cannot be opened"},
      {"key that is not RSA",
       [&](const fs::path& d, auto& args) {
         const std::string key = (d / "ec.pem").string();
         // Makes a P-256 EC key: a valid PEM private key, but not RSA.
         RunCommand(
             {"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key});
         Set(args, "--key", key);
       },
       "not an RSA key"},
      {"public key given as the key",
       [&](const fs::path&, auto& args) { Set(args, "--key", PublicKey("one")); }, "not a PEM private key"},
      {"missing root", [&](const fs::path& d, auto& args) { Set(args, "--root", (d / "nothing").string()); },
       "missing"},
      {"game version 0", [&](const fs::path&, auto& args) { Set(args, "--game-version", "0"); },
       "--game-version"},
      {"Windows device name",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/con.dat", "x"); }, "Windows device"},
      {"name that Windows would shorten",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/Option.ini.", "x"); }, "Windows drops"},
      {"paths that differ only in letter case",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/OPTION.INI", "x"); }, "letter case"},
      {"a file beside its name with .gz",
       [](const fs::path& d, auto&) { WriteFile((d / "game") / "Vexmor/Option.ini.gz", "x"); },
       "a name the launcher gives a file of its own beside Vexmor/Option.ini"},
      {"link the release document would cut",
       [&](const fs::path&, auto& args) { Set(args, "--website", "https://vexmor.example/#top"); },
       "--website"},
      {"forum link that is not https",
       [&](const fs::path&, auto& args) { Set(args, "--forum", "http://forum.vexmor.example"); }, "--forum"},
      {"announcement link that is not https",
       [&](const fs::path&, auto& args) {
         Set(args, "--announce-version", "3");
         Set(args, "--announce-link", "file:///etc/passwd");
       },
       "--announce-link"},
      {"news link that is not https",
       [&](const fs::path& d, auto& args) {
         WriteFile(d / "bad-news.txt", "NEW\nHeadline\nDetail\njavascript:alert(1)\n");
         Set(args, "--news", (d / "bad-news.txt").string());
       },
       "link of entry 1"},
      {"launcher built as another version",
       [&](const fs::path& d, auto& args) {
         // The explicit length 40 keeps both NUL bytes in the string, so the version mark sits
         // between them inside other bytes.
         WriteFile(d / "launcher", std::string("program\0VEXMOR-LAUNCHER-VERSION:153\0code", 40));
         Set(args, "--launcher", (d / "launcher").string());
         // The file carries 153 while 154 is asked for.
         Set(args, "--launcher-version", "154");
       },
       "carries launcher version 153, not --launcher-version 154"},
      {"launcher without its version",
       [&](const fs::path& d, auto& args) {
         // --launcher is given without --launcher-version, and the reason says the two go
         // together.
         Set(args, "--launcher", ((d / "game") / "Vexmor/Option.ini").string());
       },
       "go together"},
      {"tree inside the root",
       [&](const fs::path& d, auto& args) { Set(args, "--out", ((d / "game") / "tree").string()); },
       "inside one another"},
      {"unknown option", [&](const fs::path&, auto& args) { Set(args, "--colour", "blue"); },
       "unknown option"},
  };
  // A good build comes first, so every refusal is checked against an existing tree it must not
  // touch.
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  const auto published = Snapshot(Tree());
  const auto game = Snapshot(Root());
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> args = BuildArgs(Tree());
    refusal.prepare(dir_.path(), args);
    const RunResult build = Publish(args);
    EXPECT_NE(build.exitCode, 0) << refusal.name;
    EXPECT_NE(build.err.find(refusal.reported), std::string::npos) << refusal.name << ":\n" << build.err;
    EXPECT_EQ(Snapshot(Tree()), published) << refusal.name;
    // The case that puts the tree inside the root must not create that folder either.
    EXPECT_FALSE(fs::exists(Root() / "tree")) << refusal.name;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      // dir_ is the tree's parent, where the staging folder would appear, and none may be left
      // there.
      EXPECT_EQ(entry.path().filename().string().find(".publish-"), std::string::npos) << refusal.name;
    }
    // Back to the good root for the next case.
    fs::remove_all(Root());
    // SetUp writes the five files again after the root is wiped. The snapshot check confirms that
    // files a case added are gone and the root is as the first build saw it.
    SetUp();
    EXPECT_EQ(Snapshot(Root()), game);
  }
}

// The version a launcher carries is read from its bytes; the launcher this build made carries it.
TEST_F(PublishToolTest, ALauncherIsPublishedAsTheVersionItCarriesOrWithAWarningWithoutOne) {
  // The built launcher prints its version number and a line feed; the publisher must find that
  // same number in its bytes.
  const RunResult version = RunCommand({VEXMOR_LAUNCHER_PROGRAM, "--version"});
  ASSERT_EQ(version.exitCode, 0) << version.err;
  ASSERT_FALSE(version.out.empty());
  EXPECT_EQ(version.out.find_first_not_of("0123456789\n"), std::string::npos) << version.out;
  // Drops the final line feed.
  const std::string number = version.out.substr(0, version.out.size() - 1);

  std::vector<std::string> args = BuildArgs(Tree());
  args.insert(args.end(), {"--launcher", VEXMOR_LAUNCHER_PROGRAM, "--launcher-version", number});
  RunResult build = Publish(args);
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(build.err.find("warning"), std::string::npos) << build.err;
  EXPECT_NE(ReadFile(Documents() / "latest.txt").find("launcher_version = " + number + "\n"), std::string::npos);

  // args.back() is the --launcher-version value, and one above the carried number must be refused
  // with both numbers named.
  args.back() = std::to_string(std::stoi(number) + 1);
  build = Publish(args);
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_NE(build.err.find("carries launcher version " + number + ", not --launcher-version " + args.back()),
            std::string::npos)
      << build.err;

  // A launcher without the mark, perhaps built before it existed: published, with a warning.
  WriteFile(dir_ / "unmarked", "#!/bin/sh\n");
  // The last four arguments are --launcher, its path, --launcher-version and its value, so size -
  // 3 is the path.
  args[args.size() - 3] = (dir_ / "unmarked").string();
  build = Publish(args);
  EXPECT_EQ(build.exitCode, 0) << build.err;
  EXPECT_NE(build.err.find("warning: " + (dir_ / "unmarked").string() + " carries no launcher version mark"),
            std::string::npos)
      << build.err;
  EXPECT_EQ(ReadFile(Documents() / "Vexmor.exe"), "#!/bin/sh\n");
}

// The tool stages its work in a folder beside the tree whose name contains .publish-.
bool HasStagingFolder(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".publish-") != std::string::npos) return true;
  }
  return false;
}

TEST_F(PublishToolTest, AnInterruptedBuildLeavesTheOldTreeAndNoTrace) {
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  const auto published = Snapshot(Tree());
  // Data of four letters takes seconds to compress, so the build is still running at the signal.
  std::mt19937 random(1);
  // 48 << 20 is 48 MiB.
  std::string slow(48 << 20, '\0');
  for (char& c : slow) c = "ACGT"[random() % 4];
  WriteFile(Root() / "Vexmor/Data/slow.pak", slow);

  std::vector<std::string> args = BuildArgs(Tree());
  args.insert(args.begin(), VEXMOR_PUBLISH_PROGRAM);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn is used instead of RunCommand to get the child's pid for the signal. stderr goes
  // to /dev/null, and the child inherits the environment.
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Polls every 10 ms, for about 10 seconds at most, until the staging folder appears, so the
  // signal lands after writing has begun.
  for (int i = 0; i < 1000 && !HasStagingFolder(dir_.path()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the compression
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The tool must catch SIGINT and exit normally with code 1, not be ended by the signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_FALSE(HasStagingFolder(dir_.path()));
  // The interrupted build leaves no staging folder and the previous tree unchanged.
  EXPECT_EQ(Snapshot(Tree()), published);
}

TEST_F(PublishToolTest, AFolderThatIsNotATreeIsNeverReplaced) {
  WriteFile(dir_ / "documents/letter.txt", "keep me");
  const RunResult build = Build(dir_ / "documents");
  EXPECT_EQ(build.exitCode, 1);
  // A folder holding unrelated files is refused as an output, and its file survives.
  EXPECT_NE(build.err.find("not a published tree"), std::string::npos) << build.err;
  EXPECT_EQ(ReadFile(dir_ / "documents/letter.txt"), "keep me");
  // An empty folder is fine.
  fs::create_directories(dir_ / "empty");
  // An empty folder is accepted as an output, and the tree built into it verifies.
  EXPECT_EQ(Build(dir_ / "empty").exitCode, 0);
  EXPECT_EQ(Verify(dir_ / "empty").exitCode, 0);
}

// Hex text of the CRC-32 in the form the lists and patch names use.
std::string CrcHex(const std::string& bytes) { return Crc32Hex(Crc32(0, bytes.data(), bytes.size())); }

// Release A, then release B built over it: the big archive changes in scattered places and gets
// an insertion, the other files stay, one file is added and one removed.
class PublishDeltasTest : public PublishToolTest {
 protected:
  // 4 << 20 is 4 MiB.
  static constexpr std::size_t kBigSize = 4 << 20;

  void SetUp() override {
    PublishToolTest::SetUp();
    bigA_ = RandomBytes(kBigSize, 1);
    bigB_ = bigA_;
    std::mt19937 random(2);
    for (int i = 0; i < 12; ++i) {
      const std::string block = RandomBytes(4096, 10 + i);
      // Twelve 4 KiB blocks overwrite offsets chosen so each block fits.
      bigB_.replace(random() % (kBigSize - block.size()), block.size(), block);
    }
    // Inserting 64 KiB a third of the way in shifts everything after it, for about 112 KiB of
    // change in all.
    bigB_.insert(kBigSize / 3, RandomBytes(65536, 3));
    WriteFile(Big(), bigA_);
    // Release A is built and saved as tree-a. The root is then set to release B, which each test
    // builds itself.
    ASSERT_EQ(Build(Tree()).exitCode, 0);
    fs::copy(Tree(), TreeA(), fs::copy_options::recursive);
    WriteFile(Big(), bigB_);
    WriteFile(Root() / "Vexmor/Data/new.pak", RandomBytes(100000, 4));
    // Release B also gains new.pak and loses été.txt, so the patch logic meets added and removed
    // files.
    fs::remove(Root() / "Vexmor/Données/été.txt");
  }

  fs::path Big() const { return Root() / "Vexmor/Data/big.pak"; }
  fs::path TreeA() const { return dir_ / "tree-a"; }
  static constexpr const char* kPatch = "deltas/Vexmor/Data/big.pak.";
  // Patches are named by listed path, the CRC of the old version they start from, and .zst, so the
  // name is known before the build.
  fs::path Patch() const { return Documents() / (kPatch + CrcHex(bigA_) + ".zst"); }

  RunResult BuildWith(std::vector<std::string> extra) {
    std::vector<std::string> args = BuildArgs(Tree());
    args.insert(args.end(), extra.begin(), extra.end());
    return Publish(args);
  }

  std::string bigA_;
  std::string bigB_;
};

TEST_F(PublishDeltasTest, OnlyTheChangedFileGetsAPatchThatTurnsItsOldVersionIntoTheNewOne) {
  const RunResult build = Build(Tree());
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_NE(build.out.find("Patches: 1 made, 0 kept"), std::string::npos) << build.out;
  EXPECT_NE(build.err.find("Making patches 100.0%"), std::string::npos) << build.err;

  const std::string sha256 = RunCommand({"sha256sum", Patch().string()}).out.substr(0, 64);
  const auto patchSize = fs::file_size(Patch());
  // deltas.txt has six fields: path, old size, old CRC, patch size, patch SHA-256, and the SHA-256
  // of the new file. For big.pak they are 4194304, A's CRC, and B's digest.
  EXPECT_EQ(ReadFile(Documents() / "deltas.txt"), "Vexmor/Data/big.pak\t" + std::to_string(kBigSize) + "\t" +
                                                      CrcHex(bigA_) + "\t" + std::to_string(patchSize) + "\t" +
                                                      sha256 + "\t" + Sha256Hex(bigB_) + "\n");
  // The changed bytes are about 110 KiB of 4 MiB; the patch is little more than they are.
  EXPECT_LT(patchSize, 130000u);
  // The patch must also cost less than downloading the whole compressed file.
  EXPECT_LT(patchSize, fs::file_size(Documents() / "files/Vexmor/Data/big.pak.gz"));
  const RunResult signature = RunCommand({"openssl", "dgst", "-sha256", "-verify", PublicKey("one"), "-signature",
                                          (Documents() / "deltas.sig").string(), (Documents() / "deltas.txt").string()});
  EXPECT_EQ(signature.out, "Verified OK\n");

  // An independent decoder, given the old version, gives the new file.
  WriteFile(dir_ / "old.pak", bigA_);
  // zstd --patch-from applies the patch against the old file. --long=31 allows a match window of
  // up to 2 GiB, which a patch made with a long window needs.
  const RunResult applied = RunCommand({"zstd", "-q", "-d", "--long=31", "--patch-from=" + (dir_ / "old.pak").string(),
                                        Patch().string(), "-o", (dir_ / "new.pak").string()});
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  EXPECT_TRUE(ReadFile(dir_ / "new.pak") == bigB_);

  RunResult verify = Verify(Tree());
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  // Without --previous, verify only checks patches against the list; with the old tree it applies
  // each and checks the result.
  EXPECT_NE(verify.out.find("1 patch matches the delta list; 0 applied"), std::string::npos) << verify.out;
  verify = Publish({"verify", "--tree", Tree().string(), "--public", PublicKey("one"), "--previous", TreeA().string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  EXPECT_NE(verify.out.find("1 patch matches the delta list; 1 applied"), std::string::npos) << verify.out;
}

TEST_F(PublishDeltasTest, ARebuildKeepsThePatchesOfFilesThatDidNotChangeAgain) {
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  struct stat first {};
  ASSERT_EQ(stat(Patch().c_str(), &first), 0);
  const std::string list = ReadFile(Documents() / "deltas.txt");

  RunResult rebuild = Build(Tree());
  ASSERT_EQ(rebuild.exitCode, 0) << rebuild.err;
  EXPECT_NE(rebuild.out.find("Patches: 0 made, 1 kept"), std::string::npos) << rebuild.out;
  struct stat kept {};
  ASSERT_EQ(stat(Patch().c_str(), &kept), 0);
  // The same inode shows the patch was carried over, not written again.
  EXPECT_EQ(kept.st_ino, first.st_ino);
  EXPECT_EQ(ReadFile(Documents() / "deltas.txt"), list);
  EXPECT_EQ(Verify(Tree()).exitCode, 0);

  // A damaged patch of the last build is not carried on: it is made again from the history.
  const std::string sound = ReadFile(Patch());
  std::string damaged = sound;
  damaged[damaged.size() / 2] ^= 1;
  fs::remove(Patch());
  // Removing first gives the damaged patch a file of its own instead of writing through a link the
  // tree may share.
  WriteFile(Patch(), damaged);
  rebuild = Build(Tree());
  ASSERT_EQ(rebuild.exitCode, 0) << rebuild.err;
  EXPECT_NE(rebuild.err.find("does not match its signed record and is not kept"), std::string::npos) << rebuild.err;
  EXPECT_NE(rebuild.out.find("Patches: 1 made, 0 kept"), std::string::npos) << rebuild.out;
  // Made again from the same two versions, the patch equals the sound one byte for byte.
  EXPECT_TRUE(ReadFile(Patch()) == sound);

  // Once the file changes again, its patch starts from the version the last build published.
  WriteFile(Big(), bigA_);
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  const std::vector<std::string> lines = Lines(ReadFile(Documents() / "deltas.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Vexmor/Data/big.pak\t" + std::to_string(bigB_.size()) + "\t" + CrcHex(bigB_)))
      << lines[0];
}

// The tree being replaced is only as good as its signatures: a patch slipped into it with a list
// edited to match, or a list of the earlier five-field form, is never carried into a signed release.
TEST_F(PublishDeltasTest, ARebuildKeepsNoPatchThatItsOwnSignedListDoesNotVouchFor) {
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  fs::copy(Tree(), dir_ / "tree-b", fs::copy_options::recursive);
  WriteFile(dir_ / "old.pak", bigA_);
  std::string other = bigB_;
  other.replace(1000, 6, "forged");
  // WithCrc32 changes four bytes at offset 2000 so other takes B's CRC. The forged file then has
  // B's size and CRC but different content.
  WriteFile(dir_ / "forged.pak", test::WithCrc32(other, 2000, Crc32(0, bigB_.data(), bigB_.size())));
  ASSERT_EQ(RunCommand({"zstd", "-q", "-f", "--long=31", "--patch-from=" + (dir_ / "old.pak").string(),
                        (dir_ / "forged.pak").string(), "-o", (dir_ / "forged.zst").string()})
                .exitCode,
            0);
  const std::string forgedPatch = ReadFile(dir_ / "forged.zst");
  const std::vector<std::string> fields = Fields(Lines(ReadFile(Documents() / "deltas.txt"))[0]);
  // A list line with the real path and old version, but the forged patch's size and digest.
  const std::string forgedLine = fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" +
                                 std::to_string(forgedPatch.size()) + "\t" + Sha256Hex(forgedPatch);
  struct Case {
    const char* name;
    std::string list;
    bool signedAgain;
    const char* warning;
  } cases[] = {
      {"a list edited to match, not signed again", forgedLine + "\t" + fields[5] + "\n", false,
       "deltas.txt does not verify under the given keys; none of its patches is kept"},
      {"a list of the earlier form, signed", forgedLine + "\n", true, "line 1 has 5 fields instead of 6"},
  };
  // Each case starts from a sound copy of the tree, swaps in the forged patch, and writes one form
  // of the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Tree());
    fs::copy(dir_ / "tree-b", Tree(), fs::copy_options::recursive);
    fs::remove(Patch());
    WriteFile(Patch(), forgedPatch);
    WriteFile(Documents() / "deltas.txt", c.list);
    if (c.signedAgain) SignAgain(Documents() / "deltas.txt", Documents() / "deltas.sig");
    const RunResult rebuild = Build(Tree());
    ASSERT_EQ(rebuild.exitCode, 0) << rebuild.err;
    EXPECT_NE(rebuild.err.find(c.warning), std::string::npos) << rebuild.err;
    // Made again from the history instead: the old version there is vouched for by its own list.
    EXPECT_NE(rebuild.out.find("Patches: 1 made, 0 kept"), std::string::npos) << rebuild.out;
    // The kept patch must not be the forged one.
    EXPECT_FALSE(ReadFile(Patch()) == forgedPatch);
    EXPECT_EQ(Verify(Tree()).exitCode, 0);
  }
}

// A wrong key would skip every check against the release it replaces and lose the history: it is
// refused with nothing written, unless the public key that signed the tree is named (a re-key).
TEST_F(PublishDeltasTest, AKeyThatDoesNotVerifyTheTreeIsRefusedUnlessItsPublicKeyIsNamed) {
  std::vector<std::string> args = BuildArgs(Tree());
  args[6] = "11";
  // args[6] is the version and args[8] the key: version 11 and key two, which did not sign the
  // tree.
  args[8] = Key("two");
  const auto tree = Snapshot(Tree());
  // The history sits beside the tree as tree.history, and a refused build must leave it as it was
  // too.
  const auto history = Snapshot(dir_ / "tree.history");
  const RunResult refused = Publish(args);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("does not verify under --key"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
  EXPECT_EQ(Snapshot(Tree()), tree);
  EXPECT_EQ(Snapshot(dir_ / "tree.history"), history);

  // --old-public names the key that signed the existing tree, so the tree is read and its version
  // 12 still binds.
  args.insert(args.end(), {"--old-public", PublicKey("one")});
  const RunResult below = Publish(args);
  EXPECT_EQ(below.exitCode, 1) << "the tree is read under the old key: its version still binds";
  EXPECT_NE(below.err.find("--game-version 11 is below 12"), std::string::npos) << below.err;
  // 13 is above the tree's 12.
  args[6] = "13";
  const RunResult rekeyed = Publish(args);
  ASSERT_EQ(rekeyed.exitCode, 0) << rekeyed.err;
  EXPECT_NE(rekeyed.out.find("kept from the last build"), std::string::npos) << rekeyed.out;
  EXPECT_NE(rekeyed.out.find("Patches: 1 made"), std::string::npos) << rekeyed.out;
  // The rekeyed tree now verifies under key two alone.
  EXPECT_EQ(Verify(Tree(), {PublicKey("two")}).exitCode, 0);
}

// Launchers refuse a release older than one they accepted: a build that replaces a release with
// an older version would publish what no launcher that saw it installs.
TEST_F(PublishDeltasTest, ABuildBelowTheVersionOfTheReleaseItReplacesIsRefused) {
  std::vector<std::string> args = BuildArgs(Tree());
  // args[6] is the game version, and 11 is below the tree's 12.
  args[6] = "11";
  const auto before = Snapshot(Tree());
  const RunResult refused = Publish(args);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("--game-version 11 is below 12"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("publish the old files under a version above 12"), std::string::npos) << refused.err;
  EXPECT_EQ(Snapshot(Tree()), before);
  args[6] = "13";
  EXPECT_EQ(Publish(args).exitCode, 0);
}

TEST_F(PublishDeltasTest, TheOptionsTurnPatchesOffOrLimitTheFilesThatGetThem) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool patched;
  } cases[] = {
      {"no deltas", {"--no-deltas"}, false},
      {"the new version above the limit", {"--max-delta-size", std::to_string(bigA_.size())}, false},
      {"both versions above the limit", {"--max-delta-size", std::to_string(bigA_.size() - 1)}, false},
      {"both versions within the limit", {"--max-delta-size", std::to_string(bigB_.size())}, true},
      {"a limit beyond 32 bits", {"--max-delta-size", "4831838208"}, true},
      {"one job", {"--jobs", "1"}, true},
      {"a budget smaller than one patch: made alone", {"--memory-budget", "1"}, true},
  };
  // Each case starts from release A's tree, so the patch is made or skipped from the same state.
  for (const Case& c : cases) {
    fs::remove_all(Tree());
    fs::copy(TreeA(), Tree(), fs::copy_options::recursive);
    const RunResult build = BuildWith(c.options);
    ASSERT_EQ(build.exitCode, 0) << c.name << ": " << build.err;
    EXPECT_EQ(fs::exists(Documents() / "deltas.txt"), c.patched) << c.name;
    EXPECT_EQ(fs::exists(Documents() / "deltas.sig"), c.patched) << c.name;
    EXPECT_EQ(fs::exists(Patch()), c.patched) << c.name;
    EXPECT_EQ(Verify(Tree()).exitCode, 0) << c.name;
    // Only the two --max-delta-size cases that give no patch must print the reason; the other
    // cases must not.
    const bool limited = c.options[0] == "--max-delta-size" && !c.patched;
    EXPECT_EQ(build.out.find("No patch for Vexmor/Data/big.pak from its version of " + std::to_string(bigA_.size()) +
                             " bytes (CRC " + CrcHex(bigA_) + "): larger than --max-delta-size") != std::string::npos,
              limited)
        << c.name << ": " << build.out;
  }
  // Each setting makes the build exit 1: a zero or suffixed size, a size above 2^53, zero jobs, a
  // word as budget, --no-deltas with a delta option, and a negative or non-numeric history.
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--max-delta-size", "0"}, {"--max-delta-size", "1G"},
        {"--max-delta-size", "9007199254740993"}, {"--jobs", "0"}, {"--memory-budget", "lots"},
        {"--no-deltas", "--max-delta-size", "5"}, {"--delta-history", "-1"}, {"--delta-history", "three"},
        {"--no-deltas", "--delta-history", "2"}}) {
    // refused.back() names the case in a failure message.
    EXPECT_EQ(BuildWith(refused).exitCode, 1) << refused.back();
  }
}

TEST_F(PublishDeltasTest, AnOldVersionThatGetsNoPatchIsNamedWithTheReason) {
  // The old version's compressed copy is not the one its signed list names.
  WriteFile(Documents() / "files/Vexmor/Data/big.pak.gz", "damaged");
  const RunResult build = Build(Tree());
  ASSERT_EQ(build.exitCode, 0) << build.err;
  // The reason names the old version by size and CRC.
  EXPECT_NE(build.out.find("No patch for Vexmor/Data/big.pak from its version of " + std::to_string(bigA_.size()) +
                           " bytes (CRC " + CrcHex(bigA_) + "): its compressed copy is not the one its list signs\n"),
            std::string::npos)
      << build.out;
  EXPECT_NE(build.out.find("Patches: 0 made"), std::string::npos) << build.out;
  EXPECT_FALSE(fs::exists(Patch()));
}

// Publishers before the frame-by-frame form made one frame for files of any size; launchers read such
// a patch of a file whose versions together exceed the bound as unusable, so it is made again.
TEST_F(PublishDeltasTest, APreviousPatchOfOneFrameForAFileThatNowGetsAFramePerSegmentIsMadeAgain) {
  const fs::path large = Root() / "Vexmor/Data/large.pak";
  const auto writeLarge = [&](const std::string& mark) {  // sparse: 200 MiB cost little
    WriteFile(large, mark);
    // resize_file fills with zeros, so each version is its mark followed by zeros up to 200 MiB.
    fs::resize_file(large, std::uintmax_t{200} << 20);
  };
  writeLarge("one");
  // A copy of version one is kept as the old file for the hand-made patch.
  fs::copy_file(large, dir_ / "large-one.pak");
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  writeLarge("two");
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  std::string list;
  std::string name;
  // Rebuilds the list line by line and keeps every line but large.pak's as it was.
  for (const std::string& line : Lines(ReadFile(Documents() / "deltas.txt"))) {
    std::vector<std::string> fields = Fields(line);
    if (fields[0] == "Vexmor/Data/large.pak") {
      // As earlier publishers made it: one frame against the whole old version.
      name = "deltas/Vexmor/Data/large.pak." + fields[2] + ".zst";
      // zstd -c writes the patch to stdout, where RunCommand captures it.
      const RunResult single = RunCommand({"zstd", "-q", "-c", "--long=31", "--patch-from=" + (dir_ / "large-one.pak").string(),
                                           large.string()});
      ASSERT_EQ(single.exitCode, 0) << single.err;
      WriteFile(Documents() / name, single.out);
      // The list then describes the one-frame patch exactly, and signing again leaves only the
      // frame form to catch it.
      fields[3] = std::to_string(single.out.size());
      fields[4] = Sha256Hex(single.out);
    }
    // Each line is rebuilt with its six fields and a line feed.
    list += fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + fields[3] + "\t" + fields[4] + "\t" + fields[5] + "\n";
  }
  ASSERT_FALSE(name.empty());
  WriteFile(Documents() / "deltas.txt", list);
  SignAgain(Documents() / "deltas.txt", Documents() / "deltas.sig");

  // The root is unchanged, so the only reason to make a patch is the one-frame form.
  const RunResult build = Build(Tree());  // the same files again
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_NE(build.err.find("the previous " + name + " is one frame for a file that now gets a frame per segment"),
            std::string::npos)
      << build.err;
  EXPECT_NE(build.out.find("Patches: 1 made"), std::string::npos) << build.out;
  const RunResult verify = Verify(Tree());
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
}

TEST_F(PublishDeltasTest, VerifyNamesEveryDamagedPatchOrList) {
  ASSERT_EQ(Build(Tree()).exitCode, 0);
  const std::string patchName = kPatch + CrcHex(bigA_) + ".zst";
  // A patch of the right size for another content: the frame checks pass, only applying it shows.
  WriteFile(dir_ / "old.pak", bigA_);
  std::string other = bigB_;
  // Flips one bit at byte 100 of B.
  other[100] ^= 1;
  WriteFile(dir_ / "other.pak", other);
  ASSERT_EQ(RunCommand({"zstd", "-q", "--long=31", "--patch-from=" + (dir_ / "old.pak").string(),
                        (dir_ / "other.pak").string(), "-o", (dir_ / "other.zst").string()})
                .exitCode,
            0);
  // A patch of the listed size and CRC that gives other bytes: four chosen bytes fix the CRC.
  const std::string forged = test::WithCrc32(other, 5000, Crc32(0, bigB_.data(), bigB_.size()));
  WriteFile(dir_ / "forged.pak", forged);
  ASSERT_EQ(RunCommand({"zstd", "-q", "--long=31", "--patch-from=" + (dir_ / "old.pak").string(),
                        (dir_ / "forged.pak").string(), "-o", (dir_ / "forged.zst").string()})
                .exitCode,
            0);
  // Replaces the patch and signs a list that describes it, still as giving the published file.
  const auto Substitute = [](const fs::path& d, const std::string& name, const std::string& patch) {
    // The patch is written over the one in the tree.
    WriteFile(d / name, patch);
    const std::vector<std::string> fields = Fields(Lines(ReadFile(d / "deltas.txt"))[0]);
    // Keeps path, old size, old CRC and result digest, and replaces patch size and patch digest.
    WriteFile(d / "deltas.txt", fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + std::to_string(patch.size()) +
                                    "\t" + Sha256Hex(patch) + "\t" + fields[5] + "\n");
    SignAgain(d / "deltas.txt", d / "deltas.sig");
  };
  struct Damage {
    const char* name;
    std::function<void(const fs::path& documents)> apply;
    const char* reported;
    // onlyWithPrevious marks damage that shows only when the patch is applied. Plain verify passes
    // those, while verify with --previous fails them.
    bool onlyWithPrevious;
  };
  const Damage damages[] = {
      {"flipped byte in a patch",
       [&](const fs::path& d) {
         std::string patch = ReadFile(d / patchName);
         patch[patch.size() / 2] ^= 1;
         WriteFile(d / patchName, patch);
       },
       "does not have the SHA-256 that deltas.txt lists", false},
      {"missing patch", [&](const fs::path& d) { fs::remove(d / patchName); }, "is missing", false},
      {"edited list",
       [](const fs::path& d) { WriteFile(d / "deltas.txt", ReadFile(d / "deltas.txt") + "\n"); },
       "deltas.sig is not a valid signature", false},
      {"list signature missing", [](const fs::path& d) { fs::remove(d / "deltas.sig"); }, "deltas.sig is missing",
       false},
      {"signed list of an unlisted path",
       [](const fs::path& d) {
         // substr(19) drops "Vexmor/Data/big.pak", which is 19 characters, and keeps the rest of
         // the line.
         WriteFile(d / "deltas.txt", "Vexmor/gone.pak" + ReadFile(d / "deltas.txt").substr(19));
         SignAgain(d / "deltas.txt", d / "deltas.sig");
       },
       "which checksums.txt does not list", false},
      {"signed list that is malformed",
       [](const fs::path& d) {
         std::string list = ReadFile(d / "deltas.txt");
         // pop_back removes the final line feed.
         list.pop_back();
         WriteFile(d / "deltas.txt", list);
         SignAgain(d / "deltas.txt", d / "deltas.sig");
       },
       "deltas.txt line 1 does not end in a line feed", false},
      {"patch of a file of another size",
       [&](const fs::path& d) {
         // zstd -c of the 5-byte file written below gives a frame that declares 5 bytes.
         Substitute(d, patchName, RunCommand({"zstd", "-q", "-c", (dir_ / "short").string()}).out);
       },
       "has a frame of 5 bytes instead of", false},
      {"patch giving another file",
       [&](const fs::path& d) { Substitute(d, patchName, ReadFile(dir_ / "other.zst")); },
       "gives a file with another CRC than checksums.txt lists", true},
      {"patch giving other bytes of the listed size and CRC",
       [&](const fs::path& d) { Substitute(d, patchName, ReadFile(dir_ / "forged.zst")); },
       "gives a file with another SHA-256 than deltas.txt lists", true},
      {"signed list naming another file as the result",
       [&](const fs::path& d) {
         std::string list = ReadFile(d / "deltas.txt");
         // size - 65 skips the final line feed and the 64-digit last field, which is replaced by
         // the SHA-256 of other.
         list.replace(list.size() - 65, 64, Sha256Hex(other));
         WriteFile(d / "deltas.txt", list);
         SignAgain(d / "deltas.txt", d / "deltas.sig");
       },
       "as giving another file than files/Vexmor/Data/big.pak.gz holds", false},
  };
  // Written before the loop because the size damage compresses it.
  WriteFile(dir_ / "short", "short");
  for (const Damage& damage : damages) {
    const fs::path copy = dir_ / "damaged";
    fs::remove_all(copy);
    fs::copy(Tree(), copy, fs::copy_options::recursive);
    damage.apply(copy / "new_launcher");
    const RunResult plain = Verify(copy);
    // Every damage must fail verify with --previous, and the damage must be named in its output.
    EXPECT_EQ(plain.exitCode, damage.onlyWithPrevious ? 0 : 1) << damage.name << ":\n" << plain.out;
    const RunResult withPrevious =
        Publish({"verify", "--tree", copy.string(), "--public", PublicKey("one"), "--previous", TreeA().string()});
    EXPECT_EQ(withPrevious.exitCode, 1) << damage.name;
    EXPECT_NE(withPrevious.out.find(damage.reported), std::string::npos) << damage.name << ":\n" << withPrevious.out;
  }
}

// Releases in a row, big.pak changing in each (one more block of 8 KiB replaced per release) and
// steady.pak in releases 2 and 4 only (a block of 4 KiB each time), built over the same tree, which
// keeps its history beside it.
class PublishHistoryTest : public PublishToolTest {
 protected:
  static constexpr const char* kBigPath = "Vexmor/Data/big.pak";
  static constexpr const char* kSteadyPath = "Vexmor/Data/steady.pak";

  // Release r replaces 8 KiB at 200000, 300000, up to r×100000, each block with its own seed. So
  // each release differs from the one before by one more block, and release 1 is the base.
  static std::string BigVersion(int release) {
    std::string big = RandomBytes(1 << 20, 1);
    for (int r = 2; r <= release; ++r) big.replace(r * 100000, 8192, RandomBytes(8192, 20 + r));
    return big;
  }
  // steady.pak changes at release 2 and again at 4, so releases 2 and 3 share one version.
  static std::string SteadyVersion(int release) {
    std::string steady = RandomBytes(300000, 31);
    if (release >= 2) steady.replace(1000, 4096, RandomBytes(4096, 32));
    if (release >= 4) steady.replace(200000, 4096, RandomBytes(4096, 33));
    return steady;
  }
  // Gives the form "size:CRC".
  static std::string SizeAndCrc(const std::string& bytes) { return std::to_string(bytes.size()) + ":" + CrcHex(bytes); }

  fs::path History() const { return dir_ / "tree.history"; }
  fs::path HistoryGzip(const std::string& release) const {
    return History() / release / "files" / (std::string(kBigPath) + ".gz");
  }

  // Writes both files and builds with the release number as the game version, so versions rise
  // with releases.
  RunResult Release(int release, const std::vector<std::string>& extra = {}) {
    WriteFile(Root() / kBigPath, BigVersion(release));
    WriteFile(Root() / kSteadyPath, SteadyVersion(release));
    std::vector<std::string> args = BuildArgs(Tree());
    args[6] = std::to_string(release);
    args.insert(args.end(), extra.begin(), extra.end());
    return Publish(args);
  }

  std::vector<DeltaEntry> Deltas() const {
    std::vector<DeltaEntry> deltas;
    // An absent delta list means the release has no patches.
    if (fs::exists(Documents() / "deltas.txt")) {
      EXPECT_EQ(ReadDeltaList(ReadFile(Documents() / "deltas.txt"), deltas), "");
    }
    return deltas;
  }
  // The old versions of a path that the release's patches start from, as "size:CRC".
  std::multiset<std::string> PatchedFrom(const std::string& path) const {
    std::multiset<std::string> from;
    for (const DeltaEntry& delta : Deltas()) {
      // A multiset, so two patches from the same old version would show up twice.
      if (delta.path == path) from.insert(std::to_string(delta.fromSize) + ":" + delta.fromCrc);
    }
    return from;
  }

  std::set<std::string> HistoryReleases() const {
    std::set<std::string> names;
    if (!fs::exists(History())) return names;
    // The history holds one folder per kept release, named by its number.
    for (const auto& entry : fs::directory_iterator(History())) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(PublishHistoryTest, AReleaseHasAPatchFromEachOfTheLastThreeVersionsAndEachOldCopyGetsItsOwn) {
  for (int release = 1; release <= 3; ++release) {
    ASSERT_EQ(Release(release).exitCode, 0);
    // Each release's tree is saved so verify --previous can apply patches from it later.
    fs::copy(Tree(), dir_ / ("tree-" + std::to_string(release)), fs::copy_options::recursive);
  }
  const RunResult fourth = Release(4);
  ASSERT_EQ(fourth.exitCode, 0) << fourth.err;
  // Five patches: big.pak from releases 1, 2 and 3, and steady.pak from 1 and 3 only, since 2 and
  // 3 share its content.
  EXPECT_NE(fourth.out.find("Patches: 5 made, 0 kept"), std::string::npos) << fourth.out;
  EXPECT_NE(fourth.out.find("Kept for patches: releases 4, 3, 2 in " + History().string()), std::string::npos)
      << fourth.out;
  EXPECT_EQ(PatchedFrom(kBigPath), (std::multiset<std::string>{SizeAndCrc(BigVersion(1)), SizeAndCrc(BigVersion(2)),
                                                               SizeAndCrc(BigVersion(3))}));
  EXPECT_EQ(PatchedFrom(kSteadyPath),
            (std::multiset<std::string>{SizeAndCrc(SteadyVersion(1)), SizeAndCrc(SteadyVersion(3))}))
      << "releases 2 and 3 had the same steady.pak: one patch from it";

  // The launcher's choice: a local copy of each old version gets the patch made from it, and that
  // patch, applied by an independent decoder, gives the published file.
  std::vector<PatchEntry> listed;
  std::int64_t total = 0;
  // The launcher's reader gives the listed entry of big.pak, which DeltaChoice needs.
  ASSERT_TRUE(ReadPatchList(ReadFile(Documents() / "checksums.txt"), listed, total, nullptr));
  const auto big = std::find_if(listed.begin(), listed.end(), [](const PatchEntry& e) { return e.path == kBigPath; });
  ASSERT_NE(big, listed.end());
  const std::vector<DeltaEntry> deltas = Deltas();
  // For a listed file and a local copy's size and CRC, DeltaChoice gives the patch that starts
  // from that copy, or null if none does.
  const DeltaChoice choice(deltas);
  for (int release = 1; release <= 3; ++release) {
    SCOPED_TRACE("a copy of release " + std::to_string(release));
    const std::string old = BigVersion(release);
    const DeltaEntry* delta = choice.For(*big, static_cast<std::int64_t>(old.size()), CrcHex(old));
    ASSERT_NE(delta, nullptr);
    WriteFile(dir_ / "old.pak", old);
    const RunResult applied =
        RunCommand({"zstd", "-q", "-f", "-d", "--long=31", "--patch-from=" + (dir_ / "old.pak").string(),
                    (Documents() / DeltaPatchPath(*delta)).string(), "-o", (dir_ / "new.pak").string()});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    // Every old version must be patched into release 4's big.pak.
    EXPECT_TRUE(ReadFile(dir_ / "new.pak") == BigVersion(4));
    const RunResult verify = Publish({"verify", "--tree", Tree().string(), "--public", PublicKey("one"), "--previous",
                                      (dir_ / ("tree-" + std::to_string(release))).string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    EXPECT_NE(verify.out.find("5 patches match the delta list"), std::string::npos) << verify.out;
  }
}

TEST_F(PublishHistoryTest, TheHistoryKeepsTheLastReleasesOnlyAndNoneWithZero) {
  for (int release = 1; release <= 4; ++release) ASSERT_EQ(Release(release).exitCode, 0);
  // By default three releases are kept, so with four built, release 1 is dropped.
  EXPECT_EQ(HistoryReleases(), (std::set<std::string>{"2", "3", "4"})) << "release 1 fell out";
  // The newest release's files are the tree's own: the history costs the disk of old versions only.
  struct stat inHistory {};
  struct stat inTree {};
  ASSERT_EQ(stat(HistoryGzip("4").c_str(), &inHistory), 0);
  ASSERT_EQ(stat((Documents() / "files" / (std::string(kBigPath) + ".gz")).c_str(), &inTree), 0);
  EXPECT_EQ(inHistory.st_ino, inTree.st_ino);

  struct Case {
    int release;
    std::vector<std::string> options;
    std::set<std::string> kept;
    std::size_t bigPatches;  // from the tree being replaced and the releases of the history read
  } cases[] = {
      {5, {"--delta-history", "2"}, {"4", "5"}, 2},
      {6, {}, {"4", "5", "6"}, 2},
      {7, {"--delta-history", "0"}, {}, 1},
  };
  // Each build changes big.pak, and --delta-history sets how many releases the history keeps. A
  // value of 0 removes the history folder altogether, as the check after the loop confirms.
  for (const Case& c : cases) {
    SCOPED_TRACE("release " + std::to_string(c.release));
    const RunResult build = Release(c.release, c.options);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(HistoryReleases(), c.kept);
    EXPECT_EQ(PatchedFrom(kBigPath).size(), c.bigPatches);
    EXPECT_EQ(Verify(Tree()).exitCode, 0);
  }
  EXPECT_FALSE(fs::exists(History()));
}

// Whatever the history holds is only as good as its signatures and the digests they sign, as the
// tree being replaced is: an altered release of it gives no patch, and the build goes on.
TEST_F(PublishHistoryTest, AnAlteredReleaseOfTheHistoryIsIgnoredWithAWarning) {
  for (int release = 1; release <= 3; ++release) ASSERT_EQ(Release(release).exitCode, 0);
  fs::copy(Tree(), dir_ / "saved-tree", fs::copy_options::recursive);
  fs::copy(History(), dir_ / "saved-history", fs::copy_options::recursive);
  // replace returns the string, so other.pak is release 1's big.pak with 9 bytes at offset 50
  // changed.
  WriteFile(dir_ / "other.pak", BigVersion(1).replace(50, 9, "different"));
  // gzip -n stores no name or time stamp, and -c writes to stdout.
  const std::string otherGzip = RunCommand({"gzip", "-n", "-c", (dir_ / "other.pak").string()}).out;
  // Not written through: the history's files are hard links, shared with other releases and the tree.
  const auto Rewrite = [](const fs::path& file, const std::string& bytes) {
    // Removing first gives the altered file its own inode rather than writing through the shared
    // link.
    fs::remove(file);
    WriteFile(file, bytes);
  };
  // Each case alters release 1 of the history only.
  const auto ReplaceGzip = [&] { Rewrite(HistoryGzip("1"), otherGzip); };
  struct Case {
    const char* name;
    std::function<void()> alter;
    const char* warning;
  } cases[] = {
      {"a compressed file replaced", ReplaceGzip, "is not the one its checksum list signs"},
      {"a compressed file replaced and the list edited to match",
       [&] {
         ReplaceGzip();
         const fs::path list = History() / "1" / "checksums.txt";
         std::string text = ReadFile(list);
         const std::string listed = Sha256Hex(ReadFile(dir_ / "saved-history/1/files/Vexmor/Data/big.pak.gz"));
         // The listed digest is found by its value and replaced in place. The list then matches
         // the new gzip, but its signature no longer matches the list.
         text.replace(text.find(listed), 64, Sha256Hex(otherGzip));
         Rewrite(list, text);
       },
       "does not verify under the given keys"},
      {"a signature broken",
       [&] {
         const fs::path signature = History() / "1" / "latest.sig";
         std::string bytes = ReadFile(signature);
         // Flips a bit at byte 10 of release 1's signature.
         bytes[10] ^= 1;
         Rewrite(signature, bytes);
       },
       "does not verify under the given keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Tree());
    fs::remove_all(History());
    fs::copy(dir_ / "saved-tree", Tree(), fs::copy_options::recursive);
    // Each case starts from the saved tree and history as they stood after release 3.
    fs::copy(dir_ / "saved-history", History(), fs::copy_options::recursive);
    c.alter();
    const RunResult build = Release(4);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_NE(build.err.find(c.warning), std::string::npos) << build.err;
    // Release 1 gives no patch, while releases 2 and 3 still give theirs.
    EXPECT_EQ(PatchedFrom(kBigPath),
              (std::multiset<std::string>{SizeAndCrc(BigVersion(2)), SizeAndCrc(BigVersion(3))}));
    EXPECT_EQ(Verify(Tree()).exitCode, 0);
  }
}

}  // namespace
}  // namespace vexmor

namespace vexmor {
namespace {

// The content-named layout: every file but the release document and the news named by its content,
// written once; the release document names the lists by their digests.
class PublishContentNamedTest : public PublishToolTest {
 protected:
  // Builds without --legacy-layout, so the content-named layout is used. The key can be changed
  // for the rotation test.
  RunResult Release(int version, const std::vector<std::string>& extra = {}, const std::string& key = Key("one")) {
    std::vector<std::string> args = {"build", "--root", Root().string(), "--out", Tree().string(),
                                     "--game-version", std::to_string(version), "--key", key};
    args.insert(args.end(), extra.begin(), extra.end());
    return Publish(args);
  }
  ReleaseInfo Info() const {
    ReleaseInfo info;
    EXPECT_TRUE(ParseReleaseInfo(ReadFile(Documents() / "latest.txt"), info));
    return info;
  }
  std::string Object(const std::string& sha256, const std::string& extension) const {
    // Objects are named by SHA-256 plus an extension.
    return ReadFile(Documents() / "objects" / (sha256 + extension));
  }
  std::vector<PatchEntry> Listed() const {
    std::vector<PatchEntry> listed;
    std::int64_t total = 0;
    // The checksum list is reached through the digest the release document names.
    EXPECT_TRUE(ReadPatchList(Object(Info().checksumsSha256, ".txt"), listed, total, nullptr));
    return listed;
  }
  std::vector<DeltaEntry> Deltas() const {
    std::vector<DeltaEntry> deltas;
    // An empty deltasSha256 means the release has no delta list.
    if (!Info().deltasSha256.empty()) {
      EXPECT_EQ(ReadDeltaList(Object(Info().deltasSha256, ".txt"), deltas), "");
    }
    return deltas;
  }
  std::set<std::string> PatchedPaths() const {
    std::set<std::string> paths;
    // Each patch is written as "path from CRC", so sets of old versions compare directly.
    for (const DeltaEntry& delta : Deltas()) paths.insert(delta.path + " from " + delta.fromCrc);
    return paths;
  }
};

TEST_F(PublishContentNamedTest, EveryFileIsNamedByItsDigestAndOnlyTheDocumentsKeepTheirNames) {
  WriteFile(dir_ / "launcher", Content(70000, 'l'));
  WriteFile(dir_ / "news.txt", "NEW\nHeadline\nDetail\nhttps://vexmor.example/n\n");
  const RunResult build = Release(1, {"--launcher", (dir_ / "launcher").string(), "--launcher-version", "154",
                                      "--news", (dir_ / "news.txt").string()});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(Verify(Tree()).exitCode, 0) << Verify(Tree()).out;

  const std::string release = ReadFile(Documents() / "latest.txt");
  EXPECT_NE(release.find("layout = objects\n"), std::string::npos) << release;
  const ReleaseInfo info = Info();
  EXPECT_TRUE(info.contentNamed);
  EXPECT_FALSE(info.expires.empty()) << "every release expires";
  // Only the probe, the release document and the news keep fixed names. The list and the launcher
  // are objects named by their digests, and each signature is named by the digest of the document
  // it signs.
  std::set<std::string> expected = {"cdn_status.txt", "new_launcher/latest.txt", "new_launcher/news.txt",
                                    "new_launcher/objects/" + info.checksumsSha256 + ".txt",
                                    "new_launcher/objects/" + info.launcherChecksum + ".exe"};
  for (const char* document : {"latest.txt", "news.txt"}) {
    const fs::path text = Documents() / document;
    const fs::path signature = Documents() / "signatures" / (Sha256Hex(ReadFile(text)) + ".sig");
    expected.insert(fs::relative(signature, Tree()).string());
    const RunResult check = RunCommand({"openssl", "dgst", "-sha256", "-verify", PublicKey("one"), "-signature",
                                        signature.string(), text.string()});
    EXPECT_EQ(check.out, "Verified OK\n") << document;
  }
  for (const PatchEntry& entry : Listed()) {
    const fs::path gz = Documents() / "objects" / (entry.sha256 + ".gz");
    expected.insert(fs::relative(gz, Tree()).string());
    EXPECT_EQ(RunCommand({"sha256sum", gz.string()}).out.substr(0, 64), entry.sha256);
    EXPECT_EQ(RunCommand({"gzip", "-dc", gz.string()}).out, ReadFile(Root() / entry.path)) << entry.path;
  }
  std::set<std::string> files;
  for (const auto& [path, bytes] : Snapshot(Tree())) files.insert(path);
  // The tree must hold exactly the expected names, nothing more.
  EXPECT_EQ(files, expected);
}

// A release keeps serving the files of the release it replaces (players updating to it finish), and
// every name keeps its bytes: an upload only ever adds files and replaces the two documents.
TEST_F(PublishContentNamedTest, ANewReleaseOnlyAddsFilesAndPrunesWhatNoKeptReleaseNeeds) {
  // --delta-history 1 keeps a single release, so release 3 may prune what only release 1 needed.
  ASSERT_EQ(Release(1, {"--delta-history", "1"}).exitCode, 0);
  const auto first = Snapshot(Tree());
  WriteFile(Root() / "Vexmor/Data/world.pak", Content(1300000, 'x'));
  ASSERT_EQ(Release(2, {"--delta-history", "1"}).exitCode, 0);
  const auto second = Snapshot(Tree());
  for (const auto& [path, bytes] : first) {
    // Only latest.txt may be replaced; every other name of release 1 is still served by release 2
    // with the same bytes.
    if (path == "new_launcher/latest.txt") continue;
    ASSERT_TRUE(second.contains(path)) << path << " of release 1 is still served";
    EXPECT_TRUE(second.at(path) == bytes) << path << " never changes";
  }
  WriteFile(Root() / "Vexmor/Data/world.pak", Content(1300000, 'y'));
  ASSERT_EQ(Release(3, {"--delta-history", "1"}).exitCode, 0);
  const auto third = Snapshot(Tree());
  std::size_t pruned = 0;
  for (const auto& [path, bytes] : first) pruned += third.contains(path) ? 0 : 1;
  EXPECT_GT(pruned, 0u) << "release 1's world.pak and signature are no longer needed";
  for (const auto& [path, bytes] : second) {
    // Every file release 2 added must still be there after release 3.
    if (path != "new_launcher/latest.txt" && !first.contains(path)) {
      EXPECT_TRUE(third.contains(path)) << path << " of release 2";
    }
  }
  EXPECT_EQ(Verify(Tree()).exitCode, 0);
}

TEST_F(PublishContentNamedTest, OtherFilesUnderAPublishedVersionAreRefusedTheSameFilesAreNot) {
  ASSERT_EQ(Release(5).exitCode, 0);
  const auto tree = Snapshot(Tree());
  WriteFile(Root() / "Vexmor/Data/world.pak", Content(1300000, 'z'));
  // Version 5 again, but with other content.
  const RunResult refused = Release(5);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("game version 5 is published already with other files"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Snapshot(Tree()), tree);
  // With release 5's content back, only a website link is added, and the same version is accepted.
  WriteFile(Root() / "Vexmor/Data/world.pak", Content(1300000, 'w'));
  const RunResult again = Release(5, {"--website", "https://vexmor.example"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST_F(PublishContentNamedTest, AVersionJumpAboveTheBoundNeedsItsFlag) {
  ASSERT_EQ(Release(5).exitCode, 0);
  // 2147483647 is more than 1000 above 5 and is refused. 1005 is exactly 1000 above and is
  // accepted, and the flag lets the larger jump through.
  const RunResult refused = Release(2147483647);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("more than 1000 above 5"), std::string::npos) << refused.err;
  EXPECT_EQ(Release(1005).exitCode, 0);
  EXPECT_EQ(Release(2147483647, {"--allow-version-jump"}).exitCode, 0);
}

// A removed or renamed file is listed with its size and CRC then, for every version a kept release
// shipped; a file listed again, in any letter case, is not.
TEST_F(PublishContentNamedTest, TheFilesEarlierReleasesShippedAndThisOneDoesNotAreListedAsRemoved) {
  WriteFile(Root() / "Vexmor/Data/gone.txt", "v1");
  WriteFile(Root() / "Vexmor/Data/case.txt", "case");
  ASSERT_EQ(Release(1).exitCode, 0);
  WriteFile(Root() / "Vexmor/Data/gone.txt", "v2!");
  ASSERT_EQ(Release(2).exitCode, 0);
  // Nothing has been removed yet, so release 2 names no removed list.
  EXPECT_TRUE(Info().removedSha256.empty());
  fs::remove(Root() / "Vexmor/Data/gone.txt");
  fs::rename(Root() / "Vexmor/Data/case.txt", Root() / "Vexmor/Data/CASE.txt");
  fs::rename(Root() / "Vexmor/Données/été.txt", Root() / "Vexmor/Données/renamed.txt");
  ASSERT_EQ(Release(3).exitCode, 0);
  std::vector<RemovedFile> removed;
  ASSERT_EQ(ReadRemovedList(Object(Info().removedSha256, ".txt"), removed), "");
  // gone.txt appears once per version it shipped in: "v1" of 2 bytes and "v2!" of 3. case.txt
  // renamed to CASE.txt is not listed, since only its letter case changed, while the renamed
  // été.txt is.
  EXPECT_EQ(removed, (std::vector<RemovedFile>{{"Vexmor/Data/gone.txt", 2, CrcHex("v1")},
                                               {"Vexmor/Data/gone.txt", 3, CrcHex("v2!")},
                                               {"Vexmor/Données/été.txt", 5000, CrcHex(Content(5000, 'e'))}}));
  // Carried on while the file stays away, also past the releases the history keeps.
  ASSERT_EQ(Release(4, {"--delta-history", "1"}).exitCode, 0);
  ASSERT_EQ(Release(5, {"--delta-history", "1"}).exitCode, 0);
  std::vector<RemovedFile> later;
  ASSERT_EQ(ReadRemovedList(Object(Info().removedSha256, ".txt"), later), "");
  // The removed list stays the same two releases later, though the history keeps only one release.
  EXPECT_EQ(later, removed);
}

TEST_F(PublishContentNamedTest, RenewSignsTheSameReleaseAgainWithANewExpiry) {
  ASSERT_EQ(Release(1, {"--expires-in-days", "2"}).exitCode, 0);
  const std::string before = ReadFile(Documents() / "latest.txt");
  const auto files = Snapshot(Documents() / "objects");
  // renew needs only the tree, the key and the expiry; no root is given.
  const RunResult renew = Publish({"renew", "--out", Tree().string(), "--key", Key("one"), "--expires-in-days", "9"});
  ASSERT_EQ(renew.exitCode, 0) << renew.err;
  const std::string after = ReadFile(Documents() / "latest.txt");
  ReleaseInfo old;
  ASSERT_TRUE(ParseReleaseInfo(before, old));
  ReleaseInfo renewed = Info();
  // Moving from 2 days to 9 days shifts the expiry by about 7 days, and 6 leaves room for timing.
  EXPECT_GT(*ParseUtcTime(renewed.expires), *ParseUtcTime(old.expires) + std::chrono::days{6});
  // With the expiry set back to its old value, every other field must compare equal.
  renewed.expires = old.expires;
  EXPECT_EQ(renewed, old) << "nothing but the expiry changes";
  EXPECT_EQ(Snapshot(Documents() / "objects"), files);
  EXPECT_TRUE(fs::exists(Documents() / "signatures" / (Sha256Hex(before) + ".sig"))) << "kept for caches";
  EXPECT_TRUE(fs::exists(Documents() / "signatures" / (Sha256Hex(after) + ".sig")));
  EXPECT_EQ(Verify(Tree()).exitCode, 0);

  // Key two did not sign this tree, so renew fails and leaves the document as it was.
  const RunResult wrongKey = Publish({"renew", "--out", Tree().string(), "--key", Key("two")});
  EXPECT_EQ(wrongKey.exitCode, 1);
  EXPECT_EQ(ReadFile(Documents() / "latest.txt"), after);
}

// From keys (K1, K2) to (K2, K3), as docs/operators.md says: the first build with K3 names K1's
// public key; the tree and history signed with K1 still give every patch, whatever became of the
// previous delta list.
TEST_F(PublishContentNamedTest, RotationFromK1K2ToK2K3KeepsPatches) {
  // Builds each version of big.pak as BigVersion does.
  const auto big = [](int release) {
    std::string bytes = RandomBytes(1 << 20, 1);
    for (int r = 2; r <= release; ++r) bytes.replace(r * 100000, 8192, RandomBytes(8192, 20 + r));
    return bytes;
  };
  for (int release = 1; release <= 2; ++release) {
    WriteFile(Root() / "Vexmor/Data/big.pak", big(release));
    ASSERT_EQ(Release(release).exitCode, 0);
  }
  // The previous delta list is lost: its patches are made again from the history.
  fs::remove(Documents() / "objects" / (Info().deltasSha256 + ".txt"));
  WriteFile(Root() / "Vexmor/Data/big.pak", big(3));
  // Release 3 is signed with key two and names key one's public key.
  const RunResult rotated = Release(3, {"--old-public", PublicKey("one")}, Key("two"));
  ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
  // Patches from both earlier versions are made again from the history that key one signed.
  EXPECT_EQ(PatchedPaths(), (std::set<std::string>{"Vexmor/Data/big.pak from " + CrcHex(big(1)),
                                                   "Vexmor/Data/big.pak from " + CrcHex(big(2))}));
  EXPECT_EQ(Verify(Tree(), {PublicKey("two")}).exitCode, 0);
  // The next build with K3 alone reads the tree it signed, and the history signed with K1 no more.
  WriteFile(Root() / "Vexmor/Data/big.pak", big(4));
  // Key two alone now reads the tree it signed itself.
  const RunResult next = Release(4, {}, Key("two"));
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_TRUE(PatchedPaths().contains("Vexmor/Data/big.pak from " + CrcHex(big(3))));
}

}  // namespace
}  // namespace vexmor
