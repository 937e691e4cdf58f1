#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/windows/windows_test_support.h"

namespace vexmor::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> LinesOf(const fs::path& file) {
  std::istringstream text(ReadFile(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The probe's folder, with its log holding one earlier line and a folder for its dumps.
class CrashReport : public ::testing::Test {
 public:
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "dumps");
    std::ofstream(log, std::ios::binary) << earlier;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::optional<DWORD> RunProbe(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{log.string(), (dir / "dumps").string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunAndWait(VEXMOR_CRASH_PROBE_EXE, arguments, dir / "output.txt");
  }
  std::vector<fs::path> Dumps() const {
    std::vector<fs::path> dumps;
    for (const auto& entry : fs::directory_iterator(dir / "dumps")) dumps.push_back(entry.path());
    return dumps;
  }

  const fs::path dir = fs::temp_directory_path() / ("vexmor-crash-" + std::to_string(GetCurrentProcessId()));
  const fs::path log = dir / "Launcher.log";
  const std::string earlier = "2026-12-13T15:20:01Z update started\n";
  // The line's start, up to what the dump adds: its time is group 1 to 6.
  const std::string crashLine = R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z crash: exception 0xC0000005 at 0x[0-9A-F]{)" +
                                std::to_string(2 * sizeof(void*)) + "}";
};

TEST_F(CrashReport, CrashedProgramEndsWithItsExceptionAndLeavesAMinidumpThatTheLogNames) {
  const auto status = RunProbe();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << std::hex << *status;

  const std::vector<fs::path> dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  const std::string dump = ReadFile(dumps[0]);
  EXPECT_EQ(dump.substr(0, 4), "MDMP");
  // The headers alone take a few hundred bytes; the threads, their stacks and the modules far more.
  EXPECT_GT(dump.size(), 4096u);

  const std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(lines.size(), 2u) << ReadFile(log);
  EXPECT_EQ(lines[0] + "\n", earlier);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[1], parts, std::regex(crashLine + ", minidump (.+)"))) << lines[1];
  EXPECT_EQ(parts[7].str(), dumps[0].filename().string());
  // The dump is named by the same moment as the line.
  EXPECT_EQ(parts[7].str(), "Vexmor-crash-" + parts[1].str() + parts[2].str() + parts[3].str() + "-" + parts[4].str() +
                                parts[5].str() + parts[6].str() + ".dmp");
}

// The dump waits for ever for the loader, whose lock another thread holds: the process still ends,
// with the crash's status, and the log says why there is no dump.
TEST_F(CrashReport, ACrashedProgramWhoseDumpCannotBeWrittenEndsAfterTheBoundAndTheLogSaysSo) {
  const auto start = std::chrono::steady_clock::now();
  const auto status = RunProbe({"--loader-locked"});
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << std::hex << *status;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(90));

  const std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(lines.size(), 2u) << ReadFile(log);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(crashLine + R"(, no minidump \(not written within 30 s\))")))
      << lines[1];
}

// A hard link planted at the log's name: the file it shares its content with is not written.
TEST_F(CrashReport, ALogWithASecondNameIsLeftAlone) {
  const fs::path elsewhere = dir / "elsewhere.txt";
  std::ofstream(elsewhere, std::ios::binary) << "administrators' file\n";
  fs::remove(log);
  ASSERT_TRUE(CreateHardLinkW(log.c_str(), elsewhere.c_str(), nullptr));

  const auto status = RunProbe();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << std::hex << *status;
  EXPECT_EQ(ReadFile(elsewhere), "administrators' file\n");
}

}  // namespace
}  // namespace vexmor::test
