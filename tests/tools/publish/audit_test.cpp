// vexmor-publish audit against three real HTTPS update servers, run as operators run it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testlib/random_bytes.h"
#include "tests/testlib/temp_dir.h"
#include "tests/testlib/update_servers.h"

namespace vexmor::test {
namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the tool did not exit normally; out is its standard output.
struct AuditResult {
  int exitCode = -1;
  std::string out;
};

// The fields of an address's row in the summary table: probe, documents, files sound, identical,
// problems.
std::vector<std::string> SummaryRow(const std::string& out, const std::string& url) {
  // The row must start a line with the address followed by a space, so an address that is a prefix
  // of another cannot match its row.
  const std::size_t at = out.find("\n" + url + " ");
  if (at == std::string::npos) return {};
  // Takes the rest of the row after the address, up to the line end or the text end when no
  // newline follows, and splits it on white space; an address with no row gives an empty vector.
  std::istringstream row(out.substr(at + 1 + url.size(), out.find('\n', at + 1) - at - 1 - url.size()));
  std::vector<std::string> fields;
  for (std::string field; row >> field;) fields.push_back(field);
  return fields;
}

using Row = std::vector<std::string>;

class PublishAuditTest : public ::testing::Test {
 protected:
  // Three game files, published once as game version 3 in the layout by listed path, hence 3/3
  // files sound in a healthy row.
  void SetUp() override {
    WriteFile(root / "Vexmor/VexmorGame.exe", std::string(70000, 'g'));
    WriteFile(root / "Vexmor/Option.ini", "[Display]\nWidth=1920\n");
    WriteFile(root / "Vexmor/data/world.pak", std::string(300000, 'w'));
    servers = std::make_unique<UpdateServers>(dir / "servers", root, PublishOptions{.gameVersion = 3});
  }

  // Audit checks all three addresses; AuditOf takes any list, such as a single impostor.
  AuditResult Audit(const std::vector<std::string>& extra = {}) {
    const auto urls = servers->Urls();
    return AuditOf({urls.begin(), urls.end()}, extra);
  }
  AuditResult AuditOf(const std::vector<std::string>& urls, const std::vector<std::string>& extra = {}) {
    std::string command = std::string("'") + VEXMOR_PUBLISH_EXE + "' audit";
    // Each address is passed with a trailing slash.
    for (const std::string& url : urls) command += " --url '" + url + "/'";
    // The second key first: either key of the two may verify each document.
    for (const char* key : {"trusted-2", "trusted-1"}) {
      // The public key files sit beside the private ones in the key fixture folder.
      command += " --public '" + (KeyFile(key).parent_path() / (std::string(key) + ".pub.pem")).string() + "'";
    }
    command += " --ca '" + (fs::path(VEXMOR_TLS_FIXTURE_DIR) / "test-ca.pem").string() + "'";
    for (const std::string& arg : extra) command += " " + arg;
    // Standard output goes to a file that is read back afterwards; standard error is dropped.
    command += " >'" + (dir / "out").string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / "out")};
  }

  // dir comes first so that root can be built from it; servers is destroyed first, before dir
  // removes the trees it serves.
  TempDir dir;
  fs::path root = dir / "game";
  std::unique_ptr<UpdateServers> servers;
};

TEST_F(PublishAuditTest, ThreeSoundIdenticalAddressesPassInFullAndQuickAudits) {
  // Both a full audit and a --quick audit must exit 0 with identical ok rows.
  for (const std::vector<std::string>& mode : {std::vector<std::string>{}, std::vector<std::string>{"--quick"}}) {
    const AuditResult audit = Audit(mode);
    EXPECT_EQ(audit.exitCode, 0) << audit.out;
    for (const std::string& url : servers->Urls()) {
      EXPECT_EQ(SummaryRow(audit.out, url), (Row{"ok", "ok", "3/3", "yes", "0"})) << audit.out;
    }
  }
}

