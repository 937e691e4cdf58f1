/*
 * Tests HttpClient against a local HTTPS test server whose faults are set per path. The tests
 * cover fetches into memory and into files, with the counters and observer that a file fetch
 * updates. They also cover limits, ranges, redirects, cancelling, a rate limit shared by a batch
 * and a single transfer, documents fetched side by side, share reuse, certificate checks and
 * server probes. Before each test the fixture writes four files into the server's root and builds
 * a client with a one-second stall time. The tables pair a path and an optional fault with an
 * expected result and body, which the memory test and the file test read differently.
 */
#include <gtest/gtest.h>

#include <memory>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>
#include <thread>

#include "platform/system/env.h"
#include "support/http/http_client.h"
#include "support/http/share_pool.h"
#include "support/http/transfer_batch.h"
#include "tests/testlib/plain_http_server.h"
#include "tests/testlib/temp_dir.h"
#include "tests/testlib/test_server.h"

namespace vexmor {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::TestServer;
using enum TransferResult;

// Bytes that differ along the whole length, so that a truncation or shift shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Each byte is (i * 131 + i / 251) mod 256, and the i / 251 term shifts the sequence every 251
  // bytes. For example, byte 0 is 0 and byte 256 is 1, because 256 * 131 is a multiple of 256 and
  // 256 / 251 is 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

const std::string kDocument = "release document\n";
const std::string kLarge = Pattern(300 * 1024);
const std::string kDripped = Pattern(2500);  // 2.5 s at 1000 bytes per second
const std::string kNotFoundPage = "<html><body>gone</body></html>";

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() {
    test::WriteFile(root_ / "doc.txt", kDocument);
    test::WriteFile(root_ / "large.bin", kLarge);
    test::WriteFile(root_ / "dripped.bin", kDripped);
    // cdn_status.txt is the document that a probe requests below the base URL.
    test::WriteFile(root_ / "cdn_status.txt", "ok");
  }

  // A file to fetch into, created as the engine creates one (an existing one is emptied).
  static std::unique_ptr<platform::File> Create(const std::filesystem::path& path) {
    auto file = platform::Env::Default().CreateForWriting(path);
    // Throws, so a file that cannot be created ends the test instead of being dereferenced.
    if (!file) throw std::runtime_error("cannot create " + path.string());
    return file;
  }

  TempDir root_;
  TempDir local_;
  // The server serves root_ while fetches write into local_, so a fetched file never overwrites
  // what is served.
  TestServer server_{root_.path()};
  HttpClient client_{test::TestTransferSettings(1000ms)};  // stalls show within about two seconds
};

struct Case {
  const char* name;
  const char* path;
  std::optional<Fault> fault;  // on path
  TransferResult result;
  std::string body;  // what the body string, or the file unless it is an error page, holds afterwards
  bool errorPage = false;  // the body is the server's answer to a failure: no file takes it
};

// In the corrupted-byte case the first byte differs from the file on disk and the result is still
// TransferOk, so the client does not check content. The missing-file case expects the server's own
// 404 page.
const std::vector<Case> kQuickCases = {
    {"found", "/doc.txt", std::nullopt, TransferOk, kDocument},
    {"moved permanently", "/old.txt", Redirect{301, "/doc.txt"}, TransferOk, kDocument},
    {"found elsewhere", "/old.txt", Redirect{302, "/doc.txt"}, TransferOk, kDocument},
    {"not found", "/doc.txt", RespondStatus{404, kNotFoundPage}, TransferFailed, kNotFoundPage, true},
    {"unavailable", "/doc.txt", RespondStatus{503, "busy"}, TransferFailed, "busy", true},
    {"missing file", "/none.txt", std::nullopt, TransferFailed, "<html><body><h1>404 Not Found</h1></body></html>\n",
     true},
    {"dropped keeps what arrived", "/large.bin", DropAfter{100000}, TransferFailed, kLarge.substr(0, 100000)},
    {"corrupted byte passes", "/doc.txt", CorruptByte{0}, TransferOk, "\x8d" + kDocument.substr(1)},
};

