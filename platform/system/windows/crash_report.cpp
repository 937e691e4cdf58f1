#include "platform/system/crash_report.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <dbghelp.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/crash_line.h"
#include "platform/system/windows/access_lists.h"
#include "platform/system/windows/crash_dump_names.h"
#include "platform/system/windows/native_files.h"
#include "platform/system/windows/unique_handle.h"

namespace vexmor::platform {
namespace {

// MiniDumpWriteDump, looked up in dbghelp.dll only when a crash needs it: the launcher does not
// import the library.
using WriteDumpFunction = BOOL(WINAPI*)(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                                        PMINIDUMP_EXCEPTION_INFORMATION exception,
                                        PMINIDUMP_USER_STREAM_INFORMATION userStreams,
                                        PMINIDUMP_CALLBACK_INFORMATION callback);

// Seconds between 1601-01-01, where the system counts from, and 1970-01-01.
constexpr std::int64_t kSecondsBefore1970 = 11'644'473'600;

// How long the minidump may take. Written in the crashed process, it can wait for ever on a lock
// that a thread stopped by the crash holds (the loader's, when dbghelp is loaded): an elevated
// launcher must end all the same, so a watchdog thread ends the process once this has passed. A
// dump takes well under a second on Windows, and up to 10 s under Wine on a busy machine, whose
// dbghelp reads the libraries of the Unix side as well.
constexpr DWORD kDumpBoundMs = 30'000;

// What the filter uses, made once and never destroyed, so that a crash while the program's
// statics are destroyed is reported as well.
struct Prepared {
  std::wstring logPath;
  // The dump folder with a separator at its end.
  std::wstring dumpFolder;
  // The dump's full path, with room for its name reserved: the filter does not allocate.
  std::wstring dumpPath;
  // For the log and the dump when the crash makes them: files of the launcher's own.
  SECURITY_ATTRIBUTES* ownFile = nullptr;
  // Set when a crash is being reported. `reported` is set once by the watchdog as it starts to
  // run, then by the filter once the report is written; each wait takes it.
  HANDLE crashed = nullptr;
  HANDLE reported = nullptr;
  // ERROR_SUCCESS once the watchdog runs; without it no dump is attempted.
  DWORD watchdogError = ERROR_SUCCESS;
  // The crash's line up to what the dump adds to it, and its exception code.
  CrashLine line;
  DWORD exceptionCode = 0;
  // Whoever takes it first, the filter or the watchdog, ends the line and writes it.
  LONG lineTaken = 0;
};

Prepared* prepared = nullptr;

UtcTime Now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;  // of 100 ns
  return UtcTimeOf(static_cast<std::int64_t>(ticks / 10'000'000) - kSecondsBefore1970);
}

// Vexmor-crash-YYYYMMDD-HHMMSS.dmp
CrashLine DumpName(const UtcTime& time) {
  CrashLine name;
  name.Text(kDumpNamePrefix)
      .Decimal(time.year, 4)
      .Decimal(time.month, 2)
      .Decimal(time.day, 2)
      .Text("-")
      .Decimal(time.hour, 2)
      .Decimal(time.minute, 2)
      .Decimal(time.second, 2)
      .Text(".dmp");
  return name;
}

// Writes a minidump of this process to prepared->dumpPath: ERROR_SUCCESS, or the system's error.
DWORD WriteDump(EXCEPTION_POINTERS* exception) {
  // From the system folder only: the launcher runs elevated in a folder its users may write to.
  const HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dbghelp) return GetLastError();
  const auto writeDump =
      reinterpret_cast<WriteDumpFunction>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (!writeDump) return GetLastError();
  // Always a new file: never one that is there already, nor a link put at the name.
  UniqueHandle file(CreateFileW(prepared->dumpPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, prepared->ownFile,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return GetLastError();
  MINIDUMP_EXCEPTION_INFORMATION where{};
  where.ThreadId = GetCurrentThreadId();
  where.ExceptionPointers = exception;
  where.ClientPointers = FALSE;
  const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo);
  if (writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), type, &where, nullptr, nullptr)) {
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  RemoveByHandle(file.Get());  // no half-written dump left behind
  return error;
}

