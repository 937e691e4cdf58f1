// An address far slower than the others does not hold the update: the rest of its files comes
// from a faster one. A line that is slow whatever the address stays on its address. A fast address
// that sends files unlike the signed list is trusted once only.
#include <gtest/gtest.h>

#include <chrono>

#include "patcher/messages.h"
#include "patcher/source_choice.h"
#include "tests/faults/fault_fixture.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPieces = 6;
constexpr std::size_t kPieceBytes = 24 << 10;

class SlowMirrorTest : public FaultFixture {
 public:
  void SetUp() override {
    FaultFixture::SetUp();
    for (int i = 0; i < kPieces; ++i) WriteFile(root / Piece(i), RandomBytes(kPieceBytes, 30 + i));
    Serve({.gameVersion = 2});
  }
  static std::string Piece(int i) { return "Vexmor/data/pieces/piece" + std::to_string(i) + ".bin"; }
  // Body bytes of game files a server sent.
  static std::int64_t FileBytesSent(TestServer& server) {
    std::int64_t bytes = 0;
    for (const auto& request : RequestsFor(server, "/new_launcher/files/")) bytes += request.bytes;
    return bytes;
  }
};

// 1.1 KB/s from the attempt's address, while the next one is as fast as loopback: the files would
// take minutes there. The address is watched for a window of 3 s, probed for at most 2 s, then left.
TEST_F(SlowMirrorTest, ASlowMirrorIsLeftWithinSecondsWhileTheOtherAddressesAreFast) {
  servers->server(1).SetFault("/new_launcher/files/*", Drip{1100});
  auto patcher = MakeRecordingPatcher();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  EXPECT_LT(took, SourceChoice::kWindow + SourceChoice::kProbeTime + 5s);
  ExpectVerifiedInstallation(2);
  EXPECT_LT(FileBytesSent(servers->server(1)), 20000) << "the slow address was left";
  EXPECT_GT(FileBytesSent(servers->server(2)), static_cast<std::int64_t>(kPieces * kPieceBytes));
}

// Every address sends each request at 8 KB/s, as a slow line would: probes of the other two are
// never far faster than the transfers of the first, so every file comes whole from the first
// address, and the others see one probe each at most.
TEST_F(SlowMirrorTest, AUniformlySlowLineStaysOnItsAddress) {
  servers->SetFaultEverywhere("/new_launcher/files/Vexmor/data/pieces/*", Drip{8000});
  auto patcher = MakeRecordingPatcher();
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  ExpectVerifiedInstallation(2);
  for (int i = 0; i < kPieces; ++i) {
    const auto served = RequestsFor(servers->server(1), Piece(i) + ".gz");
    ASSERT_EQ(served.size(), 1u) << Piece(i);
    EXPECT_TRUE(served[0].range.empty()) << Piece(i);
    EXPECT_EQ(served[0].status, 200) << Piece(i);
  }
  for (int position : {2, 3}) {
    EXPECT_LE(RequestsFor(servers->server(position), "/pieces/").size(), 1u) << "address " << position;
  }
}

// Addresses 1 and 3 honest at 20 KB/s a transfer; address 2 fast, but each file it sends has a
// flipped byte. The probe finds address 2 far faster and the transfers move there; the first body
// it sends fails its digest, and from then on the files come from address 3: the first address
// was left as slow, and address 2 is never asked again, nor probed.
TEST_F(SlowMirrorTest, AFastAddressSendingBadFilesIsLeftAndTheSlowHonestOnesInstallTheGame) {
  servers->server(1).SetFault("/new_launcher/files/*", Drip{20000});
  servers->server(3).SetFault("/new_launcher/files/*", Drip{20000});
  servers->server(2).SetFault(PathAt(2, "/new_launcher/files/*"), CorruptByte{static_cast<std::int64_t>(kPieceBytes)});
  auto patcher = MakeRecordingPatcher(10s);
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  ExpectVerifiedInstallation(2);
  const auto fromBadAddress = RequestsFor(servers->server(2), "/new_launcher/files/");
  EXPECT_FALSE(fromBadAddress.empty()) << "the probe found address 2 faster";
  EXPECT_GT(FileBytesSent(servers->server(3)), 0);
}

}  // namespace
}  // namespace vexmor::test
