// Running a program and waiting for it, as a headless self-update hands its run on.
#include "platform/system/shell.h"

#include <gtest/gtest.h>

#include "tests/testlib/temp_dir.h"

namespace vexmor::platform {
namespace {

TEST(RunProgram, GivesTheProgramsExitStatus) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string script;
    std::optional<int> status;
  } cases[] = {
      {"success", "#!/bin/sh\nexit 0\n", 0},
      {"a run's outcome", "#!/bin/sh\nexit 13\n", 13},
      {"ended by a signal", "#!/bin/sh\nkill -TERM $$\n", 128 + 15},
      {"not a program", "plain text", std::nullopt},
  };
  for (const Case& c : cases) {
    // Written without execute permission, as a download is: the start adds it.
    const auto program = dir / c.name;
    test::WriteFile(program, c.script);
    EXPECT_EQ(RunProgram(program, {}), c.status) << c.name;
  }
  EXPECT_EQ(RunProgram(dir / "missing", {}), std::nullopt);
}

TEST(RunProgram, PassesTheArgumentsAndReturnsOnlyOnceTheProgramEnded) {
  test::TempDir dir;
  test::WriteFile(dir / "program", "#!/bin/sh\nsleep 0.3\necho \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n");
  EXPECT_EQ(RunProgram(dir / "program", {"--headless", "two words"}), 0);
  EXPECT_EQ(test::ReadFile(dir / "arguments.txt"), "--headless two words\n");
}

}  // namespace
}  // namespace vexmor::platform