// These cases each take seconds, so only the memory test runs them.
const std::vector<Case> kSlowCases = {
    {"stall before the headers", "/doc.txt", StallBeforeHeaders{}, TransferFailed, ""},
    {"stall after the headers", "/doc.txt", StallAfterHeaders{}, TransferFailed, ""},
    {"slow drip outlasting the stall time", "/dripped.bin", Drip{1000}, TransferOk, kDripped},
};

TEST_F(HttpClientTest, FetchToMemoryResults) {
  for (const auto* cases : {&kQuickCases, &kSlowCases}) {
    for (const Case& c : *cases) {
      SCOPED_TRACE(c.name);
      // Clearing first means a fault from an earlier case cannot apply to this one.
      server_.ClearFaults();
      if (c.fault) server_.SetFault(c.path, *c.fault);
      std::string body;
      // The third argument is the cancel flag; nullptr means none.
      EXPECT_EQ(client_.FetchToMemory(server_.Url(c.path), body, nullptr), c.result);
      EXPECT_EQ(body, c.body);
    }
  }
}

// An error page is the body of a document (the caller may show it) but never bytes of a file.
TEST_F(HttpClientTest, FetchToFileResultsAndCounters) {
  for (const Case& c : kQuickCases) {
    SCOPED_TRACE(c.name);
    server_.ClearFaults();
    if (c.fault) server_.SetFault(c.path, *c.fault);
    const auto target = local_ / "target.gz";
    std::atomic<std::int64_t> current{0};
    // accumulated starts at 7 to show that the fetch adds to it rather than setting it.
    std::atomic<std::int64_t> accumulated{7};
    EXPECT_EQ(client_.FetchToFile({.url = server_.Url(c.path), .fileBytes = &current}, *Create(target), nullptr, &accumulated), c.result);
    // An error page counts toward neither counter and leaves the file empty.
    const std::string kept = c.errorPage ? "" : c.body;
    EXPECT_EQ(test::ReadFile(target), kept);
    EXPECT_EQ(current.load(), static_cast<std::int64_t>(kept.size()));
    EXPECT_EQ(accumulated.load(), 7 + static_cast<std::int64_t>(kept.size()));
  }
}

// What the observer is shown is exactly what the file holds, across many writes.
TEST_F(HttpClientTest, FetchToFileShowsTheObserverWhatItWrites) {
  std::string seen;
  const auto target = local_ / "large.bin";
  // The observer is handed each chunk written, and the chunks are appended together to compare
  // with the file.
  ASSERT_EQ(client_.FetchToFile({.url = server_.Url("/large.bin")}, *Create(target), nullptr, nullptr,
                                [&](const char* data, std::size_t size) { seen.append(data, size); }),
            TransferOk);
  EXPECT_EQ(test::ReadFile(target), kLarge);
  EXPECT_EQ(seen, kLarge);
}

TEST_F(HttpClientTest, FetchToFileTruncatesAnExistingFile) {
  const auto target = local_ / "doc.txt";
  // The 1000 old bytes outnumber the 17-byte document, so any leftover would show after it.
  test::WriteFile(target, std::string(1000, 'x'));
  EXPECT_EQ(client_.FetchToFile({.url = server_.Url("/doc.txt")}, *Create(target), nullptr, nullptr), TransferOk);
  EXPECT_EQ(test::ReadFile(target), kDocument);
}

TEST_F(HttpClientTest, FetchToFileStopsABodyLargerThanAllowed) {
  const auto target = local_ / "large.bin";
  const auto size = static_cast<std::int64_t>(kLarge.size());
  // maxBytes equal to the body size is allowed; one byte less fails and keeps only part of the
  // body.
  EXPECT_EQ(client_.FetchToFile({.url = server_.Url("/large.bin"), .maxBytes = size}, *Create(target), nullptr, nullptr),
            TransferOk);
  EXPECT_EQ(test::ReadFile(target), kLarge);
  EXPECT_EQ(client_.FetchToFile({.url = server_.Url("/large.bin"), .maxBytes = size - 1}, *Create(target), nullptr, nullptr),
            TransferFailed);
  EXPECT_LT(test::ReadFile(target).size(), kLarge.size());

  // An endless body must be stopped by maxBytes, so the file holds at most 1 MiB.
  server_.SetFault("/endless.bin", Endless{});
  EXPECT_EQ(client_.FetchToFile({.url = server_.Url("/endless.bin"), .maxBytes = 1 << 20}, *Create(target), nullptr, nullptr),
            TransferFailed);
  EXPECT_LE(std::filesystem::file_size(target), 1u << 20);
}

