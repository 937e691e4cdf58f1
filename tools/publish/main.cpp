/*
 * Entry point of vexmor-publish. It passes the words after the command name to one of five command
 * runners and returns that runner's exit status. Without arguments it prints usage to stderr and
 * exits 2; with a help request it prints usage to stdout and exits 0. An exception from a command
 * is printed with the command name and gives 1, and an unknown command gives usage and 2.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "tools/publish/commands.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  vexmor-publish keygen --private KEY.pem --public KEY.pub.pem [--bits 2048]\n"
    "  vexmor-publish build --root DIR --out TREE --game-version N --key KEY.pem\n"
    "                       [--launcher FILE --launcher-version N] [--news FILE]\n"
    "                       [--website URL] [--forum URL]\n"
    "                       [--announce-version N --announce-link URL]\n"
    "                       [--expires-in-days N] [--old-public OLD.pub.pem ...]\n"
    "                       [--no-deltas | [--max-delta-size BYTES] [--delta-history N]]\n"
    "                       [--allow-version-jump] [--legacy-layout]\n"
    "  vexmor-publish renew --out TREE --key KEY.pem [--expires-in-days N]\n"
    "  vexmor-publish verify --tree TREE --public KEY.pub.pem [--public KEY2.pub.pem]\n"
    "                        [--previous OLD-TREE]\n"
    "  vexmor-publish audit --url BASE [--url BASE ...] --public KEY.pub.pem [--public KEY2.pub.pem]\n"
    "                       [--ca CA.pem] [--quick] [--json]\n"
    "exit status: 0 success; 1 failure (a refused build writes nothing, verify or audit found problems);\n"
    "2 wrong arguments\n";

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is the program name and is skipped; with argc 0 the range is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // "--help" is accepted anywhere, even after other words, while "-h" is accepted only as the
  // first word.
  if (std::find(args.begin(), args.end(), "--help") != args.end() || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // rest leaves out the command name, so each runner sees only its own options.
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  try {
    if (args[0] == "keygen") return vexmor::publish::RunKeygen(rest);
    if (args[0] == "build") return vexmor::publish::RunBuild(rest);
    if (args[0] == "renew") return vexmor::publish::RunRenew(rest);
    if (args[0] == "verify") return vexmor::publish::RunVerify(rest);
    if (args[0] == "audit") return vexmor::publish::RunAudit(rest);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vexmor-publish %s: %s\n", args[0].c_str(), error.what());
    return 1;
  }
  // Reached only when no known command matched, so the wrong-arguments status 2 applies.
  std::fprintf(stderr, "vexmor-publish: unknown command '%s'\n%s", args[0].c_str(), kUsage);
  return 2;
}