TEST_F(PublishAuditTest, NamesTheAddressAndFileOfAStaleListAndOfACorruptedFile) {
  // The second address serves an older list, validly signed; the third a damaged compressed file.
  const fs::path stale = servers->tree(2) / "new_launcher";
  const std::string list = ReadFile(stale / "checksums.txt");
  // Keeping only the first line makes an older-looking list. Signing it again with trusted-1 keeps
  // the signature valid, so only the hash in latest.txt and the comparison with the first address
  // can catch it.
  WriteFile(stale / "checksums.txt", list.substr(0, list.find('\n') + 1));
  ASSERT_EQ(std::system(("openssl dgst -sha256 -sign '" + KeyFile("trusted-1").string() + "' -out '" +
                         (stale / "checksums.sig").string() + "' '" + (stale / "checksums.txt").string() + "'")
                            .c_str()),
            0);
  const fs::path world = servers->tree(3) / "new_launcher/files/Vexmor/data/world.pak.gz";
  std::string gz = ReadFile(world);
  // Flips the lowest bit of the middle byte: the size stays, the content does not.
  gz[gz.size() / 2] ^= 1;
  WriteFile(world, gz);
  const auto urls = servers->Urls();

  const AuditResult full = Audit();
  // Exit 1 when any check fails.
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.out.find(urls[1] + ": checksums.txt does not have the SHA-256 that latest.txt lists"),
            std::string::npos) << full.out;
  EXPECT_NE(full.out.find(urls[1] + ": new_launcher/checksums.txt differs from the one " + urls[0] + " serves"),
            std::string::npos) << full.out;
  EXPECT_NE(full.out.find(urls[2] + ": new_launcher/files/Vexmor/data/world.pak.gz does not have the SHA-256"),
            std::string::npos) << full.out;
  EXPECT_EQ(SummaryRow(full.out, urls[0]), (Row{"ok", "ok", "3/3", "yes", "0"})) << full.out;
  // Second row: documents FAILED, identical NO, files counted against the shortened list; third
  // row: one of three files unsound.
  EXPECT_EQ(SummaryRow(full.out, urls[1]), (Row{"ok", "FAILED", "1/1", "NO", "3"})) << full.out;
  EXPECT_EQ(SummaryRow(full.out, urls[2]), (Row{"ok", "ok", "2/3", "yes", "1"})) << full.out;

  // A quick audit compares sizes only: the stale list is still found, the flipped byte is not.
  const AuditResult quick = Audit({"--quick"});
  EXPECT_EQ(quick.exitCode, 1);
  EXPECT_NE(quick.out.find(urls[1] + ": new_launcher/checksums.txt differs"), std::string::npos) << quick.out;
  EXPECT_EQ(quick.out.find("world.pak.gz"), std::string::npos) << quick.out;
}

// A release published over an earlier one carries a signed delta list and patches: the audit reads
// them as launchers do.
class PublishAuditDeltasTest : public PublishAuditTest {
 protected:
  // Publishes game version 2 into the published folder that UpdateServers uses, then changes 100
  // bytes of world.pak at offset 1000 and publishes version 3 over it, which must yield deltas.txt
  // and a patch. The base SetUp is not called, so only two game files exist.
  void SetUp() override {
    WriteFile(root / "Vexmor/Option.ini", "[Display]\nWidth=1920\n");
    std::string pak = RandomBytes(300000, 1);
    WriteFile(root / "Vexmor/data/world.pak", pak);
    PublishTree(root, dir / "servers/published", {.gameVersion = 2});
    pak.replace(1000, 100, RandomBytes(100, 2));
    WriteFile(root / "Vexmor/data/world.pak", pak);
    servers = std::make_unique<UpdateServers>(dir / "servers", root, PublishOptions{.gameVersion = 3});
    ASSERT_TRUE(fs::exists(servers->tree(1) / "new_launcher/deltas.txt"));
    // The patch is the last regular file met below new_launcher/deltas, kept as a path relative to
    // the tree.
    for (const auto& file : fs::recursive_directory_iterator(servers->tree(1) / "new_launcher/deltas")) {
      if (file.is_regular_file()) patch = fs::relative(file.path(), servers->tree(1)).generic_string();
    }
    ASSERT_FALSE(patch.empty());
  }
  std::string patch;  // below the tree, "new_launcher/deltas/..."
};

TEST_F(PublishAuditDeltasTest, ChecksTheSignedDeltaListAndEveryPatchItNames) {
  for (const std::vector<std::string>& mode : {std::vector<std::string>{}, std::vector<std::string>{"--quick"}}) {
    const AuditResult audit = Audit(mode);
    EXPECT_EQ(audit.exitCode, 0) << audit.out;
  }
  const auto urls = servers->Urls();
  // First address: a patch cut short; second: one byte of a patch flipped; third: the list altered.
  const std::string bytes = ReadFile(servers->tree(1) / patch);
  WriteFile(servers->tree(1) / patch, bytes.substr(0, bytes.size() - 1));
  std::string flipped = bytes;
  flipped[flipped.size() / 2] ^= 1;
  WriteFile(servers->tree(2) / patch, flipped);
  const fs::path list = servers->tree(3) / "new_launcher/deltas.txt";
  // Appending the list to itself changes its bytes without signing again, so deltas.sig no longer
  // verifies and the list differs from the first address's.
  WriteFile(list, ReadFile(list) + ReadFile(list));

  const AuditResult full = Audit();
  EXPECT_EQ(full.exitCode, 1);
  // The message states the served size, one byte less, before the size that deltas.txt records.
  EXPECT_NE(full.out.find(urls[0] + ": " + patch + " is " + std::to_string(bytes.size() - 1) + " bytes, deltas.txt says " +
                          std::to_string(bytes.size())),
            std::string::npos) << full.out;
  EXPECT_NE(full.out.find(urls[1] + ": " + patch + " does not have the SHA-256 that deltas.txt lists"),
            std::string::npos) << full.out;
  EXPECT_NE(full.out.find(urls[2] + ": new_launcher/deltas.sig is not a valid signature of deltas.txt"),
            std::string::npos) << full.out;
  EXPECT_NE(full.out.find(urls[2] + ": new_launcher/deltas.txt differs from the one " + urls[0] + " serves"),
            std::string::npos) << full.out;

  // A quick audit asks for sizes only: the short patch is found, the flipped byte is not.
  const AuditResult quick = Audit({"--quick"});
  EXPECT_EQ(quick.exitCode, 1);
  EXPECT_NE(quick.out.find(urls[0] + ": " + patch + " is "), std::string::npos) << quick.out;
  EXPECT_EQ(quick.out.find(urls[1] + ": " + patch), std::string::npos) << quick.out;
}