// A transfer from a later byte appends the rest of the file; a server that answers a range with
// the whole file is told apart before anything of it is taken.
TEST_F(HttpClientTest, FetchToFileContinuesFromAByteOrTellsThatTheServerIgnoresRanges) {
  const auto size = static_cast<std::int64_t>(kLarge.size());
  const auto target = local_ / "large.bin";
  auto file = Create(target);
  // The first 1000 bytes are written by hand, as an earlier transfer would have left them.
  ASSERT_TRUE(file->Write(kLarge.data(), 1000));
  std::atomic<std::int64_t> fileBytes{1000};
  std::atomic<std::int64_t> accumulated{0};
  // Asks for the rest from byte 1000, that is size - 1000 bytes. fileBytes starts at 1000 so that
  // it ends at the whole size, and accumulated counts only the new bytes.
  EXPECT_EQ(client_.FetchToFile({server_.Url("/large.bin"), 1000, size - 1000, &fileBytes}, *file, nullptr, &accumulated),
            TransferOk);
  file->Close();
  EXPECT_EQ(test::ReadFile(target), kLarge);
  EXPECT_EQ(fileBytes.load(), size);
  EXPECT_EQ(accumulated.load(), size - 1000) << "the bytes before the range were counted before";
  // The request's Range header asked for byte 1000 onwards.
  EXPECT_EQ(server_.Requests().back().range, "bytes=1000-");

  // The server now answers a range request with the whole file. The client must report
  // TransferRangeIgnored and write none of it.
  server_.SetFault("/large.bin", IgnoreRanges{});
  EXPECT_EQ(client_.FetchToFile({server_.Url("/large.bin"), 1000, size - 1000}, *Create(target), nullptr, nullptr),
            TransferRangeIgnored);
  EXPECT_EQ(test::ReadFile(target), "");
  EXPECT_EQ(client_.FetchToFile({server_.Url("/large.bin")}, *Create(target), nullptr, nullptr), TransferOk)
      << "the whole file when no range is asked for";
  EXPECT_EQ(test::ReadFile(target), kLarge);
}

// A signed address leads to HTTPS only: a redirect to plain HTTP is refused without a request,
// and a redirect loop ends.
TEST_F(HttpClientTest, RedirectsLeadToHttpsOnly) {
  test::PlainHttpServer plain(kDocument);
  server_.SetFault("/to-http.txt", Redirect{302, plain.Url("/doc.txt")});
  // A redirect that points back to its own path never ends by itself.
  server_.SetFault("/loop.txt", Redirect{302, "/loop.txt"});
  for (const char* path : {"/to-http.txt", "/loop.txt"}) {
    SCOPED_TRACE(path);
    std::string body;
    EXPECT_EQ(client_.FetchToMemory(server_.Url(path), body, nullptr), TransferFailed);
    EXPECT_EQ(client_.FetchToFile({.url = server_.Url(path)}, *Create(local_ / "doc.txt"), nullptr, nullptr),
              TransferFailed);
    EXPECT_EQ(test::ReadFile(local_ / "doc.txt"), "");
  }
  EXPECT_EQ(plain.Requests(), 0);
  // At most 14 requests over the four fetches, so the redirect loop is cut off after a few hops.
  EXPECT_LE(server_.RequestedPaths().size(), 2u + 2u * 6u);
}

TEST_F(HttpClientTest, CancelBeforeTheCallFails) {
  // Set before the call, so neither fetch may start a transfer.
  const std::atomic<bool> cancel{true};
  std::string body;
  EXPECT_EQ(client_.FetchToMemory(server_.Url("/doc.txt"), body, &cancel), TransferFailed);
  EXPECT_EQ(client_.FetchToFile({.url = server_.Url("/doc.txt")}, *Create(local_ / "doc.txt"), &cancel, nullptr),
            TransferFailed);
  EXPECT_EQ(test::ReadFile(local_ / "doc.txt"), "");
}

