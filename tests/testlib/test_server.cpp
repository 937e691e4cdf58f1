/*
 * Locates TLS fixtures and builds transfer settings that trust only the test authority. TestServer
 * wraps an HttpsServer whose log callback appends each answered request to a mutex-guarded vector.
 * The callback runs on server threads, so Requests copies the vector under the same lock.
 */
#include "tests/testlib/test_server.h"

#include "tests/testlib/temp_dir.h"

namespace vexmor::test {

std::filesystem::path TlsFixture(std::string_view name) {
  return std::filesystem::path(VEXMOR_TLS_FIXTURE_DIR) / name;
}

std::string TestCaPem() { return ReadFile(TlsFixture("test-ca.pem")); }

TransferSettings TestTransferSettings(std::chrono::milliseconds stallTimeout) {
  TransferSettings settings;
  settings.caBundle = TestCaPem();
  settings.stallTimeout = stallTimeout;
  return settings;
}

namespace {

const char* CertificateName(TestCertificate certificate) {
  switch (certificate) {
    case TestCertificate::Trusted: return "server";
    case TestCertificate::OtherHost: return "other-host";
    case TestCertificate::Untrusted: return "untrusted";
  }
  // Reached only for a value outside the three enumerators; it falls back to the trusted
  // certificate.
  return "server";
}

}  // namespace

TestServer::TestServer(const std::filesystem::path& root, std::string pathPrefix, TestCertificate certificate,
                       int sendBufferBytes) {
  // One name picks both files: "other-host" gives other-host.pem and other-host.key.
  const std::string name = CertificateName(certificate);
  HttpsServerOptions options;
  options.certFile = TlsFixture(name + ".pem");
  options.keyFile = TlsFixture(name + ".key");
  options.root = root;
  options.pathPrefix = std::move(pathPrefix);
  options.sendBufferBytes = sendBufferBytes;
  options.log = [this](const RequestLog& entry) {
    std::lock_guard lock(mutex_);
    requests_.push_back(entry);
  };
  // The options, log callback included, are complete before the server is built from them; the
  // callback captures this, so it must not outlive the TestServer.
  server_ = std::make_unique<HttpsServer>(std::move(options));
}

std::vector<RequestLog> TestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> TestServer::RequestedPaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : Requests()) paths.push_back(entry.path);
  return paths;
}

}  // namespace vexmor::test
