#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexmor::test {

// The stand-in program of these tests (stand_in.cpp), copied to `image`.
void CopyStandIn(const std::filesystem::path& image);

// A program started with arguments, ended and awaited at the end of the test if it still runs.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& image, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Ended within a few seconds.
  bool Ends();
  // Still running now.
  bool Running();

 private:
  HANDLE process_ = nullptr;
};

// Runs a program with its output and errors in `output`, and waits for it: its exit code.
std::optional<DWORD> RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& output);

// Whether this program runs under Wine rather than Windows.
bool RunsUnderWine();

// Makes `link` a link to the folder `target`: a symbolic link of Windows where this process may
// make one; under Wine, whose CreateSymbolicLinkW makes nothing, one of the Unix side, which Wine
// shows as a reparse point. False when neither can be made.
bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace vexmor::test
