// The system's Env, run as an ordinary user so that permission bits mean what they mean for a
// player.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/atomic_file.h"
#include "platform/system/env.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Reads from offset 0 until ReadAt fails or returns zero, appending each chunk; with the 7-byte
// buffer, the eight bytes of "contents" take two reads plus a third that returns zero.
std::string ReadAll(File& file) {
  std::string text;
  char buffer[7];  // small, so that several reads are needed
  for (std::int64_t offset = 0;;) {
    const auto count = file.ReadAt(offset, buffer, sizeof buffer);
    if (!count || *count == 0) return text;
    text.append(buffer, *count);
    offset += static_cast<std::int64_t>(*count);
  }
}

class SystemEnvTest : public testing::Test {
 protected:
  // Every test works on the real Env that Env::Default() returns, not on a fake.
  Env& env_ = Env::Default();
  test::TempDir dir_;
};

TEST_F(SystemEnvTest, OpenForCheckingTellsWhatStandsAtAPath) {
  WriteFile(dir_ / "regular", "contents");
  WriteFile(dir_ / "read-only", "kept");
  // Owner read only, mode 0400: the table expects a regular file of 4 bytes that is not
  // replaceable.
  fs::permissions(dir_ / "read-only", fs::perms::owner_read);
  WriteFile(dir_ / "unreadable", "secret");
  // With no permission bits at all the open fails, which the table expects as CannotOpen with no
  // size and no handle.
  fs::permissions(dir_ / "unreadable", fs::perms::none);
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);  // nobody writes: opening must not wait

  // Expected kind, size and replaceable flag for each name; size is nonzero only for the two
  // regular files, 8 and 4 bytes.
  struct Case {
    const char* name;
    FileKind kind;
    std::int64_t size;
    bool replaceable;
  } cases[] = {
      {"regular", FileKind::Regular, 8, true},
      {"read-only", FileKind::Regular, 4, false},
      {"unreadable", FileKind::CannotOpen, 0, false},
      {"folder", FileKind::NotRegular, 0, false},
      {"pipe", FileKind::NotRegular, 0, false},
      {"missing", FileKind::Missing, 0, false},
      {"missing/below", FileKind::Missing, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedFile checked = env_.OpenForChecking(dir_ / c.name);
    EXPECT_EQ(checked.kind, c.kind);
    EXPECT_EQ(checked.size, c.size);
    EXPECT_EQ(checked.replaceable, c.replaceable);
    EXPECT_EQ(checked.file != nullptr, c.kind == FileKind::Regular);
  }
  // The handle reads from the file's start, so ReadAll gives back all eight bytes written above.
  EXPECT_EQ(ReadAll(*env_.OpenForChecking(dir_ / "regular").file), "contents");
}

TEST_F(SystemEnvTest, CreateForWritingEmptiesAFileAndRefusesWhatMustNotBeWritten) {
  WriteFile(dir_ / "existing", "old contents");
  auto file = env_.CreateForWriting(dir_ / "existing");
  ASSERT_TRUE(file);
  // Opening an existing file for writing truncates it: its twelve bytes are gone before anything
  // is written.
  EXPECT_EQ(file->Size(), 0);
  ASSERT_TRUE(file->Write("new", 3));
  EXPECT_EQ(ReadAll(*file), "new");  // read back through the same handle
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(dir_ / "existing"), "new");

  WriteFile(dir_ / "read-only", "kept");
  fs::permissions(dir_ / "read-only", fs::perms::owner_read);
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  // Each of these is refused: a file without write permission, a folder, a pipe, and a name whose
  // folder does not exist.
  for (const char* name : {"read-only", "folder", "pipe", "missing/file"}) {
    EXPECT_FALSE(env_.CreateForWriting(dir_ / name)) << name;
  }
  EXPECT_EQ(ReadFile(dir_ / "read-only"), "kept");
}

