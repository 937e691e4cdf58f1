// The Windows Env on real files: what the check learns, which writes are refused, the atomic
// replace, renames that never replace, and the confinement to the launcher folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/system/atomic_file.h"
#include "platform/system/env.h"
#include "platform/system/module_path.h"
#include "platform/system/shell.h"
#include "platform/system/single_instance.h"
#include "platform/system/windows/user_start.h"
#include "support/paths/paths.h"
#include "tests/testlib/fault_env.h"
#include "tests/testlib/temp_dir.h"
#include "tests/windows/windows_test_support.h"

namespace vexmor::test {
namespace {

namespace fs = std::filesystem;
using platform::Env;
using platform::FileKind;

void SetAttribute(const fs::path& path, DWORD attribute) {
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | attribute));
}

// Another program holding a file open without sharing it, as a running game does.
class LockedFile {
 public:
  explicit LockedFile(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~LockedFile() { CloseHandle(handle_); }
  bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class SystemEnvTest : public ::testing::Test {
 public:
  Env& env_ = Env::Default();
  TempDir dir_;
};

TEST_F(SystemEnvTest, CheckTellsKindSizeAndWhetherAFileMayBeReplaced) {
  WriteFile(dir_ / "plain", "12345");
  WriteFile(dir_ / "read-only", "abc");
  SetAttribute(dir_ / "read-only", FILE_ATTRIBUTE_READONLY);
  WriteFile(dir_ / "hidden", "hidden");
  SetAttribute(dir_ / "hidden", FILE_ATTRIBUTE_HIDDEN);
  fs::create_directory(dir_ / "folder");
  WriteFile(dir_ / "locked", "locked");
  LockedFile lock(dir_ / "locked");
  ASSERT_TRUE(lock.Holds());

  struct Case {
    const char* name;
    FileKind kind;
    std::int64_t size;
    bool replaceable;
  } cases[] = {
      {"plain", FileKind::Regular, 5, true},
      {"read-only", FileKind::Regular, 3, false},
      {"hidden", FileKind::Regular, 6, true},
      {"folder", FileKind::NotRegular, 0, false},
      {"locked", FileKind::CannotOpen, 0, false},
      {"missing", FileKind::Missing, 0, false},
      {"missing-folder/file", FileKind::Missing, 0, false},
      {"NUL", FileKind::NotRegular, 0, false},  // a device name opens the device, in any folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = env_.OpenForChecking(dir_ / c.name);
    EXPECT_EQ(checked.kind, c.kind);
    EXPECT_EQ(checked.size, c.size);
    EXPECT_EQ(checked.replaceable, c.replaceable);
    EXPECT_EQ(checked.file != nullptr, c.kind == FileKind::Regular);
  }
}

TEST_F(SystemEnvTest, ReadsAtOffsetsFromSeveralThreadsAndToTheEnd) {
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteFile(dir_ / "file", data);
  const auto file = env_.OpenForReading(dir_ / "file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 300000);
  std::string halves[2] = {std::string(150000, '\0'), std::string(150000, '\0')};
  std::thread second([&] { EXPECT_EQ(file->ReadAt(150000, halves[1].data(), 150000), 150000u); });
  EXPECT_EQ(file->ReadAt(0, halves[0].data(), 150000), 150000u);
  second.join();
  EXPECT_EQ(halves[0] + halves[1], data);
  char tail[10];
  EXPECT_EQ(file->ReadAt(299995, tail, sizeof tail), 5u);
  EXPECT_EQ(file->ReadAt(300000, tail, sizeof tail), 0u);
  EXPECT_EQ(file->ReadAt(400000, tail, sizeof tail), 0u);
}

TEST_F(SystemEnvTest, CreateForWritingEmptiesAFileButRefusesFoldersAndReadOnlyFiles) {
  WriteFile(dir_ / "existing", "old contents");
  SetAttribute(dir_ / "existing", FILE_ATTRIBUTE_HIDDEN);
  {
    const auto file = env_.CreateForWriting(dir_ / "existing");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("new", 3));
    char back[3];
    EXPECT_EQ(file->ReadAt(0, back, 3), 3u);
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->Close());
  }
  EXPECT_EQ(ReadFile(dir_ / "existing"), "new");

  WriteFile(dir_ / "read-only", "keep");
  SetAttribute(dir_ / "read-only", FILE_ATTRIBUTE_READONLY);
  fs::create_directory(dir_ / "folder");
  EXPECT_FALSE(env_.CreateForWriting(dir_ / "read-only"));
  EXPECT_FALSE(env_.CreateForWriting(dir_ / "folder"));
  EXPECT_FALSE(env_.CreateForWriting(dir_ / "missing-folder/file"));
  EXPECT_EQ(ReadFile(dir_ / "read-only"), "keep");
}

// Whether the file's access list is its own, shut off from the folder's, and how many entries it has.
struct AccessList {
  bool isProtected = false;
  int entries = -1;
};

AccessList AccessListOf(const fs::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = path.wstring();
  if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const AccessList list{(control & SE_DACL_PROTECTED) != 0, acl ? static_cast<int>(acl->AceCount) : 0};
  LocalFree(descriptor);
  return list;
}

// Whether files here keep the access list they are made with. Wine makes up a list from the Unix
// permissions instead, so there only the replace itself can be checked.
bool KeepsAccessLists(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  CloseHandle(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr));
  LocalFree(descriptor);
  const bool kept = AccessListOf(probe).isProtected;
  DeleteFileW(probe.c_str());
  return kept;
}