TEST_F(HttpClientTest, CancelDuringATransferStopsIt) {
  const HttpClient patient(test::TestTransferSettings(60s));  // the watchdog cannot be what stops it
  server_.SetFault("/large.bin", Drip{2000});                   // would take two and a half minutes
  std::atomic<bool> cancel{false};
  std::atomic<std::int64_t> current{0};
  // The canceller polls every 10 ms until at least 1000 bytes are counted, so the cancel lands in
  // the middle of the transfer.
  std::thread canceller([&] {
    while (current.load() < 1000) std::this_thread::sleep_for(10ms);
    cancel = true;
  });
  const auto result =
      patient.FetchToFile({.url = server_.Url("/large.bin"), .fileBytes = &current}, *Create(local_ / "large.bin"), &cancel, nullptr);
  canceller.join();
  EXPECT_EQ(result, TransferFailed);
  const auto kept = test::ReadFile(local_ / "large.bin");
  EXPECT_GE(kept.size(), 1000u);
  EXPECT_LT(kept.size(), kLarge.size());
  // What was kept is more than those 1000 bytes, less than the whole file, and an exact prefix of
  // it.
  EXPECT_EQ(kept, kLarge.substr(0, kept.size()));
}

// The limit holds for a file transfer on a thread of its own and a batch's transfers together.
// Checked loosely (the exact rate is measured by bench/rate_limit_bench.sh), and every body arrives whole.
TEST_F(HttpClientTest, FileTransfersShareOneRateLimit) {
  // Three transfers of 300 KiB make 921600 bytes, about 3.5 s at 256 KiB/s. The check below only
  // requires an average below three times that rate.
  constexpr std::int64_t kRate = 256 * 1024;
  TransferSettings settings = test::TestTransferSettings(5s);
  // One limiter, shared through the settings, serves both the thread's transfer and the batch's.
  settings.fileRateLimit = std::make_shared<RateLimiter>(kRate, RateLimiter::Clock::now());
  const HttpClient limited(settings);
  std::atomic<std::int64_t> accumulated{0};
  const auto start = std::chrono::steady_clock::now();

  std::thread single([&] {
    EXPECT_EQ(limited.FetchToFile({.url = server_.Url("/large.bin")}, *Create(local_ / "large.bin"), nullptr,
                                  &accumulated),
              TransferOk);
  });
  // The batch adds to the same counter as the single transfer, so the total covers all three
  // bodies.
  const auto batch = limited.StartBatch(nullptr, &accumulated);
  std::vector<std::unique_ptr<MemoryBody>> bodies;
  for (std::uint64_t id = 0; id < 2; ++id) {
    bodies.push_back(std::make_unique<MemoryBody>(kLarge.size()));
    ASSERT_TRUE(batch->Add(id, {.url = server_.Url("/large.bin")}, *bodies.back()));
  }
  while (batch->Running() > 0) {
    // Each Step returns the transfers that ended during it, and each of them must have succeeded.
    for (const auto& ended : batch->Step(50ms)) EXPECT_EQ(ended.result, TransferOk) << ended.id;
  }
  single.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_EQ(test::ReadFile(local_ / "large.bin"), kLarge);
  for (const auto& body : bodies) EXPECT_EQ(body->Bytes(), kLarge);
  const auto total = static_cast<double>(accumulated.load());
  EXPECT_EQ(total, 3.0 * static_cast<double>(kLarge.size()));
  EXPECT_LT(total / seconds, 3.0 * kRate) << "not limited: " << total / seconds / 1024 << " KiB/s";
}

