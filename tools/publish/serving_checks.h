#pragma once

#include <cstdint>
#include <string>

#include "support/http/answer_head.h"

namespace vexmor::publish {

// How long caches may keep a path of the tree without asking the server again.
enum class Caching {
  Revalidated,  // replaced by uploads (the probe, latest.txt, news.txt): asked again at every use
  ShortLived,   // replaced by uploads of the earlier layout (files/, deltas/, Vexmor.exe): minutes
  Forever,      // named by its content (objects/, signatures/): never replaced
};

// What an address's answers say about how it serves, as the audit warns about it. Each returns
// why an answer falls short of what launchers and caches need, for the file at `path`; empty when
// it does not.

// An answer of 200 with a Cache-Control that keeps it longer than `caching` allows, or lets a cache
// transform it.
std::string CachingProblem(const std::string& path, const AnswerHead& answer, Caching caching);

// The answer for a file that is not there: a 404 that caches do not keep.
std::string MissingFileProblem(const std::string& path, const AnswerHead& answer);

// The answer to a request for byte 0 alone of a file of `size` bytes: 206 with that byte.
std::string RangeProblem(const std::string& path, const AnswerHead& answer, std::int64_t size);

// The answer to a request that accepts compressed bodies: the bytes as stored, not compressed on
// the fly.
std::string CompressionProblem(const std::string& path, const AnswerHead& answer);

// The protocol of an answer: HTTP/2 (or later).
std::string ProtocolProblem(const AnswerHead& answer);

}  // namespace vexmor::publish
