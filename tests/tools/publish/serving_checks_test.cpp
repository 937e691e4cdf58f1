/*
 * Tests the serving audit's checks, each of which takes a file path and an AnswerHead and returns
 * an empty string when the answer is acceptable, or a message naming the problem. Answer feeds raw
 * header lines through AddHeaderLine in order, as the audit reads a fetched answer, so header
 * joining and multi-answer handling are exercised along with the verdicts. JsonString, the
 * escaping used for the audit's JSON text, is checked at the end.
 */
#include "tools/publish/serving_checks.h"

#include <gtest/gtest.h>

#include "tools/publish/json_text.h"

namespace vexmor::publish {
namespace {

// An answer as a server sends it, its header lines read as the audit reads them.
AnswerHead Answer(long status, std::initializer_list<const char*> lines, std::string httpVersion = "2") {
  AnswerHead head;
  head.status = status;
  head.httpVersion = std::move(httpVersion);
  // Order matters: the redirect test shows that a later status line leaves only the headers that
  // follow it.
  for (const char* line : lines) AddHeaderLine(head, line);
  return head;
}

struct CachingCase {
  const char* name;
  // cacheControl is the header's value only; the loop adds the name and CRLF.
  const char* cacheControl;  // nullptr: no header
  Caching caching;
  // True when CachingProblem must return an empty string for this header and Caching kind.
  bool fine;
};

TEST(ServingChecks, CachingIsReadAsSharedCachesReadIt) {
  const CachingCase cases[] = {
      {"a document revalidated at every use", "no-cache, no-transform", Caching::Revalidated, true},
      {"a document no cache keeps", "no-store, no-transform", Caching::Revalidated, true},
      {"a document fresh for no time", "max-age=0, no-transform", Caching::Revalidated, true},
      {"directives in any case and spacing", "No-Cache ,NO-TRANSFORM", Caching::Revalidated, true},
      {"a document kept for a day", "public, max-age=86400, no-transform", Caching::Revalidated, false},
      {"a document without the header, kept as long as caches guess", nullptr, Caching::Revalidated, false},
      {"shared caches go by s-maxage", "max-age=0, s-maxage=3600, no-transform", Caching::Revalidated, false},
      {"a file of the earlier layout for five minutes", "public, max-age=300, must-revalidate, no-transform",
       Caching::ShortLived, true},
      {"a file of the earlier layout for an hour", "public, max-age=3600, no-transform", Caching::ShortLived, false},
      {"a file named by its content for a year", "public, max-age=31536000, immutable, no-transform", Caching::Forever,
       true},
      {"a file a cache may transform", "public, max-age=31536000, immutable", Caching::Forever, false},
  };
  for (const CachingCase& c : cases) {
    // The temporary std::string lasts to the end of the full expression, so its c_str() stays
    // valid through the Answer call.
    const AnswerHead answer = c.cacheControl ? Answer(200, {"HTTP/2 200\r\n", (std::string("Cache-Control: ") + c.cacheControl + "\r\n").c_str()})
                                             : Answer(200, {"HTTP/2 200\r\n"});
    // As the table shows, Revalidated passes only for no-cache, no-store or max-age=0, and fails
    // when s-maxage gives shared caches a lifetime; every passing row also carries no-transform.
    EXPECT_EQ(CachingProblem("new_launcher/latest.txt", answer, c.caching).empty(), c.fine) << c.name;
  }
}

TEST(ServingChecks, OnlyTheFinalAnswersHeadersCount) {
  // A redirect said no-store; the answer it led to keeps the document a day.
  const AnswerHead answer = Answer(200, {"HTTP/1.1 302 Found\r\n", "Cache-Control: no-store\r\n", "\r\n",
                                         "HTTP/1.1 200 OK\r\n", "Cache-Control: max-age=86400,\r\n",
                                         "cache-control: no-transform\r\n"});
  // Two Cache-Control lines of the final answer are joined with ", ", and lookup ignores letter
  // case; the first line's trailing comma stays, hence the doubled comma.
  EXPECT_EQ(answer.Header("CACHE-CONTROL"), "max-age=86400,, no-transform");
  // The verdict follows the final answer's max-age=86400, not the redirect's no-store.
  EXPECT_NE(CachingProblem("cdn_status.txt", answer, Caching::Revalidated), "");
}

TEST(ServingChecks, RangesCompressionProtocolAndMissingFiles) {
  // A range request passes only as a 206 whose Content-Range total equals the expected size; a 200
  // means the range was ignored.
  EXPECT_EQ(RangeProblem("f.gz", Answer(206, {"Content-Range: bytes 0-0/1234"}), 1234), "");
  EXPECT_NE(RangeProblem("f.gz", Answer(200, {}), 1234), "") << "the whole file";
  EXPECT_NE(RangeProblem("f.gz", Answer(206, {"Content-Range: bytes 0-0/99"}), 1234), "") << "another file's size";
  EXPECT_EQ(CompressionProblem("f.gz", Answer(200, {})), "");
  EXPECT_EQ(CompressionProblem("f.gz", Answer(200, {"Content-Encoding: identity"})), "");
  EXPECT_NE(CompressionProblem("f.gz", Answer(200, {"Content-Encoding: gzip"})), "");
  EXPECT_EQ(ProtocolProblem(Answer(200, {}, "2")), "");
  EXPECT_NE(ProtocolProblem(Answer(200, {}, "1.1")), "");
  // A missing file must answer 404 with no-store, or caches may keep the error.
  EXPECT_EQ(MissingFileProblem("objects/0.gz", Answer(404, {"Cache-Control: no-store"})), "");
  EXPECT_NE(MissingFileProblem("objects/0.gz", Answer(404, {})), "") << "kept as long as the cache keeps errors";
  EXPECT_NE(MissingFileProblem("objects/0.gz", Answer(200, {"Cache-Control: no-store"})), "") << "not a 404";
}

TEST(JsonString, EscapesWhatJsonCannotCarryAndKeepsUtf8) {
  EXPECT_EQ(JsonString("a \"b\" \\ c"), R"("a \"b\" \\ c")");
  EXPECT_EQ(JsonString("tab\tline\n"), R"("tab\u0009line\u000A")");
  EXPECT_EQ(JsonString("carte \xC3\xA9t\xC3\xA9"), "\"carte \xC3\xA9t\xC3\xA9\"");
  EXPECT_EQ(JsonString("bad \xFF byte \xC3\xA9"), R"("bad \u00FF byte \u00C3\u00A9")");
}

}  // namespace
}  // namespace vexmor::publish
