// crash_probe LOG DUMP_FOLDER: reports its crashes to LOG and DUMP_FOLDER, then crashes by writing
// through a null pointer.
#include <filesystem>

#include "platform/system/crash_report.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  vexmor::platform::ReportCrashes(std::filesystem::path(argv[1]), std::filesystem::path(argv[2]));
  // Read from a volatile: the compiler can neither see that it is null nor drop the write.
  volatile int* volatile target = nullptr;
  *target = 1;
  return 0;
}
