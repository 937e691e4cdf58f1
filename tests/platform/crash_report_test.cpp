#include "platform/system/crash_report.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexmor::platform {
namespace {

namespace fs = std::filesystem;

// The sanitizers' UB check would stop the null write before it faults.
[[gnu::no_sanitize_undefined]] void WriteThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

void Abort() { std::abort(); }

// Sent rather than caused by an instruction: nothing repeats it once the handler returns.
void SendBusError() { raise(SIGBUS); }

// Deep enough never to return; not a tail call, so every level takes stack.
[[gnu::noinline]] std::uint64_t Recurse(std::uint64_t depth) {
  volatile char frame[1024] = {};
  if (depth == 0) return 0;
  return Recurse(depth - 1) + frame[depth % sizeof frame];
}

void OverflowTheStack() {
  volatile std::uint64_t depth = UINT64_MAX;
  Recurse(depth);
}

// The current UTC time as the log writes it, by the C library's own formatting.
std::string Now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::vector<std::string> LinesOf(const fs::path& file) {
  std::istringstream text(ReadFile(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// A fresh folder for the log, removed at the end (the children that crash in it never return).
class CrashReportTest : public ::testing::Test {
 protected:
  CrashReportTest() {
    std::string name = (fs::temp_directory_path() / "vexmor-crash-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = name;
    log_ = dir_ / "Launcher.log";
  }
  ~CrashReportTest() override { fs::remove_all(dir_); }

  // Runs `cause` in a child process that reports its crashes to the log; the child must still die
  // of `signal`.
  void CrashChild(void (*cause)(), int signal) {
    EXPECT_EXIT(ReportAndCrash(cause), ::testing::KilledBySignal(signal), "");
  }

  void ReportAndCrash(void (*cause)()) {
    // No core file for each case, whatever the machine's settings.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ReportCrashes(log_, dir_);
    cause();
  }

  fs::path dir_;
  fs::path log_;
};

struct Crash {
  const char* name;
  void (*cause)();
  int signal;
  const char* report;
};

class CrashCase : public CrashReportTest, public ::testing::WithParamInterface<Crash> {};

TEST_P(CrashCase, CreatesTheLogWithOneTimedLineAndTheProcessStillDiesOfItsSignal) {
  const Crash& crash = GetParam();
  const std::string before = Now();
  CrashChild(crash.cause, crash.signal);
  const std::string after = Now();

  const std::vector<std::string> lines = LinesOf(log_);
  ASSERT_EQ(lines.size(), 1u) << ReadFile(log_);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[0], parts, std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) crash: (.*))")))
      << lines[0];
  // The same format sorts as the time does.
  EXPECT_LE(before, parts[1].str());
  EXPECT_GE(after, parts[1].str());
  EXPECT_EQ(parts[2].str(), crash.report);
}

INSTANTIATE_TEST_SUITE_P(CrashReport, CrashCase,
                         ::testing::Values(Crash{"NullWrite", WriteThroughNull, SIGSEGV, "signal 11 (SIGSEGV)"},
                                           Crash{"Abort", Abort, SIGABRT, "signal 6 (SIGABRT)"},
                                           Crash{"SentSignal", SendBusError, SIGBUS, "signal 7 (SIGBUS)"},
                                           Crash{"StackOverflow", OverflowTheStack, SIGSEGV, "signal 11 (SIGSEGV)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashReportTest, LinesAlreadyInTheLogAreKept) {
  const std::string earlier = "2026-12-13T15:20:01Z update started\n2026-12-13T15:20:09Z update finished\n";
  WriteFile(log_, earlier);
  CrashChild(WriteThroughNull, SIGSEGV);

  const std::string log = ReadFile(log_);
  ASSERT_EQ(log.substr(0, earlier.size()), earlier);
  const std::vector<std::string> lines = LinesOf(log_);
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_TRUE(lines[2].ends_with(" crash: signal 11 (SIGSEGV)")) << lines[2];
}

TEST_F(CrashReportTest, LogThatIsASymbolicLinkIsNotFollowed) {
  const fs::path other = dir_ / "other.txt";
  WriteFile(other, "not the log\n");
  fs::create_symlink(other, log_);
  CrashChild(WriteThroughNull, SIGSEGV);

  EXPECT_EQ(ReadFile(other), "not the log\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(log_)));
}

}  // namespace
}  // namespace vexmor::platform
