// What the launcher's programs carry for Windows, read the way the system and the publisher read
// it: the version resource, the application manifest, and the version mark among the bytes.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "patcher/patcher.h"
#include "platform/system/windows/wide_text.h"
#include "support/release/launcher_version_mark.h"

namespace vexmor {
namespace {

// One built program to inspect: its path from the build, and the FileDescription and
// OriginalFilename its version resource must carry.
struct Program {
  const char* path;
  const char* description;
  const char* fileName;
};

// The windowed program and the console one, which differ only in description and file name.
const Program kPrograms[] = {
    {VEXMOR_LAUNCHER_EXE, "Vexmor Launcher", "Vexmor.exe"},
    {VEXMOR_CONSOLE_EXE, "Vexmor Launcher (console)", "Vexmor.com"},
};

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the version-resource test once for each entry of kPrograms.
class VersionResource : public testing::TestWithParam<Program> {};

TEST_P(VersionResource, NamesTheProductItsCompanyAndTheLauncherVersion) {
  const std::wstring path = platform::Utf8ToWide(GetParam().path);
  DWORD handle = 0;
  // A size of 0 means the file has no version resource at all; the handle output is not used
  // afterwards.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << GetParam().path << " has no version resource";
  std::vector<std::byte> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The query "\\" returns the fixed binary block. The version occupies its high word, so launcher
  // version 154 must read as 154 << 16 = 0x009A0000, with every lower field 0.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD(kLauncherVersion) << 16);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD(kLauncherVersion) << 16);

  const auto text = [&](const wchar_t* key) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return std::string("<none>");
    return platform::WideToUtf8(value);
  };
  EXPECT_EQ(text(L"ProductName"), "Vexmor Launcher");
  EXPECT_EQ(text(L"FileDescription"), GetParam().description);
  EXPECT_EQ(text(L"CompanyName"), VEXMOR_COMPANY_NAME);
  EXPECT_EQ(text(L"FileVersion"), std::to_string(kLauncherVersion));
  EXPECT_EQ(text(L"ProductVersion"), std::to_string(kLauncherVersion));
  EXPECT_EQ(text(L"OriginalFilename"), GetParam().fileName);
}

// Test names may hold only letters, digits and underscores, so the one dot is swapped out:
// "Vexmor.com" becomes "Vexmor_com". Both file names contain a dot, so find never misses here.
INSTANTIATE_TEST_SUITE_P(LauncherPrograms, VersionResource, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string name = info.param.fileName;
                           name[name.find('.')] = '_';
                           return name;
                         });

TEST(LauncherManifest, DeclaresElevationSupportedSystemsDpiAwarenessAndLongPaths) {
  const std::wstring path = platform::Utf8ToWide(VEXMOR_LAUNCHER_EXE);
  // The program is mapped only as data, so its resources can be read without running or linking
  // it.
  const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // Type 24 is the manifest resource type, and ID 1 is the manifest the system applies when it
  // starts an executable.
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no application manifest";
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  // Copied into a string before FreeLibrary, because the pointer refers to the mapped module.
  const std::string manifest(data, SizeofResource(module, found));
  FreeLibrary(module);

  // The manifest is searched as plain text: each fragment must appear somewhere, whatever
  // surrounds it.
  for (const char* expected : {
           R"(level="requireAdministrator")",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
           ">true/pm</dpiAware>",
           ">PerMonitorV2, PerMonitor</dpiAwareness>",
           ">true</longPathAware>",
       }) {
    EXPECT_NE(manifest.find(expected), std::string::npos) << "the manifest lacks " << expected;
  }
}

// The publisher reads the number from the file's bytes; the version resource (UTF-16 text and
// binary fields) must not hide or imitate the mark.
TEST(LauncherVersionMark, IsFoundInTheProgramWithItsVersionResource) {
  // The mark must be found by scanning the whole file, and it must yield exactly kLauncherVersion.
  EXPECT_EQ(FindLauncherVersionMark(ReadBytes(VEXMOR_LAUNCHER_EXE)), kLauncherVersion);
}

}  // namespace
}  // namespace vexmor