// Elevated, new files are for Administrators and SYSTEM alone (the player's unelevated programs
// share the player's account); otherwise for the owner alone.
TEST_F(SystemEnvTest, NewFilesAreShutOffUntilPutInPlaceWithTheFoldersAccess) {
  const bool checkLists = KeepsAccessLists(dir_.path());
  WriteFile(dir_ / "VexmorGame.exe", "old");
  const AccessList folders = AccessListOf(dir_ / "VexmorGame.exe");

  const auto download = env_.CreateForWriting(dir_ / "VexmorGame.exe.gz");
  ASSERT_TRUE(download);
  platform::TemporaryFile temporary = env_.CreateTemporaryBeside(dir_ / "VexmorGame.exe");
  ASSERT_TRUE(temporary.file);
  if (checkLists) {
    for (const fs::path& made : {dir_ / "VexmorGame.exe.gz", temporary.path}) {
      EXPECT_TRUE(AccessListOf(made).isProtected) << made;
      EXPECT_EQ(AccessListOf(made).entries, platform::IsElevated() ? 2 : 1) << made;
    }
  }
  ASSERT_TRUE(temporary.file->Write("new", 3));
  ASSERT_TRUE(env_.Replace(std::move(temporary.file), temporary.path, dir_ / "VexmorGame.exe"));
  EXPECT_EQ(ReadFile(dir_ / "VexmorGame.exe"), "new");
  if (!checkLists) GTEST_SKIP() << "this system does not keep the access list a file is made with";
  const AccessList placed = AccessListOf(dir_ / "VexmorGame.exe");
  EXPECT_FALSE(placed.isProtected);
  EXPECT_EQ(placed.entries, folders.entries);
}

