// vexmor-devserver: the demo build's three update addresses on this machine, with faults on demand.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "tools/devserver/devserver_config.h"
#include "tools/server/https_server.h"

namespace {

using vexmor::devserver::DevServerConfig;

// Guards stdout between the main thread and the servers' log callbacks.
std::mutex outputMutex;

void PrintLine(const std::string& line) {
  std::lock_guard lock(outputMutex);
  // Each line goes out in one fputs under the lock, so lines never interleave. The flush lets a
  // reader on a pipe see each line, such as "ready", at once.
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// After the servers stopped, so that every piece is counted.
void PrintMeter(const vexmor::SendMeter& meter) {
  // Index 0 is the first second from the first piece, so counts {4096, 8192} print "meter 0 4096"
  // and "meter 1 8192".
  const auto seconds = meter.PerSecond();
  for (std::size_t second = 0; second < seconds.size(); ++second) {
    PrintLine("meter " + std::to_string(second) + " " + std::to_string(seconds[second]));
  }
  char span[32];
  // The span is printed in seconds with three decimals, so 1.5 s gives "1.500".
  std::snprintf(span, sizeof(span), "%.3f", std::chrono::duration<double>(meter.Span()).count());
  PrintLine("meter total " + std::to_string(meter.Total()) + " in " + span + " s");
}

int Serve(const DevServerConfig& config) {
  // Every thread, the servers' included, leaves SIGINT and SIGTERM to the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals are blocked before any server exists, because new threads inherit the mask of the
  // thread that creates them. Otherwise the default action could end the process on a server
  // thread, skipping the stop line and the meter.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::vector<std::unique_ptr<vexmor::HttpsServer>> servers;
  for (const auto& address : config.addresses) {
    if (address.unreachable) {
      PrintLine("unreachable: nothing listens on 127.0.0.1:" + std::to_string(address.port));
      continue;
    }
    std::error_code error;
    // The error_code overload makes a missing folder give false instead of throwing. Returning
    // then destroys any servers already started.
    if (!std::filesystem::is_directory(address.tree, error)) {
      std::fprintf(stderr, "vexmor-devserver: the tree %s is not a folder\n", address.tree.c_str());
      return 1;
    }
    vexmor::HttpsServerOptions options;
    options.certFile = config.certFile;
    options.keyFile = config.keyFile;
    options.root = address.tree;
    options.pathPrefix = address.pathPrefix;
    options.port = address.port;
    options.sendBufferBytes = config.sendBufferBytes;
    options.log = [](const vexmor::RequestLog& entry) {
      PrintLine("127.0.0.1:" + std::to_string(entry.port) + " " + entry.method + " " + entry.path + " " +
                std::to_string(entry.status) + " " + std::to_string(entry.bytes));
    };
    auto server = std::make_unique<vexmor::HttpsServer>(std::move(options));
    // Faults are set before "ready" is printed, so no request sees the server without them.
    for (const auto& [pattern, fault] : address.faults) server->SetFault(pattern, fault);
    PrintLine("serving " + server->BaseUrl() + " from " + std::filesystem::absolute(address.tree).string());
    servers.push_back(std::move(server));
  }
  // Printed only after every listening address has its server.
  PrintLine("ready");

  int signal = 0;
  // Blocks until SIGINT or SIGTERM is pending; the blocked mask keeps either from acting before
  // then.
  sigwait(&stopSignals, &signal);
  PrintLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  // Destroying the servers stops them before the meter is read.
  servers.clear();
  if (config.meter) PrintMeter(*config.meter);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name; an argc of 0 gives an empty list.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The defaults come first so that command-line options override them.
  DevServerConfig config = vexmor::devserver::DemoDefaults(VEXMOR_DEMO_TLS_DIR);
  if (const auto problem = vexmor::devserver::ParseArguments(args, config); !problem.empty()) {
    std::fprintf(stderr, "vexmor-devserver: %s\n(see vexmor-devserver --help)\n", problem.c_str());
    return 2;
  }
  if (config.help) {
    std::fputs(vexmor::devserver::kUsage, stdout);
    return 0;
  }
  // Any std::exception from Serve becomes exit status 1, the usage text's "cannot serve".
  try {
    return Serve(config);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vexmor-devserver: %s\n", error.what());
    return 1;
  }
}
