// The player's download limit holds for what crosses the line, not only for what the launcher
// reads: measured at the servers, whose connections have a small send buffer, as a network
// counter would see it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "patcher/download_rate.h"
#include "patcher/messages.h"
#include "tests/faults/fault_fixture.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kLimitKiBps = 128;
constexpr std::int64_t kLimit = kLimitKiBps * 1024;
constexpr int kPieces = 16;
constexpr std::size_t kPieceBytes = 64 << 10;  // random: their ".gz" files are as large
constexpr int kSendBufferBytes = 16 << 10;

class LimitOnTheWireTest : public FaultFixture {
 public:
  void SetUp() override {
    FaultFixture::SetUp();
    for (int i = 0; i < kPieces; ++i) {
      WriteFile(root / ("Vexmor/data/pieces/piece" + std::to_string(i) + ".bin"), RandomBytes(kPieceBytes, 50 + i));
    }
    Serve({.gameVersion = 2}, kSendBufferBytes);
    servers->server(1).SetFault("/new_launcher/files/*", Metered{meter});
  }

  std::shared_ptr<SendMeter> meter = std::make_shared<SendMeter>();
};

// About a megabyte at 128 KiB/s: the kernel would take every small file at once into buffers the
// launcher reads at the limit, and in the first second the line would carry it all.
TEST_F(LimitOnTheWireTest, NoSecondCarriesMoreThanTwiceTheLimitAndABurst) {
  auto patcher = MakePatcher([](EngineConfig& config) { ApplyDownloadLimit(config, kLimitKiBps); });
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  ExpectVerifiedInstallation(2);
  ASSERT_GT(meter->Total(), static_cast<std::int64_t>(kPieces * kPieceBytes));
  EXPECT_LE(meter->MostWithin(1s), 2 * kLimit + (256 << 10))
      << "in one second of the run the servers sent " << meter->MostWithin(1s) / 1024 << " KiB";
  EXPECT_LE(meter->MostWithin(4s), 4 * kLimit * 11 / 10 + (256 << 10));
}

}  // namespace
}  // namespace vexmor::test
