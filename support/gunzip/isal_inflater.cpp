#include <isa-l/igzip_lib.h>

#include "support/gunzip/inflater.h"

namespace vexmor {
namespace {

// ISA-L's inflate with the gzip wrapper: header parsed, trailer's CRC and length checked.
class IsalInflater final : public Inflater {
 public:
  IsalInflater() : state_(std::make_unique<inflate_state>()) { NextMember(); }

  bool Ready() const override { return true; }

  Step Inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) override {
    // ISA-L ignores the reserved header flags; zlib and gzip refuse them, and so do we.
    if (memberOffset_ <= kFlagsOffset && inSize > kFlagsOffset - memberOffset_ &&
        (in[kFlagsOffset - memberOffset_] & kReservedFlags) != 0) {
      return Step{0, 0, Status::Damaged};
    }
    state_->next_in = const_cast<unsigned char*>(in);
    state_->avail_in = static_cast<std::uint32_t>(inSize);
    state_->next_out = out;
    state_->avail_out = static_cast<std::uint32_t>(outSize);
    const int status = isal_inflate(state_.get());
    // At a member's end ISA-L gives back the input it had read ahead, so what follows is intact.
    Step step{inSize - state_->avail_in, outSize - state_->avail_out, Status::More};
    memberOffset_ += step.consumed;
    if (status < 0) step.status = Status::Damaged;
    else if (state_->block_state == ISAL_BLOCK_FINISH) step.status = Status::MemberEnd;
    return step;
  }

  void NextMember() override {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
    memberOffset_ = 0;
  }

 private:
  static constexpr std::size_t kFlagsOffset = 3;  // the FLG byte of a gzip member header
  static constexpr unsigned char kReservedFlags = 0xE0;

  std::size_t memberOffset_ = 0;  // input bytes of the current member taken so far
  std::unique_ptr<inflate_state> state_;  // about 40 KiB of tables: not on the stack
};

}  // namespace

std::unique_ptr<Inflater> MakeIsalInflater() { return std::make_unique<IsalInflater>(); }

}  // namespace vexmor
