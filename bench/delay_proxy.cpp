// A TCP proxy that delays every byte by half a round trip in each direction, so that transfers on
// loopback see the latency of a real network (this machine's kernel has no netem).
// usage: bench_delay_proxy LISTEN-PORT TARGET-PORT ROUND-TRIP-MS   (both on 127.0.0.1)
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one socket, each piece released to the other after the delay.
struct Pipe {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<Clock::time_point, std::string>> pieces;
  bool ended = false;
};

void Read(int from, Pipe& pipe, Clock::duration delay) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(from, buffer, sizeof buffer);
    std::lock_guard lock(pipe.mutex);
    if (count <= 0) {
      pipe.ended = true;
      pipe.ready.notify_one();
      return;
    }
    pipe.pieces.emplace_back(Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(count)));
    pipe.ready.notify_one();
  }
}

void Write(int to, Pipe& pipe) {
  std::unique_lock lock(pipe.mutex);
  for (;;) {
    pipe.ready.wait(lock, [&] { return !pipe.pieces.empty() || pipe.ended; });
    if (pipe.pieces.empty()) break;
    auto [due, piece] = std::move(pipe.pieces.front());
    pipe.pieces.pop_front();
    lock.unlock();
    std::this_thread::sleep_until(due);
    for (std::size_t sent = 0; sent < piece.size();) {
      const ssize_t count = ::write(to, piece.data() + sent, piece.size() - sent);
      if (count <= 0) return;
      sent += static_cast<std::size_t>(count);
    }
    lock.lock();
  }
  ::shutdown(to, SHUT_WR);
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void Serve(int client, int targetPort, Clock::duration delay) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in target = Loopback(targetPort);
  if (::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    ::close(client);
    ::close(server);
    return;
  }
  const int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Pipe up, down;
  std::thread threads[] = {std::thread(Read, client, std::ref(up), delay), std::thread(Write, server, std::ref(up)),
                           std::thread(Read, server, std::ref(down), delay), std::thread(Write, client, std::ref(down))};
  for (auto& thread : threads) thread.join();
  ::close(client);
  ::close(server);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LISTEN-PORT TARGET-PORT ROUND-TRIP-MS\n", argv[0]);
    return 2;
  }
  // A peer that has closed its end fails the write instead of ending the proxy.
  std::signal(SIGPIPE, SIG_IGN);
  const int listenPort = std::atoi(argv[1]);
  const int targetPort = std::atoi(argv[2]);
  const auto delay = std::chrono::microseconds(std::atoi(argv[3]) * 1000 / 2);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = Loopback(listenPort);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
    std::perror("listen");
    return 1;
  }
  for (;;) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client >= 0) std::thread(Serve, client, targetPort, delay).detach();
  }
}