TEST_F(SystemEnvTest, AtomicWriteReplacesTheTargetAndKeepsItsAttributes) {
  WriteFile(dir_ / "Launcher.ini", "[Patch]\nVersion=1\n");
  SetAttribute(dir_ / "Launcher.ini", FILE_ATTRIBUTE_HIDDEN);
  {
    platform::AtomicFileWriter writer(env_, dir_ / "Launcher.ini");
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Write("[Patch]\nVersion=2\n", 18));
    ASSERT_TRUE(writer.Commit());
  }
  EXPECT_EQ(ReadFile(dir_ / "Launcher.ini"), "[Patch]\nVersion=2\n");
  EXPECT_TRUE(GetFileAttributesW((dir_ / "Launcher.ini").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(SystemEnvTest, AtomicWriteLeavesATargetAloneThatCannotBeReplaced) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> arrange;
  } cases[] = {
      {"read-only", [](const fs::path& target) { SetAttribute(target, FILE_ATTRIBUTE_READONLY); }},
      // Open without FILE_SHARE_DELETE: nothing may take its name while it is open.
      {"in use", [](const fs::path&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = dir_ / c.name;
    WriteFile(target, "old");
    c.arrange(target);
    {
      LockedFile lock(target);
      ASSERT_TRUE(lock.Holds());
      platform::AtomicFileWriter writer(env_, target);
      if (writer.IsOpen()) {
        ASSERT_TRUE(writer.Write("new", 3));
        EXPECT_FALSE(writer.Commit());
      }
    }
    EXPECT_EQ(ReadFile(target), "old");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);  // no temporary left
}

// Whether another program has `path` open without letting it be renamed or removed.
bool IsHeldFromRemoval(const fs::path& path) {
  const HANDLE probe = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  return probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

// A scanner opening the file just before it is replaced, renamed or removed, and letting go about
// a second later: each operation waits for it and then goes through.
TEST_F(SystemEnvTest, AFileHeldByAnotherProgramForASecondIsReplacedRenamedAndRemovedOnceReleased) {
  CopyStandIn(dir_ / "scanner.exe");
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> operate;
    std::function<void(const fs::path&)> expect;
  } cases[] = {
      {"replace",
       [&](const fs::path& held) {
         platform::AtomicFileWriter writer(env_, held);
         return writer.IsOpen() && writer.Write("new", 3) && writer.Commit();
       },
       [](const fs::path& held) { EXPECT_EQ(ReadFile(held), "new"); }},
      {"rename", [&](const fs::path& held) { return env_.RenameNoReplace(held, dir_ / "renamed"); },
       [&](const fs::path& held) {
         EXPECT_FALSE(fs::exists(held));
         EXPECT_EQ(ReadFile(dir_ / "renamed"), "old");
       }},
      {"remove", [&](const fs::path& held) { return env_.Remove(held); },
       [](const fs::path& held) { EXPECT_FALSE(fs::exists(held)); }},
      {"create over it", [&](const fs::path& held) { return env_.CreateForWriting(held) != nullptr; },
       [](const fs::path& held) { EXPECT_EQ(ReadFile(held), ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path held = dir_ / (std::string(c.name) + ".pak");
    WriteFile(held, "old");
    const std::string startedBefore = ReadFile(dir_ / "started.txt");
    RunningProgram scanner(dir_ / "scanner.exe", {"--hold", held.string(), "1000"});
    // Looked at only once it holds the file: a look taken meanwhile could keep it from opening it.
    for (int i = 0; i < 1000 && ReadFile(dir_ / "started.txt") == startedBefore; ++i) Sleep(10);
    ASSERT_TRUE(IsHeldFromRemoval(held));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.operate(held));
    const auto waited = std::chrono::steady_clock::now() - start;
    c.expect(held);
    EXPECT_LT(waited, std::chrono::seconds(5)) << "waited for the bound instead of the release";
    EXPECT_TRUE(scanner.Ends());
  }
}

TEST_F(SystemEnvTest, RenameNeverReplacesAndMovesARunningProgram) {
  WriteFile(dir_ / "a", "a");
  WriteFile(dir_ / "b", "b");
  EXPECT_FALSE(env_.RenameNoReplace(dir_ / "a", dir_ / "b"));
  EXPECT_EQ(ReadFile(dir_ / "b"), "b");
  EXPECT_TRUE(env_.RenameNoReplace(dir_ / "a", dir_ / "c"));
  EXPECT_EQ(ReadFile(dir_ / "c"), "a");
  EXPECT_FALSE(fs::exists(dir_ / "a"));

  // The self-update moves the running launcher aside and puts the new one in its place.
  CopyStandIn(dir_ / "Vexmor.exe");
  RunningProgram running(dir_ / "Vexmor.exe", {"--wait"});
  EXPECT_TRUE(env_.RenameNoReplace(dir_ / "Vexmor.exe", dir_ / "old_launcher.bak"));
  EXPECT_TRUE(env_.RenameNoReplace(dir_ / "c", dir_ / "Vexmor.exe"));
  EXPECT_EQ(ReadFile(dir_ / "Vexmor.exe"), "a");
}

TEST_F(SystemEnvTest, CreateFolderMakesAFolderOrFindsOneAndRefusesAFile) {
  EXPECT_TRUE(env_.CreateFolder(dir_ / "made"));
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  EXPECT_TRUE(env_.CreateFolder(dir_ / "made")) << "there already";
  WriteFile(dir_ / "file", "x");
  EXPECT_FALSE(env_.CreateFolder(dir_ / "file"));
  EXPECT_FALSE(env_.CreateFolder(dir_ / "missing/inner"));
  EXPECT_TRUE(env_.CreateFolder(dir_.path().root_path())) << "a drive's root is found, not made";
}

// The launcher's log: opened, or made, and written at its end, also by a second opener.
TEST_F(SystemEnvTest, AnOwnFileOpenedToAddToItGrowsAtItsEndAndIsNeverAFolder) {
  const auto log = dir_ / "Launcher.log";
  WriteFile(log, "first\n");
  auto first = env_.OpenOwnFileForAppending(log);
  auto second = env_.OpenOwnFileForAppending(log);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Write("second\n", 7));
  EXPECT_TRUE(second->Write("third\n", 6));
  first.reset();
  second.reset();
  EXPECT_EQ(ReadFile(log), "first\nsecond\nthird\n");

  EXPECT_TRUE(env_.OpenOwnFileForAppending(dir_ / "made.log")) << "made when missing";
  EXPECT_TRUE(fs::is_regular_file(dir_ / "made.log"));
  fs::create_directory(dir_ / "folder.log");
  EXPECT_FALSE(env_.OpenOwnFileForAppending(dir_ / "folder.log"));
  WriteFile(dir_ / "read-only.log", "x");
  SetAttribute(dir_ / "read-only.log", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(env_.OpenOwnFileForAppending(dir_ / "read-only.log"));
}

TEST_F(SystemEnvTest, RemoveSucceedsWhenNothingIsLeft) {
  WriteFile(dir_ / "file", "x");
  EXPECT_TRUE(env_.Remove(dir_ / "file"));
  EXPECT_FALSE(fs::exists(dir_ / "file"));
  EXPECT_TRUE(env_.Remove(dir_ / "file"));
  EXPECT_TRUE(env_.Remove(dir_ / "missing-folder/file"));
  fs::create_directory(dir_ / "folder");
  EXPECT_FALSE(env_.Remove(dir_ / "folder"));
}

TEST_F(SystemEnvTest, FreeSpaceIsTheRoomThisUserHasOnTheFoldersVolume) {
  ULARGE_INTEGER available{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(dir_.path().c_str(), &available, nullptr, nullptr));
  const auto free = env_.FreeSpace(dir_.path());
  ASSERT_TRUE(free);
  // Other programs write meanwhile: the same within a margin.
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(available.QuadPart), 64.0 * (1 << 20));
  EXPECT_TRUE(env_.FreeSpace(dir_.path() / "")) << "a folder ending in a separator";
  EXPECT_FALSE(env_.FreeSpace(dir_ / "missing"));
}

TEST_F(SystemEnvTest, FoldersOfOneVolumeShareItsNumber) {
  std::filesystem::create_directories(dir_ / "game/data");
  const auto volume = env_.VolumeOf(dir_.path());
  ASSERT_TRUE(volume);
  EXPECT_EQ(env_.VolumeOf(dir_ / "game/data"), volume);
  EXPECT_FALSE(env_.VolumeOf(dir_ / "missing"));
}

TEST_F(SystemEnvTest, AFileLockIsExclusiveUntilItsHolderLetsGo) {
  const auto path = dir_ / "Launcher.lock";
  auto first = env_.TryLock(path);
  ASSERT_TRUE(first.lock) << first.failure;
  const auto second = env_.TryLock(path);
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.heldElsewhere) << second.failure;
  first.lock.reset();
  EXPECT_TRUE(env_.TryLock(path).lock);

  std::filesystem::create_directory(dir_ / "folder");
  const auto folder = env_.TryLock(dir_ / "folder");
  EXPECT_FALSE(folder.lock || folder.heldElsewhere) << "a folder is no lock file";
  EXPECT_FALSE(folder.failure.empty());
}

// A folder link inside the launcher folder, as an ordinary user could make where the launcher
// runs elevated: writes below it would land outside.
class ConfinedEnvTest : public ::testing::Test {
 public:
  void SetUp() override {
    WriteFile(outside / "data/world.pak", "outside");
    WriteFile(root / "Vexmor/VexmorGame.exe", "game");
    if (!MakeFolderLink(root / "Vexmor/data", outside / "data")) GTEST_SKIP() << "no folder link can be made here";
  }

  TempDir dir;
  fs::path root = dir / "launcher";
  fs::path outside = dir / "elsewhere";
  std::unique_ptr<Env> env = Env::ConfinedTo(root);
};

TEST_F(ConfinedEnvTest, RefusesEveryWriteThroughALinkAndReadsThroughIt) {
  const auto linked = root / "Vexmor/data/world.pak";
  EXPECT_EQ(env->OpenForChecking(linked).kind, FileKind::Regular);  // reading stays possible
  EXPECT_FALSE(env->CreateForWriting(linked));
  EXPECT_FALSE(env->CreateForWriting(root / "Vexmor/data/new.pak"));
  EXPECT_FALSE(env->CreateTemporaryBeside(linked).file);
  EXPECT_FALSE(env->Remove(linked));
  WriteFile(root / "Vexmor/moved.pak", "moved");
  EXPECT_FALSE(env->RenameNoReplace(root / "Vexmor/moved.pak", root / "Vexmor/data/moved.pak"));
  EXPECT_FALSE(env->CreateFolder(root / "Vexmor/data/new"));
  EXPECT_FALSE(CreateParentDirectories(*env, root / "Vexmor/data/new/file.pak"));
  EXPECT_FALSE(env->OpenOwnFileForAppending(root / "Vexmor/data/Launcher.log"));
  EXPECT_FALSE(env->OpenOwnFileForAppending(root / "Vexmor/data/world.pak"));

  EXPECT_EQ(ReadFile(outside / "data/world.pak"), "outside");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside / "data"), fs::directory_iterator()), 1);

  // Everything else below the root is written as usual, and the system's own Env follows links.
  EXPECT_TRUE(env->CreateForWriting(root / "Vexmor/VexmorGame.exe"));
  EXPECT_TRUE(env->RenameNoReplace(root / "Vexmor/moved.pak", root / "Vexmor/moved-again.pak"));
  EXPECT_TRUE(Env::Default().CreateForWriting(root / "Vexmor/data/new.pak"));
}

