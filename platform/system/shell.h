#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexmor::platform {

// Hands an address to the desktop's opener (/usr/bin/xdg-open, never looked up in PATH; on
// Windows the shell's default action, never with the launcher's elevation), detached. True when
// the opener started.
bool OpenLink(const std::string& url);

// Starts a program detached from this process, in its own session, inheriting the current folder.
// The checksum list carries no file modes, so a program that lacks its execute permission gets it
// first. True when the program itself was started (its image could be executed).
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Starts a program for the user (the game) like StartProgram, but never with more rights than the
// user's desktop has: on Windows, while the launcher runs elevated, the program gets the desktop
// shell's unelevated token (without a shell, this process's token stripped of its elevation), and
// it is not started when neither can be had. Linux programs never get more than their user's
// rights, so there it is StartProgram.
bool StartUserProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Runs a program like StartProgram, but as part of this process's group, so that an interrupt at
// the terminal reaches it too, and waits for it to end. Its exit status (128 + the signal's number
// when a signal ended it, as shells report it); empty when it could not be started.
std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace vexmor::platform
