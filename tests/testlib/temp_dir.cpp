/*
 * Gives each test a freshly created folder under the system temporary directory and deletes it,
 * with its contents, on destruction; WriteFile and ReadFile move whole files as raw bytes.
 */
#include "tests/testlib/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace vexmor::test {

TempDir::TempDir() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Each thread has its own generator, seeded once from random_device, so drawing names needs no
  // lock.
  thread_local std::mt19937 random{std::random_device{}()};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "vexmor-test-";
    // Eight characters from 36 give about 2.8 trillion names; a clash costs only another try, and
    // after 100 failed tries the constructor throws.
    for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
    // Creating the folder is the claim on its name: false when another one has it.
    if (std::filesystem::create_directory(base / name)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Every filesystem error lands here and is dropped, so the destructor cannot throw.
  std::error_code ignored;
  // Tests make files read-only; give write permission back so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  // Missing parent folders are made first; trunc replaces any earlier content.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vexmor::test