TEST_F(ConfinedEnvTest, RefusesPathsOutsideTheRoot) {
  EXPECT_FALSE(env->CreateForWriting(outside / "data/other.pak"));
  EXPECT_FALSE(env->CreateForWriting(root / "../elsewhere/data/other.pak"));
  EXPECT_FALSE(env->CreateForWriting(root));
  EXPECT_TRUE(env->CreateForWriting(root / "LAUNCHER.ini"));
  const auto upper = fs::path(root.native().substr(0, 3) + [&] {
    std::wstring rest = root.native().substr(3);
    CharUpperW(rest.data());
    return rest;
  }());
  EXPECT_TRUE(env->CreateForWriting(upper / "Launcher.ini"));  // letter case of the root aside
}

// Another program swapping a folder for a link between the engine's look at a file and its use:
// every operation below the swapped folder fails, and nothing outside the root is written, moved
// or removed.
TEST_F(ConfinedEnvTest, AFolderSwappedForALinkJustBeforeEachOperationStopsIt) {
  struct Case {
    const char* name;
    FaultOp op;
    // Given the folder that is swapped for a link, and the file in it.
    std::function<bool(FaultEnv&, const fs::path&, const fs::path&)> operate;
  } cases[] = {
      {"create", FaultOp::CreateForWriting,
       [](FaultEnv& env, const fs::path&, const fs::path& file) { return env.CreateForWriting(file) != nullptr; }},
      {"create a temporary", FaultOp::CreateTemporary,
       [](FaultEnv& env, const fs::path&, const fs::path& file) {
         return env.CreateTemporaryBeside(file).file != nullptr;
       }},
      {"replace", FaultOp::Replace,
       [](FaultEnv& env, const fs::path&, const fs::path& file) {
         platform::TemporaryFile temporary = env.CreateTemporaryBeside(file);
         return temporary.file && temporary.file->Write("new", 3) &&
                env.Replace(std::move(temporary.file), temporary.path, file);
       }},
      {"rename into it", FaultOp::RenameNoReplace,
       [&](FaultEnv& env, const fs::path& folder, const fs::path&) {
         return env.RenameNoReplace(root / "Vexmor/moved.pak", folder / "moved.pak");
       }},
      {"remove", FaultOp::Remove,
       [](FaultEnv& env, const fs::path&, const fs::path& file) { return env.Remove(file); }},
      {"make a folder", FaultOp::CreateFolder,
       [](FaultEnv& env, const fs::path& folder, const fs::path&) {
         return CreateParentDirectories(env, folder / "new/file.pak");
       }},
  };
  WriteFile(root / "Vexmor/moved.pak", "moved");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / "Vexmor" / ("swapped-" + std::to_string(++n));
    const fs::path file = folder / "world.pak";
    WriteFile(file, "inside");
    FaultEnv faults(*env);
    faults.BeforeNext(c.op, [&] {
      fs::rename(folder, folder.native() + L"-aside");
      ASSERT_TRUE(MakeFolderLink(folder, outside / "data"));
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.operate(faults, folder, file));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "a refusal is not retried";
    EXPECT_EQ(ReadFile(outside / "data/world.pak"), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside / "data"), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFile(root / "Vexmor/moved.pak"), "moved");
  }
}

