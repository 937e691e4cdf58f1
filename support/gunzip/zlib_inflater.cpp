#include <zlib.h>

#include "support/gunzip/inflater.h"

namespace vexmor {
namespace {

// zlib's inflate with windowBits 15 + 16: gzip header and trailer, the trailer's CRC and length
// checked.
class ZlibInflater final : public Inflater {
 public:
  ZlibInflater() { ready_ = inflateInit2(&stream_, 15 + 16) == Z_OK; }
  ~ZlibInflater() override {
    if (ready_) inflateEnd(&stream_);
  }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  bool Ready() const override { return ready_; }

  Step Inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) override {
    stream_.next_in = const_cast<unsigned char*>(in);
    stream_.avail_in = static_cast<uInt>(inSize);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(outSize);
    const int status = inflate(&stream_, Z_NO_FLUSH);
    Step step{inSize - stream_.avail_in, outSize - stream_.avail_out, Status::More};
    // Z_BUF_ERROR only says that no progress was possible: more input or room is needed.
    if (status == Z_STREAM_END) step.status = Status::MemberEnd;
    else if (status != Z_OK && status != Z_BUF_ERROR) step.status = Status::Damaged;
    return step;
  }

  void NextMember() override { inflateReset(&stream_); }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<Inflater> MakeZlibInflater() { return std::make_unique<ZlibInflater>(); }

}  // namespace vexmor
