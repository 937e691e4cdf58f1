/*
 * Checks that DownloadSources returns the documents base first, then the same suffix on each other
 * address, starting after the one the base came from and wrapping around. A base matching no
 * address is followed by all of them in order, and an address listed twice is tried once.
 */
#include <gtest/gtest.h>

#include "patcher/download_sources.h"

namespace vexmor {
namespace {

TEST(DownloadSources, TheAttemptsOwnAddressFirstThenTheOthersFromTheNextOneOn) {
  const std::array<std::string, 3> urls{"https://a", "https://b/bucket", "https://c"};
  struct Case {
    const char* name;
    std::string documentsBase;
    std::vector<std::string> sources;
  } cases[] = {
      {"first address", "https://a/new_launcher", {"https://a/new_launcher", "https://b/bucket/new_launcher", "https://c/new_launcher"}},
      {"second address", "https://b/bucket/new_launcher", {"https://b/bucket/new_launcher", "https://c/new_launcher", "https://a/new_launcher"}},
      {"last address", "https://c/new_launcher", {"https://c/new_launcher", "https://a/new_launcher", "https://b/bucket/new_launcher"}},
      {"no update address", "https://d/new_launcher",
       {"https://d/new_launcher", "https://a/new_launcher", "https://b/bucket/new_launcher", "https://c/new_launcher"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadSources(c.documentsBase, urls), c.sources) << c.name;

  const std::array<std::string, 3> same{"https://a", "https://a", "https://b"};
  EXPECT_EQ(DownloadSources("https://a/new_launcher", same),
            (std::vector<std::string>{"https://a/new_launcher", "https://b/new_launcher"}))
      << "an address listed twice is tried once";
}

}  // namespace
}  // namespace vexmor