// In a folder everybody may write, another user can rename the launcher's checked temporary away
// and plant a file of their own under its name just before the replace: what is put in place is
// still the file the launcher wrote, moved by its own handle.
TEST_F(ConfinedEnvTest, AFilePlantedUnderTheTemporarysNameIsNeverPutInPlace) {
  // Wine renames an open file by the name it was opened with, whatever stands there now.
  if (RunsUnderWine()) GTEST_SKIP() << "Wine does not rename a file by its handle";
  const auto target = root / "Vexmor/VexmorGame.exe";
  FaultEnv faults(*env);
  platform::TemporaryFile temporary = faults.CreateTemporaryBeside(target);
  ASSERT_TRUE(temporary.file);
  ASSERT_TRUE(temporary.file->Write("checked", 7));
  faults.BeforeNext(FaultOp::Replace, [&] {
    fs::rename(temporary.path, root / "Vexmor/renamed-away");
    WriteFile(temporary.path, "planted");
  });
  EXPECT_TRUE(faults.Replace(std::move(temporary.file), temporary.path, target));
  EXPECT_EQ(ReadFile(target), "checked");
  EXPECT_EQ(ReadFile(temporary.path), "planted");
}

// Files and folders deeper than the 260 characters of a classic path, made, replaced, renamed and
// removed below the root.
TEST_F(ConfinedEnvTest, PathsLongerThan260CharactersWork) {
  fs::path deep = root;
  for (int i = 0; deep.native().size() < 400; ++i) deep /= "folder-with-a-long-name-" + std::to_string(i);
  const auto file = deep / "world.pak";
  ASSERT_GT(file.native().size(), 260u);
  ASSERT_TRUE(CreateParentDirectories(*env, file));
  {
    const auto created = env->CreateForWriting(file);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->Write("first", 5));
  }
  platform::TemporaryFile temporary = env->CreateTemporaryBeside(file);
  ASSERT_TRUE(temporary.file);
  ASSERT_TRUE(temporary.file->Write("second", 6));
  ASSERT_TRUE(env->Replace(std::move(temporary.file), temporary.path, file));
  {
    const auto checked = env->OpenForChecking(file);
    EXPECT_EQ(checked.kind, FileKind::Regular);
    EXPECT_EQ(checked.size, 6);
  }  // closed: a file removed while open keeps its name until then
  EXPECT_TRUE(env->RenameNoReplace(file, deep / "renamed.pak"));
  EXPECT_TRUE(env->Remove(deep / "renamed.pak"));
  EXPECT_EQ(env->OpenForChecking(deep / "renamed.pak").kind, FileKind::Missing);
}

