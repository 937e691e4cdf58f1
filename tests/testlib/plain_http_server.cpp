/*
 * Serves one fixed body over plain HTTP on a loopback ephemeral port. The constructor registers a
 * catch-all GET handler that counts requests atomically, binds, and starts the listen loop on its
 * own thread, then waits until the loop runs. The destructor stops the loop and joins the thread.
 */
#include "tests/testlib/plain_http_server.h"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

namespace vexmor::test {

PlainHttpServer::PlainHttpServer(std::string body)
    : body_(std::move(body)), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request&, httplib::Response& response) {
    ++requests_;
    response.set_content(body_, "application/octet-stream");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("plain HTTP server: cannot listen");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing before the loop runs, so the destructor must not come sooner.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PlainHttpServer::~PlainHttpServer() {
  server_->stop();
  thread_.join();
}

std::string PlainHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace vexmor::test