// At the lowest limit a player can set, with several transfers in flight in a batch and one on a
// thread of its own, the batch's loop never waits long and the byte count moves every second.
TEST_F(HttpClientTest, UnderTheLowestLimitTheLoopNeverFreezesAndProgressMovesEverySecond) {
  // Four 20 KiB pieces make 80 KiB, about 5 s at 16 KiB/s, so the limit holds back every transfer
  // for most of the run.
  constexpr std::int64_t kRate = 16 * 1024;
  const std::string piece = Pattern(20 * 1024);
  test::WriteFile(root_ / "piece.bin", piece);
  TransferSettings settings = test::TestTransferSettings(5s);
  settings.fileRateLimit = std::make_shared<RateLimiter>(kRate, RateLimiter::Clock::now());
  const HttpClient limited(settings);
  std::atomic<std::int64_t> accumulated{0};

  // Watches the byte count as the window's frame tick would.
  std::atomic<bool> done{false};
  std::chrono::steady_clock::duration longestStill{};
  std::thread watcher([&] {
    auto lastMove = std::chrono::steady_clock::now();
    std::int64_t last = 0;
    while (!done) {
      std::this_thread::sleep_for(10ms);
      const auto now = std::chrono::steady_clock::now();
      // The moment of the last change is kept, and the longest gap since such a change is
      // recorded.
      if (const std::int64_t count = accumulated.load(); count != last) {
        last = count;
        lastMove = now;
      }
      // From the first byte on: the connections and TLS are made before it.
      if (last > 0) longestStill = std::max(longestStill, now - lastMove);
    }
  });
  std::thread single([&] {
    EXPECT_EQ(limited.FetchToFile({.url = server_.Url("/piece.bin")}, *Create(local_ / "piece.bin"), nullptr,
                                  &accumulated),
              TransferOk);
  });
  const auto batch = limited.StartBatch(nullptr, &accumulated);
  std::vector<std::unique_ptr<MemoryBody>> bodies;
  for (std::uint64_t id = 0; id < 3; ++id) {
    bodies.push_back(std::make_unique<MemoryBody>(piece.size()));
    ASSERT_TRUE(batch->Add(id, {.url = server_.Url("/piece.bin")}, *bodies.back()));
  }
  std::chrono::steady_clock::duration longestStep{};
  const auto start = std::chrono::steady_clock::now();
  while (batch->Running() > 0) {
    // Each Step is timed on its own, to show that waiting for the limit does not happen inside it.
    const auto stepStart = std::chrono::steady_clock::now();
    for (const auto& ended : batch->Step(50ms)) EXPECT_EQ(ended.result, TransferOk) << ended.id;
    longestStep = std::max(longestStep, std::chrono::steady_clock::now() - stepStart);
  }
  single.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  watcher.join();

  for (const auto& body : bodies) EXPECT_EQ(body->Bytes(), piece);
  EXPECT_EQ(test::ReadFile(local_ / "piece.bin"), piece);
  EXPECT_EQ(accumulated.load(), 4 * static_cast<std::int64_t>(piece.size()));
  // 200 ms is four times the 50 ms passed to Step.
  EXPECT_LT(longestStep, 200ms) << "a step of the loop waited for the limit";
  EXPECT_LT(longestStill, 1s) << "the byte count stood still for a second";
  // The margin over the rate is looser here, at 1.5 times.
  EXPECT_LT(static_cast<double>(accumulated.load()) / seconds, 1.5 * kRate) << "not limited";
}

TEST_F(HttpClientTest, AFileTransferWaitingForItsTurnEndsAtACancelAndDocumentsAreNeverHeldBack) {
  TransferSettings settings = test::TestTransferSettings();
  settings.fileRateLimit = std::make_shared<RateLimiter>(1, RateLimiter::Clock::now());  // a byte a second
  const HttpClient limited(settings);

  std::string body;
  // The document arrives whole and the probe succeeds, although the file limit allows one byte a
  // second, so neither is held back by it.
  EXPECT_EQ(limited.FetchToMemory(server_.Url("/large.bin"), body, nullptr), TransferOk);
  EXPECT_EQ(body, kLarge);
  EXPECT_TRUE(limited.ProbeServer(server_.Url("")));

  std::atomic<bool> cancel{false};
  // The cancel comes after 200 ms, while the file transfer is still waiting on the limit.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  EXPECT_EQ(limited.FetchToFile({.url = server_.Url("/large.bin")}, *Create(local_ / "large.bin"), &cancel, nullptr),
            TransferFailed);
  canceller.join();
  EXPECT_LT(test::ReadFile(local_ / "large.bin").size(), kLarge.size());
}

