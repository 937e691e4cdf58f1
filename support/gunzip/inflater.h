#pragma once

#include <cstddef>
#include <memory>

namespace vexmor {

// Expands the deflate data of one gzip member after another and checks each member's header and
// trailer (CRC-32 and length). One per expansion; not shared between threads.
class Inflater {
 public:
  enum class Status {
    More,       // needs more input or more room for output
    MemberEnd,  // the member's trailer matched; the input after it is unused
    Damaged,    // bad header, deflate data, CRC or length
  };
  struct Step {
    std::size_t consumed = 0;  // input bytes taken
    std::size_t produced = 0;  // output bytes written
    Status status = Status::More;
  };

  virtual ~Inflater() = default;
  // False when the inflater could not be set up (no memory).
  virtual bool Ready() const = 0;
  // Expands from in into out. Input taken may be held inside until output room lets it out, so a
  // step that filled out must be repeated, also without new input, before the input counts as used.
  virtual Step Inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) = 0;
  // Prepares for the next member, after MemberEnd.
  virtual void NextMember() = 0;
};

using InflaterMaker = std::unique_ptr<Inflater> (*)();

std::unique_ptr<Inflater> MakeZlibInflater();
// ISA-L's streaming inflate: about three times zlib's speed. Built where ISA-L is (not on Windows).
std::unique_ptr<Inflater> MakeIsalInflater();
// The build's choice: ISA-L where it is built, zlib elsewhere.
std::unique_ptr<Inflater> MakeInflater();

}  // namespace vexmor
