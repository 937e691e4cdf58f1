/*
 * Builds update trees by running the vexmor-publish executable through the shell and serves them
 * from three HTTPS TestServers. Each server has its own copy of one publish result, and the second
 * sits below a bucket prefix. TestEngineConfig points an engine at such addresses with the two
 * trusted keys and the test authority.
 */
#include "tests/testlib/update_servers.h"

#include <sys/wait.h>

#include <chrono>
#include <stdexcept>

#include "tests/testlib/temp_dir.h"

namespace vexmor::test {

std::filesystem::path KeyFile(std::string_view name) {
  // A private key is the name plus ".pem"; PublicKeyPem reads the name plus ".pub.pem" from the
  // same folder.
  return std::filesystem::path(VEXMOR_KEY_FIXTURE_DIR) / (std::string(name) + ".pem");
}

std::string PublicKeyPem(std::string_view name) {
  return ReadFile(std::filesystem::path(VEXMOR_KEY_FIXTURE_DIR) / (std::string(name) + ".pub.pem"));
}

namespace {

// Single-quotes text for the shell; each quote inside becomes '\'' (close, escaped quote, reopen),
// so it's turns into 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void PublishTree(const std::filesystem::path& root, const std::filesystem::path& tree, const PublishOptions& options) {
  // An explicit keyPath wins; otherwise the fixture key named by key is used.
  std::string command = Quoted(VEXMOR_PUBLISH_EXE) + " build --root " + Quoted(root.string()) + " --out " +
                        Quoted(tree.string()) + " --game-version " + std::to_string(options.gameVersion) +
                        " --key " + Quoted(options.keyPath.value_or(KeyFile(options.key)).string());
  // Optional flags are left out when unset: a zero version or expiry, an empty string or an absent
  // path.
  if (options.launcher) {
    command += " --launcher " + Quoted(options.launcher->string()) + " --launcher-version " +
               std::to_string(options.launcherVersion);
  }
  if (options.news) command += " --news " + Quoted(options.news->string());
  if (options.announceVersion) {
    command += " --announce-version " + std::to_string(options.announceVersion) + " --announce-link " +
               Quoted(options.announceLink);
  }
  if (!options.website.empty()) command += " --website " + Quoted(options.website);
  if (!options.forum.empty()) command += " --forum " + Quoted(options.forum);
  if (!options.contentNamed) command += " --legacy-layout";
  if (options.expiresInDays) command += " --expires-in-days " + std::to_string(options.expiresInDays);
  // Redirections apply left to right: stderr goes to the inherited stdout first, then stdout is
  // discarded, so only the tool's errors reach the test output.
  command += " 2>&1 >/dev/null";
  const int status = std::system(command.c_str());
  // Any non-zero status, from a failed exit or from the shell itself, throws with the full command
  // in the message.
  if (status != 0) throw std::runtime_error("vexmor-publish failed: " + command);
}

UpdateServers::UpdateServers(const std::filesystem::path& workFolder, const std::filesystem::path& root,
                             const PublishOptions& options, int sendBufferBytes) {
  const auto published = workFolder / "published";
  PublishTree(root, published, options);
  // Each server gets its own copy of the publish result, so a test can change one tree without
  // touching the others.
  for (int i = 0; i < 3; ++i) {
    trees_[i] = workFolder / ("server" + std::to_string(i + 1));
    std::filesystem::copy(published, trees_[i], std::filesystem::copy_options::recursive);
    servers_[i] = std::make_unique<TestServer>(trees_[i], kPathPrefixes[i], TestCertificate::Trusted, sendBufferBytes);
  }
}

void UpdateServers::SetFaultEverywhere(const std::string& path, const Fault& fault) {
  for (int i = 0; i < 3; ++i) servers_[i]->SetFault(kPathPrefixes[i] + path, fault);
}

std::array<std::string, 3> UpdateServers::Urls() const {
  return {servers_[0]->BaseUrl(), servers_[1]->BaseUrl(), servers_[2]->BaseUrl()};
}

EngineConfig TestEngineConfig(const std::array<std::string, 3>& urls, const std::filesystem::path& launcherFolder,
                              std::vector<std::string>* openedLinks) {
  EngineConfig config;
  config.updateUrls = urls;
  config.publicKey1 = PublicKeyPem("trusted-1");
  config.publicKey2 = PublicKeyPem("trusted-2");
  config.transfer = TestTransferSettings(std::chrono::seconds(2));
  config.launcherFolder = launcherFolder;
  config.modulePath = launcherFolder / "vexmor-launcher";
  config.openLink = [openedLinks](const std::string& link) {
    if (openedLinks) openedLinks->push_back(link);
    return true;
  };
  return config;
}

}  // namespace vexmor::test
