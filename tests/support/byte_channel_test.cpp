#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

#include "support/gunzip/byte_channel.h"

namespace vexmor {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 251);
  return bytes;
}

// Pieces of every size around the capacity, written and read at once, wrap around the ring many
// times and arrive whole and in order.
TEST(ByteChannel, CarriesEveryByteInOrder) {
  const struct {
    std::size_t capacity;
    std::size_t bytes;
  } cases[] = {{1, 10000}, {4093, 1 << 20}, {1 << 20, 3 << 20}};
  for (const auto [capacity, bytes] : cases) {
    SCOPED_TRACE(capacity);
    const std::string data = Pattern(bytes);
    ByteChannel channel(capacity);
    std::thread writer([&] {
      std::mt19937 random(7);
      for (std::size_t at = 0; at < data.size();) {
        const std::size_t piece = std::min<std::size_t>(random() % (2 * capacity + 16384) + 1, data.size() - at);
        channel.Write(data.data() + at, piece);
        at += piece;
      }
      channel.CloseWriting();
    });
    std::string received;
    std::mt19937 random(8);
    std::string buffer(3 * capacity + 1000, '\0');
    for (;;) {
      const auto count = channel.Read(buffer.data(), random() % buffer.size() + 1);
      ASSERT_TRUE(count.has_value());
      if (*count == 0) break;
      received.append(buffer.data(), *count);
    }
    writer.join();
    EXPECT_TRUE(received == data);
  }
}

// A reader that stops must not hold up the writer, which may be waiting on a full channel.
TEST(ByteChannel, AReaderThatStopsReleasesTheWriter) {
  ByteChannel channel(16);
  std::thread writer([&] {
    const std::string data = Pattern(1000);
    channel.Write(data.data(), data.size());  // fills the channel, then waits
    channel.Write(data.data(), data.size());  // dropped at once
    channel.CloseWriting();
  });
  char buffer[8];
  EXPECT_EQ(channel.Read(buffer, sizeof buffer), 8u);
  channel.CloseReading();
  writer.join();
}

}  // namespace
}  // namespace vexmor