TEST_F(SystemEnvTest, ATemporaryReplacesItsTargetWithTheTargetsPermissions) {
  WriteFile(dir_ / "target", "old");
  // Mode 0740, which the target must still have after Replace.
  fs::permissions(dir_ / "target", fs::perms::owner_all | fs::perms::group_read);
  TemporaryFile temporary = env_.CreateTemporaryBeside(dir_ / "target");
  ASSERT_TRUE(temporary.file);
  EXPECT_EQ(temporary.path.parent_path(), dir_.path());
  EXPECT_NE(temporary.path, dir_ / "target");
  ASSERT_TRUE(temporary.file->Write("new", 3));
  // Writing the temporary leaves the target alone; only Replace swaps the contents.
  EXPECT_EQ(ReadFile(dir_ / "target"), "old");
  // Replace takes the open file by move; temporary.file must not be used after this call.
  ASSERT_TRUE(env_.Replace(std::move(temporary.file), temporary.path, dir_ / "target"));
  EXPECT_EQ(ReadFile(dir_ / "target"), "new");
  // The target keeps its 0740 from before, and the temporary's name no longer exists.
  EXPECT_EQ(fs::status(dir_ / "target").permissions(), fs::perms::owner_all | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(temporary.path));

  WriteFile(dir_ / "read-only", "kept");
  fs::permissions(dir_ / "read-only", fs::perms::owner_read);
  fs::create_directory(dir_ / "folder");
  // A target that cannot be replaced gets no temporary: read-only, a folder, or a name in a
  // missing folder.
  for (const char* name : {"read-only", "folder", "missing/file"}) {
    EXPECT_FALSE(env_.CreateTemporaryBeside(dir_ / name).file) << name;
  }
}