void AppendToLog(std::string_view line) {
  UniqueHandle log(CreateFileW(prepared->logPath.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, prepared->ownFile, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // A link at the log's name is opened as itself, and left alone; so are a device name and a file
  // with a second name (a hard link to a file elsewhere, which the line would be added to).
  if (!log || GetFileType(log.Get()) != FILE_TYPE_DISK || IsReparsePoint(log.Get()) || !HasOneName(log.Get())) return;
  DWORD written = 0;
  WriteFile(log.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

DWORD WINAPI Watchdog(void*) {
  SetEvent(prepared->reported);  // running: ReportCrashes waits for this
  WaitForSingleObject(prepared->crashed, INFINITE);
  if (WaitForSingleObject(prepared->reported, kDumpBoundMs) == WAIT_OBJECT_0) return 0;
  if (InterlockedExchange(&prepared->lineTaken, 1) == 0) {
    CrashLine& line = prepared->line;
    AppendToLog(line.Text(", no minidump (not written within ").Decimal(kDumpBoundMs / 1000).Text(" s)\n").View());
  } else {
    WaitForSingleObject(prepared->reported, kDumpBoundMs);  // the filter is writing its line
  }
  TerminateProcess(GetCurrentProcess(), prepared->exceptionCode);
  return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  const UtcTime time = Now();
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  prepared->exceptionCode = record.ExceptionCode;
  prepared->line.Time(time)
      .Text(" crash: exception 0x")
      .Hex(record.ExceptionCode, 8)
      .Text(" at 0x")
      .Hex(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress), 2 * sizeof(void*));
  SetEvent(prepared->crashed);

  const CrashLine name = DumpName(time);
  prepared->dumpPath = prepared->dumpFolder;
  for (const char c : name.View()) prepared->dumpPath.push_back(static_cast<wchar_t>(c));
  const DWORD dumpError = prepared->watchdogError == ERROR_SUCCESS ? WriteDump(exception) : prepared->watchdogError;

  if (InterlockedExchange(&prepared->lineTaken, 1) == 0) {
    CrashLine& line = prepared->line;
    if (dumpError == ERROR_SUCCESS) {
      line.Text(", minidump ").Text(name.View());
    } else {
      line.Text(", no minidump (error ").Decimal(dumpError).Text(")");
    }
    AppendToLog(line.Text("\n").View());
  }
  SetEvent(prepared->reported);
  // The process ends with the exception's code as its exit status, and without the system's dialog.
  return EXCEPTION_EXECUTE_HANDLER;
}

// Starts the watchdog and returns once it runs: a thread that has not yet started could not run
// while a crashed one holds the loader's lock. ERROR_SUCCESS or the system's error.
DWORD StartWatchdog() {
  prepared->crashed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  prepared->reported = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!prepared->crashed || !prepared->reported) return GetLastError();
  const UniqueHandle thread(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
  if (!thread) return GetLastError();
  WaitForSingleObject(prepared->reported, INFINITE);
  return ERROR_SUCCESS;
}

}  // namespace

void ReportCrashes(const std::filesystem::path& logPath, const std::filesystem::path& dumpFolder) {
  static std::once_flag once;
  std::call_once(once, [&] {
    auto* ready = new Prepared;
    ready->logPath = logPath.native();
    ready->dumpFolder = (dumpFolder / L"").native();
    ready->dumpPath.reserve(ready->dumpFolder.size() + DumpName(Now()).View().size());
    ready->ownFile = OwnFileAttributes();
    prepared = ready;
    prepared->watchdogError = StartWatchdog();
    SetUnhandledExceptionFilter(OnUnhandledException);
  });
}

}  // namespace vexmor::platform
