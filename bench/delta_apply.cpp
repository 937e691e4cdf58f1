// Applies one patch as the launcher does (the reference and the new file mapped), for
// bench/compare.sh: copies OLD to a scratch target and lets it reach the disk, then times the apply
// alone and samples the process's anonymous memory (RssAnon) every millisecond while it runs.
// usage: bench_delta_apply OLD PATCH NEW-SIZE NEW-CRC NEW-SHA256 SCRATCH-FOLDER
// Prints "apply_seconds S", "apply_mb_per_second R" and "peak_anon_kib K".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/system/env.h"
#include "support/delta/delta_apply.h"

namespace {

long AnonKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: bench_delta_apply OLD PATCH NEW-SIZE NEW-CRC NEW-SHA256 SCRATCH-FOLDER\n");
    return 2;
  }
  const std::filesystem::path old = argv[1];
  std::ifstream patchFile(argv[2], std::ios::binary);
  const std::string patch((std::istreambuf_iterator<char>(patchFile)), std::istreambuf_iterator<char>());
  const vexmor::DeltaResult expected{std::stoll(argv[3]), argv[4]};
  const std::filesystem::path target = std::filesystem::path(argv[6]) / "delta-apply-target";
  std::filesystem::copy_file(old, target, std::filesystem::copy_options::overwrite_existing);
  vexmor::DeltaEntry delta;
  delta.fromSize = static_cast<std::int64_t>(std::filesystem::file_size(target));
  delta.toSha256 = argv[5];
  // The copy on the disk first: an installed old file is not being written back while it is patched.
  ::sync();

  std::atomic<bool> done{false};
  std::atomic<long> peak{AnonKiB()};
  std::thread sampler([&] {
    while (!done.load()) {
      const long now = AnonKiB();
      if (now > peak.load()) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const bool applied = vexmor::ApplyDelta(vexmor::platform::Env::Default(), patch, target, delta, expected);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  sampler.join();
  std::filesystem::remove(target);
  if (!applied) {
    std::fprintf(stderr, "bench_delta_apply: the patch did not apply\n");
    return 1;
  }
  std::printf("apply_seconds %.3f\napply_mb_per_second %.0f\npeak_anon_kib %ld\n", seconds,
              static_cast<double>(expected.size) / 1e6 / seconds, peak.load());
  return 0;
}
