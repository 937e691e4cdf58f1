#include <windows.h>

#include <filesystem>
#include <fstream>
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

TEST(CrashReport, CrashedProgramEndsWithItsExceptionAndLeavesAMinidumpThatTheLogNames) {
  const fs::path dir = fs::temp_directory_path() / ("vexmor-crash-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir / "dumps");
  const fs::path log = dir / "Launcher.log";
  const std::string earlier = "2026-12-13T15:20:01Z update started\n";
  std::ofstream(log, std::ios::binary) << earlier;

  const auto status = RunAndWait(VEXMOR_CRASH_PROBE_EXE, {log.string(), (dir / "dumps").string()}, dir / "output.txt");
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << std::hex << *status;

  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(dir / "dumps")) dumps.push_back(entry.path());
  ASSERT_EQ(dumps.size(), 1u);
  const std::string dump = ReadFile(dumps[0]);
  EXPECT_EQ(dump.substr(0, 4), "MDMP");
  // The headers alone take a few hundred bytes; the threads, their stacks and the modules far more.
  EXPECT_GT(dump.size(), 4096u);

  const std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(lines.size(), 2u) << ReadFile(log);
  EXPECT_EQ(lines[0] + "\n", earlier);
  const std::regex crashLine(
      R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z crash: exception 0xC0000005 at 0x[0-9A-F]{)" +
      std::to_string(2 * sizeof(void*)) + R"(}, minidump (.+))");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[1], parts, crashLine)) << lines[1];
  EXPECT_EQ(parts[7].str(), dumps[0].filename().string());
  // The dump is named by the same moment as the line.
  EXPECT_EQ(parts[7].str(), "Vexmor-crash-" + parts[1].str() + parts[2].str() + parts[3].str() + "-" + parts[4].str() +
                                parts[5].str() + parts[6].str() + ".dmp");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vexmor::test
