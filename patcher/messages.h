/*
 * Holds the fixed texts the engine shows, grouped as progress texts, outcome messages, questions
 * and per-file error texts, and declares the three formatters that build texts from run-time
 * values. Each constant is a wide string_view over a string literal, which lives for the whole
 * program, so any of them can be kept, compared or copied into a std::wstring without dangling.
 * The formatters combine these constants with counts, paths and versions.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/patchinfo/patch_entry.h"

namespace vexmor::messages {

// Progress texts.
inline constexpr std::wstring_view kInitializing = L"Initializing...";
// A view is copied into a std::wstring where a status text is stored, as Patcher::Report and
// Patcher::ResetStatus do with these constants.
inline constexpr std::wstring_view kReadingInstalledVersion = L"Determining installed version...";
inline constexpr std::wstring_view kCheckingForUpdates = L"Checking for updates...";
inline constexpr std::wstring_view kDownloadingPatchInfo = L"Downloading latest patch info...";
inline constexpr std::wstring_view kLauncherUpdateName = L"Launcher Update";
// FormatLauncherUpdateTitle appends the version straight after this prefix with no space: 123
// gives "Updating your launcher to v1.23".
inline constexpr std::wstring_view kLauncherUpdateTitlePrefix = L"Updating your launcher to v";

// Outcome messages.
inline constexpr std::wstring_view kServerUnreachable =
    L"Cannot connect to the update server.\nA reconnection has been started...";
inline constexpr std::wstring_view kNoServer = L"Unable to connect to update servers.";
inline constexpr std::wstring_view kServerDataFailed = L"Failed to get data from the server!";
inline constexpr std::wstring_view kLatestInstalled = L"Latest version already installed!";
inline constexpr std::wstring_view kGameRunning =
    L"The update of the game client has been stopped:\nThere are unclosed game processes!";
// These outcome texts share one first line and give the cause after an embedded line break, so the
// cause is shown on a line of its own.
inline constexpr std::wstring_view kPatchInfoFailed =
    L"The game was not updated and might not work properly:\nLoading patch info failed!";
inline constexpr std::wstring_view kPatchInfoSignatureFailed =
    L"The game was not updated and might not work properly:\nLoading patch info certificate failed!";
inline constexpr std::wstring_view kPatchInfoVerificationFailed =
    L"The game was not updated and might not work properly:\nPatch info certificate verification failed!";
inline constexpr std::wstring_view kPatchInfoCorrupted =
    L"The game was not updated and might not work properly:\nCorrupted patch info file!";
inline constexpr std::wstring_view kFilesNotChecked =
    L"The game was not updated and might not work properly:\nSome local files could not be checked!";
inline constexpr std::wstring_view kAllFilesCurrent = L"All files have been checked and are up to date!";
// The literal is split over two source lines; adjacent literals are joined into one text at
// compile time, so no line break appears where the source breaks.
inline constexpr std::wstring_view kNothingToUpdateSomeNotChecked =
    L"The game was not updated and might not work properly:\nNo local files to Update, but some could not be "
    L"checked!";
inline constexpr std::wstring_view kLocalIssues =
    L"The game was not updated and might not work properly:\nSome files had local issues. They might be in use "
    L"or you don't have access to them.";
inline constexpr std::wstring_view kDownloadIssues =
    L"The game was not updated and might not work properly:\nSome files had is_downloaded issues.";
inline constexpr std::wstring_view kAllFilesUpdated = L"All files have been successfully updated!";
// The cancel outcome uses the same two-line layout as the other failed outcomes above.
inline constexpr std::wstring_view kCancelled =
    L"The game was not updated and might not work properly:\nUpdate process has been cancelled.";

// Questions.
inline constexpr std::wstring_view kCloseGameQuestion =
    L"All running processes of the game must be closed to perform the update.\nYou want to do this now?\n";
// Both headings end with a line break and FormatFailureList puts another before each entry, so an
// empty line separates the heading from the first path.
inline constexpr std::wstring_view kFilesNotCheckedHeading = L"Following files could not be checked:\n";
inline constexpr std::wstring_view kFilesNotUpdatedHeading = L"Following files could not be updated:\n";

// Per-file error texts.
inline constexpr std::wstring_view kFailedToOpenForChecking = L"is failed to open for checking";
// These texts carry no file name of their own, and FormatFailureList prints an entry's error text
// after its path inside "(Error: ...)".
inline constexpr std::wstring_view kDownloadUnsuccessful = L"downloading unsuccessful";
inline constexpr std::wstring_view kFailedToOpenForVerification = L"is failed to open for verification";
inline constexpr std::wstring_view kVerificationFailed = L"verification is failed";
inline constexpr std::wstring_view kFailedToDecompress = L"is failed to decompress";

}  // namespace vexmor::messages

namespace vexmor {

// The heading, then the first three failed entries as "\n<path> (Error: <text>)", padded with
// line breaks to three lines, then "\n\n... and N more." when more entries failed.
std::wstring FormatFailureList(const std::vector<PatchEntry>& entries, std::wstring_view heading);

// "Not enough free disk space: N MB more are needed.", N the missing bytes in megabytes of
// 1,048,576 bytes, as the progress line counts them, rounded up.
std::wstring FormatNotEnoughDiskSpace(std::int64_t missingBytes);

// "Updating your launcher to v" and the version divided by 100 with two decimals.
std::wstring FormatLauncherUpdateTitle(std::int32_t launcherVersion);

}  // namespace vexmor