// Whether another program can open `path` with `access`, sharing everything, and rename or remove it.
bool OthersCanOpen(const fs::path& path, DWORD access) {
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// The self-update's hold on the new launcher: from its digest to its start nobody else may write,
// rename or remove it, and it is renamed into place through the hold.
TEST_F(SystemEnvTest, AHeldFileIsWrittenRenamedAndRemovedByNobodyElseAndRenamedThroughTheHold) {
  const auto root = dir_ / "launcher";
  WriteFile(root / "latest_launcher.is_downloaded", "checked launcher");
  WriteFile(root / "taken", "taken");
  const auto env = Env::ConfinedTo(root);
  auto held = env->OpenHeld(root / "latest_launcher.is_downloaded");
  ASSERT_TRUE(held);
  const auto path = root / "latest_launcher.is_downloaded";
  EXPECT_FALSE(OthersCanOpen(path, GENERIC_WRITE));
  EXPECT_FALSE(OthersCanOpen(path, DELETE));
  EXPECT_FALSE(MoveFileExW(path.c_str(), (root / "swapped").c_str(), 0));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_TRUE(OthersCanOpen(path, GENERIC_READ)) << "a scanner may still read it";
  EXPECT_FALSE(env->RenameHeld(*held, path, root / "taken")) << "never over a file";
  ASSERT_TRUE(env->RenameHeld(*held, path, root / "Vexmor.exe"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(OthersCanOpen(root / "Vexmor.exe", DELETE)) << "still held at its new name";
  std::string read(16, '\0');
  EXPECT_EQ(held->ReadAt(0, read.data(), read.size()), 16u);
  EXPECT_EQ(read, "checked launcher");
  held.reset();
  EXPECT_TRUE(OthersCanOpen(root / "Vexmor.exe", DELETE));
  EXPECT_EQ(ReadFile(root / "Vexmor.exe"), "checked launcher");
}

// A hard link planted at one of the launcher's names in a folder users may write: a rename or a
// change of access there would reach the file elsewhere, which an administrator may own. Every
// one is refused, and the file elsewhere keeps its content and its place.
TEST_F(SystemEnvTest, FilesWithASecondNameAreNeitherRenamedNorGivenAnotherAccessNorAddedTo) {
  const auto root = dir_ / "launcher";
  const auto elsewhere = dir_ / "administrators.txt";
  fs::create_directories(root);
  WriteFile(elsewhere, "administrators' file");
  const auto env = Env::ConfinedTo(root);
  const auto log = root / "Launcher.log";
  const auto download = root / "latest_launcher.is_downloaded";
  for (const fs::path& link : {log, download}) ASSERT_TRUE(CreateHardLinkW(link.c_str(), elsewhere.c_str(), nullptr));

  EXPECT_FALSE(env->RenameNoReplace(log, root / "Launcher.log.1")) << "the log's rotation";
  EXPECT_FALSE(env->OpenOwnFileForAppending(log));
  EXPECT_FALSE(env->OpenHeld(download));
  {
    auto held = Env::Default().OpenHeld(download);
    ASSERT_TRUE(held) << "an Env not confined holds it";
    EXPECT_FALSE(Env::Default().RenameHeld(*held, download, root / "Vexmor.exe")) << "but moves it nowhere";
  }
  // A second name given to the launcher's own temporary before it is put in place.
  platform::TemporaryFile temporary = env->CreateTemporaryBeside(root / "Launcher.ini");
  ASSERT_TRUE(temporary.file);
  ASSERT_TRUE(CreateHardLinkW((root / "second name").c_str(), temporary.path.c_str(), nullptr));
  EXPECT_FALSE(env->Replace(std::move(temporary.file), temporary.path, root / "Launcher.ini"));

  EXPECT_EQ(ReadFile(elsewhere), "administrators' file");
  EXPECT_TRUE(fs::exists(log));
  EXPECT_TRUE(fs::exists(download));
  for (const char* name : {"Launcher.log.1", "Vexmor.exe", "Launcher.ini"}) EXPECT_FALSE(fs::exists(root / name)) << name;
}

// The launcher's folder, held by its confined Env, cannot be renamed and replaced by another folder
// or a junction while the launcher starts programs and reads files there by their full paths.
TEST(ConfinedRoot, CannotBeRenamedOrRemovedWhileItsEnvLives) {
  TempDir dir;
  const auto root = dir / "launcher";
  fs::create_directories(root);
  auto env = Env::ConfinedTo(root);
  EXPECT_FALSE(MoveFileExW(root.c_str(), (dir / "aside").c_str(), 0));
  EXPECT_FALSE(RemoveDirectoryW(root.c_str()));
  EXPECT_TRUE(fs::is_directory(root));
  env.reset();
  EXPECT_TRUE(MoveFileExW(root.c_str(), (dir / "aside").c_str(), 0));
}

// Arguments that a careless quoting would split, join or strip, read back by the started program.
TEST(Programs, StartWithEveryArgumentAsGivenAndRunToTheirStatus) {
  TempDir dir;
  CopyStandIn(dir / "folder with blanks" / "stand in.exe");
  const std::vector<std::string> arguments = {"-multiwindow", "two words", "", "quote\"inside", "trailing\\",
                                              "back\\slash", "caf\xC3\xA9"};
  auto withExit = arguments;
  withExit.insert(withExit.end(), {"--exit", "7"});
  EXPECT_EQ(platform::RunProgram(dir / "folder with blanks" / "stand in.exe", withExit), 7);
  EXPECT_FALSE(platform::RunProgram(dir / "missing.exe", arguments));
  EXPECT_FALSE(platform::StartProgram(dir / "missing.exe", arguments));
  const auto log = dir / "folder with blanks" / "started.txt";
  std::string expected;
  for (const auto& argument : withExit) expected += (expected.empty() ? "" : " ") + argument;
  EXPECT_EQ(ReadFile(log), expected + "\n");
}

// The game's start: with the desktop shell's token while this process is elevated (as the launcher
// is), else as usual; either way with its arguments, in a process of its own.
TEST(Programs, AUserProgramStartsWithItsArguments) {
  TempDir dir;
  CopyStandIn(dir / "VexmorGame.exe");
  ASSERT_TRUE(platform::StartUserProgram(dir / "VexmorGame.exe", {"-INI=Veld_Lite.ini", "two words"}))
      << "elevated: " << platform::IsElevated() << ", desktop shell: " << platform::DesktopShellProgram();
  const auto log = dir / "started.txt";
  for (int i = 0; i < 100 && ReadFile(log).empty(); ++i) Sleep(100);
  EXPECT_EQ(ReadFile(log), "-INI=Veld_Lite.ini two words\n");
  EXPECT_FALSE(platform::StartUserProgram(dir / "missing.exe", {}));
}

TEST(ModulePath, IsThisTestProgram) {
  const auto path = platform::GetModulePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "windows_system_test.exe");
}

TEST(SingleInstance, TheFirstHoldsTheMutexAndALaterOneFindsNoWindowYet) {
  const std::string name = "VexmorTest{" + std::to_string(GetCurrentProcessId()) + "}";
  platform::SingleInstance first(name);
  EXPECT_EQ(first.Status(), platform::InstanceStatus::First);
  {
    platform::SingleInstance second(name);
    EXPECT_EQ(second.Status(), platform::InstanceStatus::OtherNotAnswering);
  }
}

TEST(SingleInstance, ALaterOneRestoresTheWindowOfTheClassNamedLikeTheMutex) {
  const std::string name = "VexmorTest{window-" + std::to_string(GetCurrentProcessId()) + "}";
  const std::wstring wide(name.begin(), name.end());
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = wide.c_str();
  ASSERT_TRUE(RegisterClassW(&windowClass));
  const HWND window = CreateWindowExW(0, wide.c_str(), L"launcher", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
  if (!window) GTEST_SKIP() << "no window system here";
  ShowWindow(window, SW_MINIMIZE);
  platform::SingleInstance first(name);
  platform::SingleInstance second(name);
  EXPECT_EQ(first.Status(), platform::InstanceStatus::First);
  EXPECT_EQ(second.Status(), platform::InstanceStatus::OtherRaised);
  EXPECT_FALSE(IsIconic(window));
  DestroyWindow(window);
}

}  // namespace
}  // namespace vexmor::test