TEST_F(HttpClientTest, EndlessDocumentStopsAtTheMemoryLimit) {
  server_.SetFault("/endless.txt", Endless{});
  std::string body;
  EXPECT_EQ(client_.FetchToMemory(server_.Url("/endless.txt"), body, nullptr), TransferFailed);
  EXPECT_LE(body.size(), kMaxMemoryBodyBytes);
  // The body stops within 1 MiB below kMaxMemoryBodyBytes: at the limit, not well short of it.
  EXPECT_GT(body.size(), kMaxMemoryBodyBytes - (1u << 20));
}

TEST_F(HttpClientTest, DocumentsSideBySideComeInTheirOrderAndAFailedFirstAbandonsTheRest) {
  struct DocumentsCase {
    const char* name;
    const char* firstPath;
    const char* secondPath;
    TransferResult first;
    TransferResult second;
    std::string secondWhy;
  } cases[] = {
      {"both found", "/doc.txt", "/large.bin", TransferOk, TransferOk, ""},
      {"the second missing", "/doc.txt", "/none.txt", TransferOk, TransferFailed, "HTTP 404"},
      {"the first missing", "/none.txt", "/dripped.bin", TransferFailed, TransferFailed, "abandoned"},
  };
  // Dripped at 1000 bytes a second, the 2500-byte file is still arriving when the first document
  // fails, so it ends as abandoned.
  server_.SetFault("/dripped.bin", Drip{1000});  // still coming when the first has failed
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each document is given with its own 10 s time limit; nullptr is the cancel flag.
    const auto fetched = client_.FetchDocuments({{server_.Url(c.firstPath), 10s}, {server_.Url(c.secondPath), 10s}}, nullptr);
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0].result, c.first);
    EXPECT_EQ(fetched[1].result, c.second);
    EXPECT_EQ(fetched[1].why, c.secondWhy);
    if (c.first == TransferOk) {
      EXPECT_EQ(fetched[0].body, kDocument);
    }
    if (c.second == TransferOk) {
      EXPECT_EQ(fetched[1].body, kLarge);
    }
  }
}

// Over HTTP/1.1 each transfer in flight needs a connection of its own: those opened beside the
// documents, and those an error page came over, carry the files that follow on the same thread.
TEST_F(HttpClientTest, ConnectionsOpenedBesideDocumentsCarryTheFilesThatFollow) {
  // Four distinct client ports must appear among the requests served so far, counting the
  // connections the two documents came over.
  const auto fetched = client_.FetchDocuments({{server_.Url("/doc.txt"), 10s}, {server_.Url("/none.txt"), 10s}},
                                              nullptr, {server_.Url(""), 4});
  ASSERT_EQ(fetched[0].result, TransferOk);
  std::set<int> opened;
  for (const auto& request : server_.Requests()) opened.insert(request.clientPort);
  EXPECT_EQ(opened.size(), 4u);

  // Requests up to here belong to the documents; only the batch's requests after them are checked.
  const auto served = server_.Requests().size();
  auto batch = client_.StartBatch(nullptr, nullptr);
  std::vector<std::unique_ptr<MemoryBody>> bodies;
  for (std::uint64_t id = 0; id < 4; ++id) {
    bodies.push_back(std::make_unique<MemoryBody>(0));
    ASSERT_TRUE(batch->Add(id, {.url = server_.Url("/large.bin")}, *bodies.back()));
  }
  while (batch->Running() > 0) {
    for (const auto& ended : batch->Step(200ms)) EXPECT_EQ(ended.result, TransferOk);
  }
  const auto requests = server_.Requests();
  for (auto it = requests.begin() + static_cast<std::ptrdiff_t>(served); it != requests.end(); ++it) {
    // Each file request must come from a port already seen during the document fetches.
    EXPECT_TRUE(opened.contains(it->clientPort)) << "a file came over a connection opened after the documents";
  }
}

