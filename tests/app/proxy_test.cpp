// The launcher behind a proxy: the real program, headless, with its built-in demo configuration,
// through Debian's tinyproxy on the loopback, named by the environment, by --proxy and by
// "Launcher.ini", bypassed by no_proxy, and refusing the tunnel or asking for a login.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "patcher/version_records.h"
#include "tests/testlib/spawn_logged.h"
#include "tests/testlib/temp_dir.h"
#include "tests/testlib/update_servers.h"
#include "tools/server/https_server.h"

namespace vexmor::test {
namespace {

const std::filesystem::path kDemo = std::filesystem::path(VEXMOR_SOURCE_DIR) / "demo";

// A port of the loopback that nothing listens on now.
std::uint16_t UnusedPort() {
  // Port 0 in the zeroed address lets the kernel pick a free ephemeral port, which getsockname
  // reads back before the socket is closed and the port is handed to tinyproxy.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

// A successful connect means something listens on the port; the Tinyproxy constructor polls this
// to know the proxy is up.
bool Accepts(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

// tinyproxy in the foreground, logging every request it is sent.
class Tinyproxy {
 public:
  // `extraLines`: more of its configuration (which ports it tunnels to, a login it asks for).
  Tinyproxy(const std::filesystem::path& dir, const std::string& extraLines) : log_(dir / "tinyproxy.log") {
    // The proxy listens and allows clients only on the loopback, and LogLevel Info makes it log
    // each CONNECT, which Connects counts; the caller's lines come last.
    WriteFile(dir / "tinyproxy.conf", "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" +
                                          log_.string() + "\"\nLogLevel Info\nMaxClients 50\nAllow 127.0.0.1\n" +
                                          extraLines);
    // "-d" keeps tinyproxy in the foreground, so this pid is the proxy itself and the destructor's
    // SIGTERM and waitpid stop and reap it.
    pid_ = SpawnLogged({"/usr/bin/tinyproxy", "-d", "-c", (dir / "tinyproxy.conf").string()}, dir / "tinyproxy.out");
    // Waits at most 500 × 10 ms = 5 s; the constructor returns either way, so a proxy that never
    // starts shows up only in the test's expectations.
    for (int i = 0; i < 500 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Tinyproxy() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // How many tunnels it was asked for.
  int Connects() const {
    const std::string log = ReadFile(log_);
    int count = 0;
    // Each search restarts one character past the last match, so every ": CONNECT " is counted
    // once; the whole log is read each time, so the count covers everything since the proxy
    // started.
    for (std::size_t at = log.find(": CONNECT "); at != std::string::npos; at = log.find(": CONNECT ", at + 1)) ++count;
    return count;
  }

 private:
  std::filesystem::path log_;
  // Members are initialized in declaration order before the constructor body runs, so port_ is
  // chosen before the configuration names it.
  std::uint16_t port_ = UnusedPort();
  pid_t pid_ = -1;
};

// Sets an environment variable for the launchers a test starts, and takes it away again.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  const char* name_;
};

// These ports are the three HttpsServers of ProxyTest::SetUp; tinyproxy tunnels only to
// ConnectPort entries, so a configuration listing only 443 answers these CONNECTs with 403.
constexpr const char* kTunnelsToTheDemo = "ConnectPort 18441\nConnectPort 18442\nConnectPort 18443\n";

class ProxyTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The published game is version 7, signed with the demo key, so a finished update reads back
    // installedVersion 7.
    WriteFile(root / "Vexmor/VexmorGame.exe", "#!/bin/sh\n");
    WriteFile(root / "Vexmor/data/world.pak", std::string(100000, 'w'));
    std::filesystem::create_directories(install);
    std::filesystem::copy_file(VEXMOR_LAUNCHER_EXE, install / "vexmor-launcher");
    PublishOptions options{.gameVersion = 7};
    options.keyPath = kDemo / "keys/demo-signing-1.pem";
    PublishTree(root, dir / "tree", options);
    for (int i = 0; i < 3; ++i) {
      HttpsServerOptions server;
      server.certFile = kDemo / "tls/demo-server.pem";
      server.keyFile = kDemo / "tls/demo-server.key";
      server.root = dir / "tree";
      // The second server serves the tree under "/vexmor-bucket", the other two at the root; they
      // listen on 18441, 18442 and 18443.
      server.pathPrefix = i == 1 ? "/vexmor-bucket" : "";
      server.port = static_cast<std::uint16_t>(18441 + i);
      servers[i] = std::make_unique<HttpsServer>(server);
    }
  }

  // Runs the installed launcher headless; its exit status, or -1 when it had to be killed.
  int RunLauncher(std::vector<std::string> arguments) {
    // The program and "--headless --yes" go in front of the test's own arguments.
    arguments.insert(arguments.begin(), {(install / "vexmor-launcher").string(), "--headless", "--yes"});
    const pid_t pid = SpawnLogged(arguments, dir / "output.txt");
    if (pid < 0) return -1;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Polls every 10 ms for up to two minutes; on timeout the launcher is killed and reaped so no
    // child outlives the test, and a death by signal also yields -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const { return ReadFile(install / "Launcher.log"); }
  int InstalledVersion() const { return ReadVersionRecords(platform::Env::Default(), install).installedVersion; }

  TempDir dir;
  std::filesystem::path root = dir / "game";
  std::filesystem::path install = dir / "install";
  std::array<std::unique_ptr<HttpsServer>, 3> servers;
};

TEST_F(ProxyTest, AProxyNamedByTheEnvironmentByTheCommandLineOrByLauncherIniCarriesTheWholeUpdate) {
  const Tinyproxy proxy(dir.path(), kTunnelsToTheDemo);
  struct Case {
    const char* name;
    const char* environment;           // the variable naming the proxy, or null
    bool commandLine;                  // --proxy
    bool launcherIni;                  // Proxy= in [Network]
    std::string logged;                // how the log names it
  } cases[] = {
      {"https_proxy", "https_proxy", false, false, "network: through the proxy " + proxy.Url() + " named in the environment"},
      {"--proxy", nullptr, true, false, "network: through the proxy " + proxy.Url() + " named by --proxy"},
      {"Proxy= in Launcher.ini", nullptr, false, true,
       "network: through the proxy " + proxy.Url() + " named by Proxy= in Launcher.ini"},
      {"the environment before Launcher.ini", "HTTPS_PROXY", false, true,
       "network: through the proxy " + proxy.Url() + " named in the environment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The install is wiped and Launcher.ini removed, so each case updates from nothing and version
    // 7 can come only from this run.
    std::filesystem::remove_all(install / "Vexmor");
    std::filesystem::remove(install / "Launcher.ini");
    // A Launcher.ini naming a proxy that is not there: used, the run would fail.
    if (c.launcherIni) {
      // In the last case HTTPS_PROXY names the real proxy while Launcher.ini names port 1 of the
      // loopback; the update succeeds only if the environment wins. In the Launcher.ini case the
      // file itself names the real proxy.
      WriteFile(install / "Launcher.ini",
                "[Network]\nProxy=" + (c.environment ? std::string("http://127.0.0.1:1") : proxy.Url()) + "\n");
    }
    // The optional sets the variable only for cases that name one and unsets it when the iteration
    // ends, before the next case runs.
    std::optional<ScopedEnvironment> environment;
    if (c.environment) environment.emplace(c.environment, proxy.Url());
    // One proxy serves all cases, so its count is cumulative and only the rise during this run is
    // checked.
    const int connectsBefore = proxy.Connects();
    std::vector<std::string> arguments;
    if (c.commandLine) arguments = {"--proxy", proxy.Url()};

    EXPECT_EQ(RunLauncher(arguments), 0) << ReadFile(dir / "output.txt");
    EXPECT_EQ(InstalledVersion(), 7);
    EXPECT_GT(proxy.Connects(), connectsBefore);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
}

TEST_F(ProxyTest, AnAddressInNoProxyGoesDirect) {
  const Tinyproxy proxy(dir.path(), kTunnelsToTheDemo);
  const ScopedEnvironment named("https_proxy", proxy.Url());
  // With the loopback in no_proxy, the proxy from https_proxy must see no CONNECT at all.
  const ScopedEnvironment bypass("no_proxy", "localhost,127.0.0.1");

  EXPECT_EQ(RunLauncher({}), 0) << ReadFile(dir / "output.txt");
  EXPECT_EQ(InstalledVersion(), 7);
  EXPECT_EQ(proxy.Connects(), 0);
  EXPECT_NE(Log().find(" except for localhost,127.0.0.1 (no_proxy)"), std::string::npos) << Log();
}

TEST_F(ProxyTest, AProxyThatRefusesTheTunnelOrAsksForALoginEndsWithALineOfItsOwn) {
  struct Case {
    const char* name;
    const char* configuration;
    std::string logged;
  } cases[] = {
      {"CONNECT refused", "ConnectPort 443\n", "the proxy refused the tunnel to the server (HTTP 403 to CONNECT)"},
      {"login asked", "BasicAuth player secret\n", "the proxy asks for a login (HTTP 407 to CONNECT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case gives each proxy its own configuration and log, so Connects
    // counts only that case's tunnels.
    const TempDir proxyDir;
    const Tinyproxy proxy(proxyDir.path(), c.configuration);

    EXPECT_EQ(RunLauncher({"--proxy", proxy.Url()}), 9) << ReadFile(dir / "output.txt");  // no server
    // At least one CONNECT shows that the launcher reached the proxy before the refusal or login
    // request ended the run.
    EXPECT_GT(proxy.Connects(), 0);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
}

}  // namespace
}  // namespace vexmor::test
