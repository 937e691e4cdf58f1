// The launcher folder's lock, taken in one process by several holders: the system's locks treat
// each as a launcher of its own.
#include "app/folder_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

using namespace std::chrono_literals;

// Each Take makes a new holder on the same temporary folder through the default environment; a
// wait of zero asks once and gives nullopt while the folder is held.
class FolderLockTest : public ::testing::Test {
 protected:
  std::optional<FolderLock> Take(Arrival arrival, std::chrono::milliseconds wait = 0ms) {
    return FolderLock::Take(platform::Env::Default(), dir.path(), arrival, wait);
  }

  test::TempDir dir;
};

TEST_F(FolderLockTest, ASecondLauncherGetsTheFolderOnlyOnceTheFirstLetsGo) {
  auto first = Take(Arrival::Start);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Failure().empty()) << first->Failure();
  // Held by the first holder, the folder is refused at once, and with a 300 ms wait it is refused
  // only after the whole wait.
  EXPECT_FALSE(Take(Arrival::Start));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(Take(Arrival::Start, 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms) << "it waited";

  std::thread ending([&] {
    std::this_thread::sleep_for(200ms);
    // Destroying the lock lets the folder go about 200 ms into the other Take's ten-second wait.
    first.reset();
  });
  EXPECT_TRUE(Take(Arrival::Start, 10s)) << "taken while waiting, once the first let go";
  ending.join();
}

TEST_F(FolderLockTest, AHandOverLetsNoOtherLauncherInBetween) {
  auto old = Take(Arrival::Start);
  ASSERT_TRUE(old);
  std::optional<FolderLock> successor;
  std::thread newLauncher([&] { successor = Take(Arrival::HandedOver, 10s); });
  std::atomic<bool> handedOver{false};
  std::atomic<int> thirdGotIt{0};
  // A third launcher keeps trying every millisecond until the hand-over is done; it must never get
  // the folder in between.
  std::thread third([&] {
    while (!handedOver) {
      if (Take(Arrival::Start)) ++thirdGotIt;
      std::this_thread::sleep_for(1ms);
    }
  });
  // false: the new launcher is still running, so HandOver waits for it to take the folder.
  const std::atomic<bool> ended{false};
  EXPECT_TRUE(old->HandOver(ended, 10s));
  newLauncher.join();
  handedOver = true;
  third.join();
  ASSERT_TRUE(successor) << "the new launcher has the folder";
  EXPECT_EQ(thirdGotIt, 0);
  old.reset();  // the old launcher ends
  EXPECT_FALSE(Take(Arrival::Start)) << "the folder stays the new launcher's";
}

TEST_F(FolderLockTest, AHandOverNobodyTakesUpLeavesTheFolderWithTheOldLauncher) {
  auto old = Take(Arrival::Start);
  ASSERT_TRUE(old);
  const std::atomic<bool> ended{true};  // the new launcher ended without taking the folder
  // HandOver gives false when the new launcher has already ended, and the old holder then keeps
  // the folder against both kinds of arrival.
  EXPECT_FALSE(old->HandOver(ended, 10s));
  EXPECT_FALSE(Take(Arrival::Start));
  EXPECT_FALSE(Take(Arrival::HandedOver)) << "nor can a late one take it";
}

TEST_F(FolderLockTest, AFolderWhereNoLockCanBeMadeRunsWithoutOneAndSaysWhy) {
  // A directory where the lock would go makes a lock impossible; Take still returns a holder,
  // whose Failure names the lock.
  std::filesystem::create_directory(dir / kFolderLockName);
  auto lock = Take(Arrival::Start);
  ASSERT_TRUE(lock);
  EXPECT_NE(lock->Failure().find(kFolderLockName), std::string::npos) << lock->Failure();
}

}  // namespace
}  // namespace vexmor
