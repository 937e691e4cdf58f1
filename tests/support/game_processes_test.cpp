/*
 * Checks which processes count as the game of one installation. IsGameProcess is tested as a plain
 * function over a reported name, an image path and a game folder. IsGameRunning and
 * CloseGameProcesses are tested over real running copies. A match needs the reported name to
 * appear as it is in the path, and the image to sit directly in this installation's folder; the
 * folder compares without case.
 */
#include <gtest/gtest.h>

#include "platform/system/env.h"
#include "support/process/game_processes.h"
#include "tests/testlib/running_copy.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

TEST(IsGameProcess, MatchesOnlyGameImagesDirectlyInTheGameFolder) {
  struct Case {
    const char* name;
    const char* image;
    bool expected;
  } cases[] = {
      {"VexmorGame.exe", "/games/Vexmor/VexmorGame.exe", true},
      {"Veld.bin", "/games/Vexmor/Veld.bin", true},
      {"VEXMORGAME.EXE", "/games/Vexmor/VEXMORGAME.EXE", true},
      {"VexmorGame.exe", "/GAMES/vexmor/VexmorGame.exe", true},  // folder compared without case
      {"Veld.bin", "/games/Vexmor/bin/Veld.bin", false},         // a subfolder
      {"VexmorGame.exe", "/copy/Vexmor/VexmorGame.exe", false},  // another installation
      {"VexmorGame.exe", "/games/Vexmor/vexmorgame.exe", false}, // reported name not in the path
      {"Other.exe", "/games/Vexmor/Other.exe", false},
  };
  for (const auto& c : cases) {
    // The streamed name and image label the failing case, since every case runs inside one test.
    EXPECT_EQ(IsGameProcess(c.name, c.image, "/games/Vexmor/"), c.expected) << c.name << " " << c.image;
  }
}

// Real processes: copies of a small program, named like the game images.
TEST(GameProcesses, FindAndCloseOnlyThisInstallationsGame) {
  platform::Env& env = platform::Env::Default();
  test::TempDir dir;
  const auto launcher = dir / "launcher";
  test::RunningCopy inSubfolder(launcher / "Vexmor/bin/Veld.bin");
  test::RunningCopy elsewhere(dir / "other/Vexmor/VexmorGame.exe");
  // Only a subfolder copy and another installation's copy run here, so neither may count as the
  // game.
  EXPECT_FALSE(IsGameRunning(env, launcher));

  test::RunningCopy game(launcher / "Vexmor/VexmorGame.exe");
  test::RunningCopy capitals(launcher / "Vexmor/VELD.BIN");
  EXPECT_TRUE(IsGameRunning(env, launcher));
  // Closing must end both matching copies, whatever the case of their names, and leave the other
  // two running.
  CloseGameProcesses(env, launcher);
  EXPECT_TRUE(game.Ends());
  EXPECT_TRUE(capitals.Ends());
  EXPECT_FALSE(IsGameRunning(env, launcher));
  EXPECT_FALSE(inSubfolder.HasEnded());
  EXPECT_FALSE(elsewhere.HasEnded());
}

}  // namespace
}  // namespace vexmor
