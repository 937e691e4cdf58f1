// crash_probe LOG DUMP_FOLDER [--loader-locked]: reports its crashes to LOG and DUMP_FOLDER, then
// crashes by writing through a null pointer. With --loader-locked another thread holds the
// loader's lock for good first, as one stopped while loading a library would: loading dbghelp for
// the dump then waits for ever.
#include <windows.h>

#include <filesystem>
#include <string_view>

#include "platform/system/crash_report.h"

namespace {

using LockLoaderFunction = LONG(NTAPI*)(ULONG flags, ULONG* state, ULONG_PTR* cookie);

DWORD WINAPI HoldLoaderLock(void* locked) {
  const auto lock = reinterpret_cast<LockLoaderFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrLockLoaderLock")));
  ULONG_PTR cookie = 0;
  if (!lock || lock(0, nullptr, &cookie) < 0) ExitProcess(3);
  SetEvent(locked);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return 2;
  vexmor::platform::ReportCrashes(std::filesystem::path(argv[1]), std::filesystem::path(argv[2]));
  if (argc == 4) {
    if (std::string_view(argv[3]) != "--loader-locked") return 2;
    const HANDLE locked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!locked || !CreateThread(nullptr, 0, HoldLoaderLock, locked, 0, nullptr)) return 3;
    WaitForSingleObject(locked, INFINITE);
  }
  // Read from a volatile: the compiler can neither see that it is null nor drop the write.
  volatile int* volatile target = nullptr;
  *target = 1;
  return 0;
}
