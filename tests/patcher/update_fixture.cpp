/*
 * Builds the shared test world: a small game tree under root, an empty installation folder, three
 * servers that serve a published copy of the tree, and a Patcher wired to those servers and to the
 * fault-injecting environment. Serve must run before any helper that uses servers, because servers
 * is null until then. EditChecksumList keeps the signed chain consistent: the list, its signature,
 * the release document's digest of the list, and that document's signature are all rewritten
 * together.
 */
#include "tests/patcher/update_fixture.h"

#include <random>

#include "support/digest/sha256_stream.h"

namespace vexmor::test {

void UpdateFixture::SetUp() {
  // The fixed seed 7 makes the pak the same on every run, so sizes and digests match from one run
  // to the next.
  std::mt19937 random(7);
  std::string pak(300 * 1024, '\0');  // several 64 KiB blocks, not all of them compressible
  // Bytes whose index is a multiple of 3 (0, 3, 6, ...) are 'v'; all other bytes come from the
  // generator.
  for (std::size_t i = 0; i < pak.size(); ++i) pak[i] = i % 3 ? static_cast<char>(random()) : 'v';
  WriteFile(root / "Vexmor/VexmorGame.exe", "#!/bin/sh\necho game\n");
  WriteFile(root / "Vexmor/Option.ini", "[Video]\nFullscreen=1\n");
  WriteFile(root / "Vexmor/data/world.pak", pak);
  WriteFile(root / "Vexmor/data/small.txt", "small\n");
  std::filesystem::create_directories(install);
}

void UpdateFixture::Serve(const PublishOptions& options, int sendBufferBytes) {
  // Until this runs, servers is null, and every helper below that dereferences it must wait.
  servers = std::make_unique<UpdateServers>(dir / "servers", root, options, sendBufferBytes);
}

void UpdateFixture::PublishNext(const PublishOptions& options) {
  // Publishes once into a staging folder, then copies it over each of the three served trees, so
  // every address serves the same new release.
  PublishTree(root, dir / "servers/published", options);
  for (int position = 1; position <= 3; ++position) {
    // copy without an overwrite option reports an error on a file that already exists, so the old
    // tree is removed first.
    std::filesystem::remove_all(servers->tree(position));
    std::filesystem::copy(dir / "servers/published", servers->tree(position), std::filesystem::copy_options::recursive);
  }
}

std::unique_ptr<Patcher> UpdateFixture::MakePatcher(const std::function<void(EngineConfig&)>& adjust) {
  // openedLinks collects the links the engine opens, and env routes file and disk calls through
  // faults.
  EngineConfig config = TestEngineConfig(servers->Urls(), install, &openedLinks);
  config.env = &faults;
  // adjust runs last, so it can override env or any value TestEngineConfig set.
  if (adjust) adjust(config);
  return std::make_unique<Patcher>(std::move(config));
}

PatchStage UpdateFixture::RunUpdate(Patcher& patcher, QuestionAnswerer::Policy policy) {
  // A null policy becomes one that answers true to every question. The answerer exists before Run,
  // so it catches questions asked during the run.
  QuestionAnswerer answerer(patcher, policy ? policy : [](const QuestionAnswerer::Question&) { return true; });
  patcher.Run();
  questions = answerer.Questions();
  return patcher.stage.load();
}

bool UpdateFixture::IsInstalledLikePublished(const std::string& relative) const {
  // A folder in the file's place fails the first check; otherwise the bytes must equal the source
  // under root.
  return std::filesystem::is_regular_file(install / relative) && ReadFile(install / relative) == ReadFile(root / relative);
}

std::vector<PatchEntry> UpdateFixture::PublishedEntries(Patcher& patcher, int position) {
  std::vector<PatchEntry> entries;
  // EXPECT rather than ASSERT: a parse failure is reported, and the caller gets whatever entries
  // were filled.
  EXPECT_TRUE(patcher.ParsePatchInfo(ReadFile(servers->tree(position) / "new_launcher/checksums.txt"), entries));
  return entries;
}

void UpdateFixture::EditChecksumList(int position, const std::function<std::string(std::string)>& edit) {
  const auto documents = servers->tree(position) / "new_launcher";
  const std::string list = edit(ReadFile(documents / "checksums.txt"));
  WriteFile(documents / "checksums.txt", list);
  Sign(documents / "checksums.txt", documents / "checksums.sig");
  // The release document names its list by digest: published again, it names the edited one.
  std::string release = ReadFile(documents / "latest.txt");
  // The 64 characters after this key are the hex SHA-256 of the list (256 bits, 4 bits per digit),
  // so replacing exactly 64 swaps the old digest for the new one.
  const std::string key = "checksums_sha256 = ";
  const std::size_t at = release.find(key);
  // ASSERT in a void helper returns only from the helper; the test goes on with the list changed
  // but the release document not.
  ASSERT_NE(at, std::string::npos);
  release.replace(at + key.size(), 64, Sha256Hex(list));
  WriteFile(documents / "latest.txt", release);
  Sign(documents / "latest.txt", documents / "latest.sig");
}

void UpdateFixture::Sign(const std::filesystem::path& document, const std::filesystem::path& signature,
                         std::string_view key) {
  // openssl writes a binary SHA-256 signature made with the named key's file; the single quotes
  // keep paths with spaces as single shell words.
  const std::string command = "openssl dgst -sha256 -sign '" + KeyFile(key).string() + "' -out '" +
                              signature.string() + "' '" + document.string() + "'";
  // A non-zero exit fails the test and shows the command that was run.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace vexmor::test
