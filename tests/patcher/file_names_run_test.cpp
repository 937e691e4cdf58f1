// Game files with names that a URL cannot carry as they are, published by the publisher and
// installed from HTTPS servers, in both layouts.
#include <gtest/gtest.h>

#include "tests/patcher/update_fixture.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

// A blank, a hash, percent signs (one that reads as an escape) and letters beyond ASCII.
constexpr const char* kNames[] = {"Vexmor/maps/My Map.dat", "Vexmor/maps/#1.dat", "Vexmor/maps/100% done.dat",
                                  "Vexmor/maps/a%20b.dat", "Vexmor/Données/carte été.pak"};

class FileNamesRunTest : public UpdateFixture, public testing::WithParamInterface<bool> {
 public:
  bool ContentNamed() const { return GetParam(); }

  // Every request for a game file or a patch that the servers answered with another status than
  // 200 or 206 (a release without news or patches has no such document to find).
  std::vector<std::string> FailedFileRequests() {
    std::vector<std::string> failed;
    for (int position = 1; position <= 3; ++position) {
      for (const RequestLog& request : servers->server(position).Requests()) {
        const bool file = request.path.find("/new_launcher/files/") != std::string::npos ||
                          request.path.find("/new_launcher/deltas/") != std::string::npos ||
                          request.path.find("/new_launcher/objects/") != std::string::npos;
        if (file && request.status != 200 && request.status != 206) {
          failed.push_back(request.path + " " + std::to_string(request.status));
        }
      }
    }
    return failed;
  }
};

TEST_P(FileNamesRunTest, NamesWithBlanksHashesPercentSignsAndLettersBeyondAsciiAreInstalledAndPatched) {
  unsigned seed = 1;
  // Large enough that a small change is published as a patch.
  for (const char* name : kNames) WriteFile(root / name, RandomBytes(64 << 10, seed++));
  Serve({.gameVersion = 1, .contentNamed = ContentNamed()});
  auto installer = MakePatcher();
  ASSERT_EQ(RunUpdate(*installer), PatchStage::Finished);
  for (const char* name : kNames) EXPECT_TRUE(IsInstalledLikePublished(name)) << name;
  EXPECT_EQ(FailedFileRequests(), std::vector<std::string>{});
  if (!ContentNamed()) {
    // The servers decode what they are asked for: the names came to them whole.
    const auto requested = servers->server(1).RequestedPaths();
    for (const char* name : kNames) {
      EXPECT_NE(std::find(requested.begin(), requested.end(), "/new_launcher/files/" + std::string(name) + ".gz"),
                requested.end())
          << name;
    }
  }

  for (const char* name : kNames) {
    std::string changed = ReadFile(root / name);
    changed.replace(1000, 16, "changed in rel 2");
    WriteFile(root / name, changed);
  }
  PublishNext({.gameVersion = 2, .contentNamed = ContentNamed()});
  auto updater = MakePatcher();
  ASSERT_EQ(RunUpdate(*updater), PatchStage::Finished);
  EXPECT_EQ(InstalledVersion(), 2);
  for (const char* name : kNames) EXPECT_TRUE(IsInstalledLikePublished(name)) << name;
  EXPECT_EQ(FailedFileRequests(), std::vector<std::string>{});
  std::size_t patches = 0;
  for (const std::string& path : servers->server(1).RequestedPaths()) patches += path.ends_with(".zst");
  EXPECT_EQ(patches, std::size(kNames)) << "every file came as a patch";
}

INSTANTIATE_TEST_SUITE_P(Layouts, FileNamesRunTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ContentNamed" : "ByListedPath";
                         });

}  // namespace
}  // namespace vexmor::test