TEST(SharePool, AThreadGetsBackTheShareItGaveBackThoughAnotherThreadGaveOneBackLater) {
  SharePool pool;
  // Held through a pointer so that the share can be given back at a chosen moment.
  std::unique_ptr<SharePool::Lease> mine(new SharePool::Lease(pool.Borrow()));
  CURLSH* const myShare = mine->get();
  std::promise<void> lent;
  std::promise<void> mineBack;
  std::thread other([&] {
    const SharePool::Lease theirs(pool.Borrow());
    lent.set_value();
    mineBack.get_future().wait();
  });  // gives its share back after mine
  lent.get_future().wait();
  // Mine goes back while the other thread still holds its share; the other gives its share back
  // only afterwards.
  mine.reset();
  mineBack.set_value();
  other.join();
  // This thread still gets its own share, not the one given back last, so the pool hands a share
  // back to the thread that returned it.
  EXPECT_EQ(pool.Borrow().get(), myShare);
}

TEST_F(HttpClientTest, TransfersFromTwoThreadsAtOnce) {
  // The update worker and the news task share one client.
  auto fetchMany = [&](const std::string& path, const std::string& expected) {
    for (int i = 0; i < 40; ++i) {
      std::string body;
      ASSERT_EQ(client_.FetchToMemory(server_.Url(path), body, nullptr), TransferOk);
      ASSERT_EQ(body, expected);
    }
  };
  // Small and large bodies on two threads at once must each still come through whole over 40
  // rounds.
  std::thread news(fetchMany, "/doc.txt", kDocument);
  fetchMany("/large.bin", kLarge);
  news.join();
}

TEST(HttpClientTls, RefusesServersItCannotVerify) {
  const TempDir root;
  test::WriteFile(root / "doc.txt", kDocument);
  struct TlsCase {
    const char* name;
    test::TestCertificate certificate;
    bool trustTestCa;
  } cases[] = {
      {"issued by an unknown authority", test::TestCertificate::Untrusted, true},
      {"issued for another host", test::TestCertificate::OtherHost, true},
      {"test authority not in the system store", test::TestCertificate::Trusted, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TestServer server(root.path(), "", c.certificate);
    // The test settings trust the test authority and the default settings do not, which makes the
    // third case fail.
    const HttpClient client(c.trustTestCa ? test::TestTransferSettings() : TransferSettings{});
    std::string body;
    EXPECT_EQ(client.FetchToMemory(server.Url("/doc.txt"), body, nullptr), TransferFailed);
    EXPECT_FALSE(client.ProbeServer(server.BaseUrl()));
    // No request reached the server, so verification failed before any HTTP request was sent.
    EXPECT_TRUE(server.Requests().empty());
  }
}

TEST_F(HttpClientTest, ProbeNeedsA200ForTheStatusDocument) {
  struct ProbeCase {
    const char* name;
    std::optional<Fault> fault;
    bool usable;
  } cases[] = {
      {"answers", std::nullopt, true},
      {"redirects to an answer", Redirect{302, "/doc.txt"}, true},
      {"not found", RespondStatus{404, kNotFoundPage}, false},
      {"unavailable", RespondStatus{503, "busy"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearFaults();
    if (c.fault) server_.SetFault("/cdn_status.txt", *c.fault);
    // A redirect that leads to an answer counts as usable; a 404 or 503 does not.
    EXPECT_EQ(client_.ProbeServer(server_.BaseUrl()), c.usable);
  }
}

TEST_F(HttpClientTest, ProbeBelowABucketPath) {
  const TestServer bucket(root_.path(), "/vexmor-bucket");
  EXPECT_TRUE(client_.ProbeServer(bucket.BaseUrl()));
  // The probe keeps the bucket's path prefix, adds cdn_status.txt and makes exactly one request.
  EXPECT_EQ(bucket.RequestedPaths(), std::vector<std::string>{"/vexmor-bucket/cdn_status.txt"});
}

TEST_F(HttpClientTest, ProbeGivesUpOnAServerThatHangs) {
  server_.SetFault("/cdn_status.txt", StallAfterHeaders{});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.ProbeServer(server_.BaseUrl()));
  // The probe has no watchdog of its own; only its time limit can have ended it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kProbeTimeout);
}

TEST_F(HttpClientTest, ProbeOfAnAddressNobodyListensOn) {
  const std::string url = server_.BaseUrl();
  // Once the server stops nothing listens at the address, and the probe must return false.
  server_.Stop();
  EXPECT_FALSE(client_.ProbeServer(url));
}

}  // namespace
}  // namespace vexmor