// A release of the content-named layout, with a patch: the audit finds every file where the release
// document names it, and warns a week before the release expires.
class PublishAuditContentNamedTest : public PublishAuditTest {
 protected:
  void SetUp() override {
    WriteFile(root / "Vexmor/Option.ini", "[Display]\nWidth=1920\n");
    std::string pak = RandomBytes(300000, 1);
    WriteFile(root / "Vexmor/data/world.pak", pak);
    PublishTree(root, dir / "servers/published", {.gameVersion = 2, .contentNamed = true});
    pak.replace(1000, 100, RandomBytes(100, 2));
    WriteFile(root / "Vexmor/data/world.pak", pak);
    // An expiry of 3 days falls inside the seven days the audit warns about.
    servers = std::make_unique<UpdateServers>(
        dir / "servers", root, PublishOptions{.gameVersion = 3, .contentNamed = true, .expiresInDays = 3});
  }
};

TEST_F(PublishAuditContentNamedTest, FindsEveryFileWhereTheReleaseNamesItAndWarnsBeforeItExpires) {
  const AuditResult sound = Audit();
  EXPECT_EQ(sound.exitCode, 0) << sound.out;
  // The warning is printed against the first address while the exit status stays 0.
  EXPECT_NE(sound.out.find(servers->Urls()[0] + ": warning: latest.txt expires at "), std::string::npos) << sound.out;
  EXPECT_NE(sound.out.find("within 7 days"), std::string::npos) << sound.out;
  // Two files, Option.ini and world.pak, hence 2/2.
  EXPECT_EQ(SummaryRow(sound.out, servers->Urls()[1]), (Row{"ok", "ok", "2/2", "yes", "0"})) << sound.out;

  std::string patch;
  // The .zst object found is taken as the patch; removing it from the second tree only leaves the
  // other addresses whole.
  for (const auto& file : fs::directory_iterator(servers->tree(2) / "new_launcher/objects")) {
    if (file.path().extension() == ".zst") patch = file.path().filename().string();
  }
  ASSERT_FALSE(patch.empty());
  fs::remove(servers->tree(2) / "new_launcher/objects" / patch);
  const AuditResult damaged = Audit();
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_NE(damaged.out.find(servers->Urls()[1] + ": new_launcher/objects/" + patch + " cannot be fetched"),
            std::string::npos)
      << damaged.out;
}

TEST_F(PublishAuditTest, AnUnreachableAddressAnUntrustedCertificateAndWrongArgumentsAreReported) {
  // Server 3 has no prefix, so the pattern is the request path; its status file answers 503.
  servers->server(3).SetFault("/cdn_status.txt", RespondStatus{503, "down"});
  const AuditResult audit = Audit();
  EXPECT_EQ(audit.exitCode, 1);
  EXPECT_NE(audit.out.find(servers->Urls()[2] + ": cdn_status.txt cannot be read within 5 s: HTTP 503"),
            std::string::npos) << audit.out;

  // Serves the first tree with a certificate from an authority that the audit's --ca does not
  // list.
  const TestServer impostor(servers->tree(1), "", TestCertificate::Untrusted);
  const AuditResult untrusted = AuditOf({impostor.BaseUrl()});
  EXPECT_EQ(untrusted.exitCode, 1);
  EXPECT_NE(untrusted.out.find(impostor.BaseUrl() + ": cdn_status.txt cannot be read within 5 s: SSL certificate problem"),
            std::string::npos) << untrusted.out;
  EXPECT_NE(untrusted.out.find("issued by \"CN = Vexmor untrusted test certificate authority\""), std::string::npos)
      << untrusted.out;

  // No --url at all: a wrong-arguments exit, 2, distinct from the 1 of failed checks.
  const int status = std::system((std::string("'") + VEXMOR_PUBLISH_EXE + "' audit --quick 2>/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace vexmor::test
