#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}  // namespace httplib

namespace vexmor::test {

// A plain-HTTP server on an ephemeral port of 127.0.0.1 that answers every GET with one body,
// to show that transfers never go where a redirect to http:// points.
class PlainHttpServer {
 public:
  explicit PlainHttpServer(std::string body);
  ~PlainHttpServer();

  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const;
  int Requests() const { return requests_.load(); }

 private:
  std::string body_;
  std::atomic<int> requests_{0};
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vexmor::test