// A temporary has one name per target, so that the next run finds what a killed one left: the
// leftover goes, a link planted there is not followed, and the new file starts empty.
TEST_F(SystemEnvTest, ATemporaryTakesTheOneNameOfItsTargetOverWhateverWasLeftThere) {
  const fs::path target = dir_ / "world.pak";
  const fs::path scratch = dir_ / "world.pak.vexmor-new";
  WriteFile(dir_ / "elsewhere", "not the launcher's");
  struct Case {
    const char* name;
    std::function<void()> leave;
  } cases[] = {
      {"a killed run's file", [&] { WriteFile(scratch, "half of an expansion"); }},
      {"a link", [&] { fs::create_symlink(dir_ / "elsewhere", scratch); }},
      {"nothing", [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.leave();
    TemporaryFile temporary = env_.CreateTemporaryBeside(target);
    ASSERT_TRUE(temporary.file);
    // Whatever was left there, the temporary takes exactly the scratch name.
    EXPECT_EQ(temporary.path, scratch);
    EXPECT_FALSE(fs::is_symlink(scratch));
    EXPECT_EQ(fs::file_size(scratch), 0u);
    ASSERT_TRUE(temporary.file->Write("new", 3));
    ASSERT_TRUE(env_.Replace(std::move(temporary.file), temporary.path, target));
    EXPECT_EQ(ReadFile(target), "new");
    // Replace must leave the scratch name free, or the next case's create_symlink would throw
    // because the name exists.
    EXPECT_FALSE(fs::exists(scratch));
  }
  // The planted link was replaced, never written through, so the file it pointed to keeps its
  // text.
  EXPECT_EQ(ReadFile(dir_ / "elsewhere"), "not the launcher's");

  fs::create_directory(scratch);  // what cannot be removed as a file refuses the temporary
  EXPECT_FALSE(env_.CreateTemporaryBeside(target).file);
}

// A link planted where the launcher creates a file is replaced, never written through; what the
// launcher creates is its own (0600) until it is put in place.
TEST_F(SystemEnvTest, CreatedFilesReplaceALinkAtTheirNameAndAreTheOwnersOnly) {
  WriteFile(dir_ / "elsewhere", "not the launcher's");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "file.gz");
  auto file = env_.CreateForWriting(dir_ / "file.gz");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write("new", 3));
  EXPECT_TRUE(file->Close());
  // The link's target still holds its own text, so the write went to a new file at the link's
  // name.
  EXPECT_EQ(ReadFile(dir_ / "elsewhere"), "not the launcher's");
  EXPECT_FALSE(fs::is_symlink(dir_ / "file.gz"));
  EXPECT_EQ(ReadFile(dir_ / "file.gz"), "new");
  EXPECT_EQ(fs::status(dir_ / "file.gz").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  fs::create_symlink(dir_ / "elsewhere", dir_ / "target");
  TemporaryFile temporary = env_.CreateTemporaryBeside(dir_ / "target");
  ASSERT_TRUE(temporary.file);
  EXPECT_EQ(fs::status(temporary.path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(temporary.file->Write("new", 3));
  ASSERT_TRUE(env_.Replace(std::move(temporary.file), temporary.path, dir_ / "target"));
  EXPECT_EQ(ReadFile(dir_ / "elsewhere"), "not the launcher's");
  // Replace puts a regular file at the link's name and leaves the file the link pointed to
  // untouched.
  EXPECT_FALSE(fs::is_symlink(dir_ / "target"));
  EXPECT_EQ(ReadFile(dir_ / "target"), "new");
}

// The permissions carried over are the replaced file's own, without set-user-ID, set-group-ID
// and sticky bits, and never those of a link's target.
TEST_F(SystemEnvTest, AReplacedFilePassesOnOnlyItsPlainPermissions) {
  WriteFile(dir_ / "set-user-id", "old");
  // Mode 07755: set-user-ID, set-group-ID and sticky bits over 0755, of which only 0755 may carry
  // over.
  ASSERT_EQ(chmod((dir_ / "set-user-id").c_str(), 04755 | 02000 | 01000), 0);
  WriteFile(dir_ / "elsewhere", "old");
  ASSERT_EQ(chmod((dir_ / "elsewhere").c_str(), 04777), 0);
  fs::create_symlink(dir_ / "elsewhere", dir_ / "link");
  // umask can only be read by setting it, so it is set to 022 and at once restored to the old
  // value.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"set-user-id", 0755}, {"link", 0666 & ~umask}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFile temporary = env_.CreateTemporaryBeside(dir_ / c.name);
    ASSERT_TRUE(temporary.file);
    ASSERT_TRUE(env_.Replace(std::move(temporary.file), temporary.path, dir_ / c.name));
    struct stat status {};
    // lstat looks at the name itself, so a link still standing there would not be mistaken for its
    // target.
    ASSERT_EQ(lstat((dir_ / c.name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
  }
  struct stat status {};
  ASSERT_EQ(stat((dir_ / "elsewhere").c_str(), &status), 0);
  // The link's target still has 04777, so Replace never changed a mode through the link.
  EXPECT_EQ(status.st_mode & 07777, 04777u);
}

// A process is held, not merely numbered: once it has ended and been reaped, the handle opened
// before reaches nothing, whatever process takes its number next.
TEST_F(SystemEnvTest, AnOpenedProcessIsHeldByHandle) {
  // The child waits in pause until a signal ends it; _exit keeps it from running the rest of the
  // test.
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const ProcessEntry entry{static_cast<std::uint32_t>(child), "child"};
  const auto process = env_.OpenProcess(entry, ProcessAccess::QueryAndTerminate);
  ASSERT_TRUE(process);
  EXPECT_TRUE(process->ImagePath());
  // A second handle, opened while the child still lives, is kept to be tried only after the child
  // has been reaped.
  const auto ended = env_.OpenProcess(entry, ProcessAccess::QueryAndTerminate);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(process->Terminate());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Terminate ended the process with SIGKILL, as the status from waitpid shows.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(ended->ImagePath());
  EXPECT_FALSE(ended->Terminate());
  // After reaping, the same entry can no longer be opened, even just for querying.
  EXPECT_FALSE(env_.OpenProcess(entry, ProcessAccess::Query));
}

// The flushes report what the system did: a flushed file keeps its contents, a folder or file
// system that cannot be opened is a failure, not a silent success.
TEST_F(SystemEnvTest, FlushesSucceedOnWhatExistsAndFailOnWhatDoesNot) {
  const auto file = env_.CreateForWriting(dir_ / "data.bin");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write("durable", 7));
  // Flush on an open file succeeds; after Close the same call fails instead of reporting nothing
  // done as done.
  EXPECT_TRUE(file->Flush());
  EXPECT_TRUE(file->Close());
  EXPECT_FALSE(file->Flush()) << "a closed file";
  EXPECT_EQ(ReadFile(dir_ / "data.bin"), "durable");

  EXPECT_TRUE(env_.FlushFolder(dir_.path()));
  EXPECT_TRUE(env_.FlushFileSystem(dir_.path()));
  // A missing path fails both flushes, and FlushFolder also fails on a regular file.
  EXPECT_FALSE(env_.FlushFolder(dir_ / "missing"));
  EXPECT_FALSE(env_.FlushFileSystem(dir_ / "missing"));
  EXPECT_FALSE(env_.FlushFolder(dir_ / "data.bin")) << "a file is no folder";

  AtomicFileWriter writer(env_, dir_ / "record.ini");
  // 18 bytes: eight for the section line and ten for the version line.
  ASSERT_TRUE(writer.Write("[Patch]\nVersion=7\n", 18));
  EXPECT_TRUE(writer.CommitDurably());
  EXPECT_EQ(ReadFile(dir_ / "record.ini"), "[Patch]\nVersion=7\n");
}

TEST_F(SystemEnvTest, FreeSpaceIsWhatAnOrdinaryUserMayStillWrite) {
  struct statvfs status {};
  // statvfs gives the reference figure: f_bavail blocks, those an unprivileged user may use, times
  // f_frsize bytes each.
  ASSERT_EQ(statvfs(dir_.path().c_str(), &status), 0);
  // FreeSpace must come within 64 MiB (64 × 2^20 bytes) of that figure.
  const auto free = env_.FreeSpace(dir_.path());
  ASSERT_TRUE(free);
  // Other programs write meanwhile: the same within a margin, and never the blocks kept for root.
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(status.f_bavail) * static_cast<double>(status.f_frsize),
              64.0 * (1 << 20));
  EXPECT_FALSE(env_.FreeSpace(dir_ / "missing"));
}

TEST_F(SystemEnvTest, FoldersShareAVolumeOnlyOnTheSameFileSystem) {
  std::filesystem::create_directories(dir_ / "game/data");
  const auto volume = env_.VolumeOf(dir_.path());
  ASSERT_TRUE(volume);
  EXPECT_EQ(env_.VolumeOf(dir_ / "game/data"), volume);
  EXPECT_NE(env_.VolumeOf("/proc"), volume) << "a file system of its own";
  std::filesystem::create_directory_symlink("/proc", dir_ / "game/elsewhere");
  // VolumeOf follows a folder link, so the link inside the test folder reports the volume of
  // /proc.
  EXPECT_EQ(env_.VolumeOf(dir_ / "game/elsewhere"), env_.VolumeOf("/proc")) << "through the link";
  EXPECT_FALSE(env_.VolumeOf(dir_ / "missing"));
}

TEST_F(SystemEnvTest, AFileLockIsExclusiveUntilItsHolderLetsGo) {
  const auto path = dir_ / "Launcher.lock";
  auto first = env_.TryLock(path);
  ASSERT_TRUE(first.lock) << first.failure;
  const auto second = env_.TryLock(path);
  // The second attempt comes from the same process yet is refused as held elsewhere, so the lock
  // belongs to the first handle rather than to the process.
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.heldElsewhere) << second.failure;
  first.lock.reset();
  EXPECT_TRUE(env_.TryLock(path).lock);

  std::filesystem::create_directory(dir_ / "folder");
  const auto folder = env_.TryLock(dir_ / "folder");
  // A folder gives neither a lock nor a report of a holder, only a failure message.
  EXPECT_FALSE(folder.lock || folder.heldElsewhere) << "a folder is no lock file";
  EXPECT_FALSE(folder.failure.empty());
}

TEST_F(SystemEnvTest, AnUncommittedWriterLeavesNothingBehind) {
  WriteFile(dir_ / "target", "old");
  {
    AtomicFileWriter writer(env_, dir_ / "target");
    ASSERT_TRUE(writer.Write("new", 3));
  }
  EXPECT_EQ(ReadFile(dir_ / "target"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(SystemEnvTest, RenameNeverReplacesAndRemoveTakesOnlyFiles) {
  WriteFile(dir_ / "a", "a");
  WriteFile(dir_ / "b", "b");
  // The destination exists, so the rename is refused and both files keep their text.
  EXPECT_FALSE(env_.RenameNoReplace(dir_ / "a", dir_ / "b"));
  EXPECT_EQ(ReadFile(dir_ / "a"), "a");
  EXPECT_EQ(ReadFile(dir_ / "b"), "b");
  EXPECT_TRUE(env_.RenameNoReplace(dir_ / "a", dir_ / "c"));
  EXPECT_EQ(ReadFile(dir_ / "c"), "a");
  EXPECT_FALSE(fs::exists(dir_ / "a"));

  EXPECT_TRUE(env_.Remove(dir_ / "c"));
  EXPECT_FALSE(fs::exists(dir_ / "c"));
  EXPECT_TRUE(env_.Remove(dir_ / "c")) << "nothing left, as asked";
  fs::create_directory(dir_ / "folder");
  // A folder is not removed, even an empty one.
  EXPECT_FALSE(env_.Remove(dir_ / "folder"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(SystemEnvTest, CreateFolderMakesAFolderOrFindsOneAndRefusesAFile) {
  EXPECT_TRUE(env_.CreateFolder(dir_ / "made"));
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  EXPECT_TRUE(env_.CreateFolder(dir_ / "made")) << "there already";
  WriteFile(dir_ / "file", "x");
  EXPECT_FALSE(env_.CreateFolder(dir_ / "file"));
  // Only the last folder is made; a missing parent makes the call fail instead of being created.
  EXPECT_FALSE(env_.CreateFolder(dir_ / "missing/inner"));
  fs::create_directory_symlink(dir_ / "made", dir_ / "link");
  EXPECT_TRUE(env_.CreateFolder(dir_ / "link")) << "Linux follows links";
}

// The file check reads the two halves of a large file on two threads through one handle.
TEST_F(SystemEnvTest, ReadsAtOffsetsFromTwoThreadsAtOnce) {
  std::string data(1 << 20, '\0');
  // Bytes follow i * 7 plus i / 4093, so the two halves differ and a read from the wrong offset
  // fails the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4093);
  WriteFile(dir_ / "file", data);
  const auto file = env_.OpenForReading(dir_ / "file");
  ASSERT_TRUE(file);
  // Reads one 512 KiB half from begin in chunks of up to 4096 bytes; on failure or end of file it
  // stops, leaving zeros that then fail the comparison.
  auto readHalf = [&](std::int64_t begin) {
    std::string half(data.size() / 2, '\0');
    for (std::size_t at = 0; at < half.size();) {
      const auto count = file->ReadAt(begin + static_cast<std::int64_t>(at), half.data() + at,
                                      std::min<std::size_t>(4096, half.size() - at));
      if (!count || *count == 0) break;
      at += *count;
    }
    return half;
  };
  for (int round = 0; round < 20; ++round) {
    // std::launch::async runs the second half on its own thread while this thread reads the first,
    // both through the one handle.
    auto second = std::async(std::launch::async, readHalf, static_cast<std::int64_t>(data.size() / 2));
    const std::string first = readHalf(0);
    ASSERT_EQ(first + second.get(), data);
  }
}

}  // namespace
}  // namespace vexmor::platform
