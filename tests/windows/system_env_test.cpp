// The Windows Env on real files: what the check learns, which writes are refused, the atomic
// replace, renames that never replace, and the confinement to the launcher folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/system/atomic_file.h"
#include "platform/system/env.h"
#include "platform/system/module_path.h"
#include "platform/system/shell.h"
#include "platform/system/single_instance.h"
#include "platform/system/windows/user_start.h"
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

TEST_F(SystemEnvTest, NewFilesAreTheOwnersAloneUntilPutInPlaceWithTheFoldersAccess) {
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
      EXPECT_EQ(AccessListOf(made).entries, 1) << made;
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
