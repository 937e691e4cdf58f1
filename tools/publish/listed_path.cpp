#include "tools/publish/listed_path.h"

#include "support/patchinfo/listed_path.h"

namespace vexmor::publish {
namespace {

// Why one character cannot stand in a published path although the launcher would accept it in a
// listed one; empty when it can.
std::string CharacterProblem(char c) {
  switch (c) {
    case '\t':
      return "contains a TAB, which separates the fields of the checksum list";
    case '\n':
      return "contains a line feed, which ends the records of the checksum list";
    case '\r':
      return "contains a carriage return, which the checksum list cannot carry";
    default:
      return {};
  }
}

}  // namespace

std::string ListedPathProblem(std::string_view path) {
  for (char c : path) {
    if (std::string problem = CharacterProblem(c); !problem.empty()) return problem;
  }
  return vexmor::ListedPathProblem(path);
}

}  // namespace vexmor::publish
