/*
 * Exercises ReadPatchList, which reads TAB-separated lines of path, size, compressed size, CRC and
 * SHA-256 into PatchEntry records and a total of the sizes. Read wraps each call, and Describe
 * flattens the entries into strings so each result compares as one Outcome. In these cases, any
 * line the reader refuses leaves the call returning true with no records and a total of 0. That
 * holds for a bad path, a bad number, a sum past 2^53, or two paths that differ only in letter
 * case. A cancel flag that is already set makes it return false.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/patchinfo/patch_list.h"

namespace vexmor {
namespace {

const std::string kSha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// A well-formed record with a lower-case CRC, which the reader is expected to give back
// upper-cased.
const std::string kRecord = "Vexmor/a.pak\t12\t5\tcbf43926\t" + kSha;

// Records as "path|size|compressedSize|crc|sha256".
std::vector<std::string> Describe(const std::vector<PatchEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    out.push_back(e.path + "|" + std::to_string(e.size) + "|" + std::to_string(e.compressedSize) + "|" + e.crc + "|" +
                  e.sha256);
    // Entries fresh from the list must carry no update, failure or error state; any such flag
    // fails the test and names the path.
    EXPECT_FALSE(e.needsUpdate || e.failed || !e.errorText.empty()) << e.path;
  }
  return out;
}

// Defaulted equality compares all three members, so one check catches a wrong return value, a
// wrong record or a wrong total.
struct Outcome {
  bool result;
  std::vector<std::string> records;
  std::int64_t totalSize;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// gtest finds this overload by argument-dependent lookup and uses it when an EXPECT_EQ on Outcome
// fails, printing one record per line.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << (o.result ? "true" : "false") << " total " << o.totalSize << " [";
  for (const auto& r : o.records) *out << "\n  " << r;
  *out << "]";
}

Outcome Read(std::string_view text, const std::atomic<bool>* cancel = nullptr) {
  std::vector<PatchEntry> entries;
  // Starting at -1, a value no accepted list sums to, shows that the reader writes the total
  // itself, including 0 for empty or refused text.
  std::int64_t total = -1;
  const bool result = ReadPatchList(text, entries, total, cancel);
  return {result, Describe(entries), total};
}

TEST(ReadPatchList, Records) {
  // The Describe form of kRecord: the CRC upper-cased, all other fields as written.
  const std::string a = "Vexmor/a.pak|12|5|CBF43926|" + kSha;
  struct Case {
    const char* name;
    std::string text;
    Outcome expected;
  } cases[] = {
      {"empty text", "", {true, {}, 0}},
      {"one record without final line feed", kRecord, {true, {a}, 12}},
      {"final line feed adds no record", kRecord + "\n", {true, {a}, 12}},
      {"CRLF lines", kRecord + "\r\n" + kRecord + "\r\nb\t1\t2\t0000000a\t" + kSha + "\r\n",
       {true, {a, a, "b|1|2|0000000A|" + kSha}, 25}},
      {"runs of TABs count as one", "\tVexmor/a.pak\t\t12\t5\t\t\tcbf43926\t" + kSha + "\t", {true, {a}, 12}},
      {"fields after the fifth are ignored", kRecord + "\textra\tmore", {true, {a}, 12}},
      {"CRC upper-cased", "x\t1\t1\t1a2b3c4d\t" + kSha, {true, {"x|1|1|1A2B3C4D|" + kSha}, 1}},
      {"SHA-256 kept as written", "x\t1\t1\t0\tABCDEF", {true, {"x|1|1|0|ABCDEF"}, 1}},
      {"SHA-256 cut to 64 characters", "x\t1\t1\t0\t" + kSha + "ff", {true, {"x|1|1|0|" + kSha}, 1}},
      {"blanks belong to the other fields", " x\t7\t8\t ab \t s ", {true, {" x|7|8| AB | s "}, 7}},
      {"sizes add up in 64 bits", "x\t2147483647\t1\t0\ts\ny\t2147483647\t1\t0\ts",
       {true, {"x|2147483647|1|0|s", "y|2147483647|1|0|s"}, 4294967294}},
      {"size of 2^31", "x\t2147483648\t1\t0\ts", {true, {"x|2147483648|1|0|s"}, 2147483648}},
      {"sizes beyond 32 bits", "x\t4831838208\t4294967297\t0\ts", {true, {"x|4831838208|4294967297|0|s"}, 4831838208}},
      {"largest size, 2^53", "x\t9007199254740992\t9007199254740992\t0\ts",
       {true, {"x|9007199254740992|9007199254740992|0|s"}, 9007199254740992}},
      {"leading zeros", "x\t007\t0\t0\ts", {true, {"x|7|0|0|s"}, 7}},
      {"a path listed twice gives two records", kRecord + "\n" + kRecord, {true, {a, a}, 24}},
      {"nested relative path", "a/b/c..d/.e\t1\t1\t0\ts", {true, {"a/b/c..d/.e|1|1|0|s"}, 1}},
  };
  // Only the first size field is summed. The CRLF case gives 12 + 12 + 1 = 25, and two sizes of
  // 2147483647 give 4294967294, which needs 64 bits.
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.expected) << c.name;
}

TEST(ReadPatchList, LineThatIsNotASafeRecordCorruptsTheWholeList) {
  // A refused list still reports success, just with nothing in it, unlike cancelling, which
  // returns false.
  const Outcome corrupted{true, {}, 0};
  const std::string tail = "\t1\t1\t0\t" + kSha;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"blank line between records", kRecord + "\n\n" + kRecord},
      {"blank line at the end", kRecord + "\n\n"},
      {"line holding only a carriage return", kRecord + "\r\n\r\n"},
      {"line of TABs", kRecord + "\n\t\t\t\t\t"},
      {"four fields", kRecord + "\nx\t1\t1\t0"},
      {"absolute path", "/etc/passwd" + tail},
      {"path led by a backslash", "\\share\\x" + tail},
      {"drive path", "C:/Windows/x" + tail},
      {"drive-relative path", "c:x" + tail},
      {"parent folder", "../x" + tail},
      {"parent folder further in", "Vexmor/../../x" + tail},
      {"path ending in a parent folder", "Vexmor/.." + tail},
      {"current folder component", "Vexmor/./x" + tail},
      {"current folder", "." + tail},
      {"backslash inside", "Vexmor\\x" + tail},
      {"NUL inside", std::string("Vexmor/x\0.exe", 13) + tail},
      {"empty name", "Vexmor//x" + tail},
      {"trailing separator", "Vexmor/" + tail},
      {"name ending in a dot", "Vexmor/data./x" + tail},
      {"file name ending in a dot", "Vexmor/x." + tail},
      {"name ending in a blank", "Vexmor/x.pak " + tail},
      {"parent folder with a blank", ".. /x" + tail},
      {"parent folder with a dot", "Vexmor/.../x" + tail},
      {"data stream", "Vexmor/x.pak:hidden" + tail},
      {"device", "Vexmor/CON" + tail},
      {"device as a folder", "nul/x" + tail},
      {"device with an extension", "Vexmor/nul.tar.gz" + tail},
      {"device in lower case", "com1" + tail},
      {"device with a blank before the extension", "Vexmor/AUX .txt" + tail},
      {"device after a blank", "Vexmor/ prn" + tail},
      {"printer port", "Vexmor/Lpt9.log" + tail},
      {"port 0", "Vexmor/COM0" + tail},
      {"port with a superscript digit", "Vexmor/COM\xC2\xB9.dat" + tail},
      {"console input", "Vexmor/conin$" + tail},
      {"less than", "Vexmor/a<b" + tail},
      {"greater than", "Vexmor/a>b" + tail},
      {"double quote", "Vexmor/a\"b" + tail},
      {"bar", "Vexmor/a|b" + tail},
      {"question mark", "Vexmor/a?b" + tail},
      {"asterisk", "Vexmor/*" + tail},
      {"control character", "Vexmor/a\x01" "b" + tail},
      {"carriage return inside", "Vexmor/a\rb" + tail},
      {"delete character", "Vexmor/a\x7f" + tail},
      {"invalid UTF-8", "Vexmor/\xff.dat" + tail},
      {"overlong UTF-8 slash", "Vexmor/\xc0\xaf" + tail},
      {"negative size", "x\t-1\t1\t0\t" + kSha},
      {"negative compressed size", "x\t1\t-20\t0\t" + kSha},
      {"smallest size", "x\t-2147483648\t1\t0\t" + kSha},
      {"size with a plus sign", "x\t+1\t1\t0\t" + kSha},
      {"minus zero", "x\t-0\t1\t0\t" + kSha},
      {"size with blanks", "x\t 7 \t1\t0\t" + kSha},
      {"size that is no number", "x\tabc\t1\t0\t" + kSha},
      {"size followed by letters", "x\t12abc\t1\t0\t" + kSha},
      {"size in hexadecimal", "x\t0x10\t1\t0\t" + kSha},
      {"size just beyond 2^53", "x\t9007199254740993\t1\t0\t" + kSha},
      {"compressed size beyond 2^63", "x\t1\t9223372036854775808\t0\t" + kSha},
      {"size of 20 digits", "x\t18446744073709551617\t1\t0\t" + kSha},
      {"sizes adding up beyond 2^53", "x\t9007199254740992\t1\t0\ts\ny\t1\t1\t0\t" + kSha},
      {"compressed sizes adding up beyond 2^53", "x\t1\t9007199254740000\t0\ts\ny\t1\t993\t0\t" + kSha},
  };
  // The limit of 2^53 = 9007199254740992 applies to running sums as well as single fields.
  // 9007199254740992 + 1 is refused, and so are compressed sizes of 9007199254740000 + 993.
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.text), corrupted) << c.name;
    // A good record before the bad line must be dropped too, so the reader never hands back part
    // of a list.
    EXPECT_EQ(Read(kRecord + "\n" + c.text), corrupted) << c.name << ", after a good record";
  }
}

TEST(ReadPatchList, NamesThatWindowsKeepsAsWritten) {
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"dots inside and in front", "a/b/c..d/.e"},
      {"hidden file", "Vexmor/.config"},
      {"device name inside a longer name", "Vexmor/CONSOLE.txt"},
      {"device name as the extension", "Vexmor/x.con"},
      {"port 10", "Vexmor/COM10"},
      {"port without a number", "Vexmor/LPT.dat"},
      {"superscript four", "Vexmor/COM\xE2\x81\xB4"},
      {"UTF-8 letters", "Vexmor/Donn\xC3\xA9" "es/\xC3\xA9t\xC3\xA9.pak"},
      {"blanks and marks inside", "Vexmor/My File (1) #2 100%.dat"},
  };
  for (const auto& c : cases) {
    // The fields after the path are fixed, so only the path decides whether the line yields its
    // one record.
    EXPECT_EQ(Read(c.path + "\t1\t20\t0\t" + kSha).records.size(), 1u) << c.name;
  }
}

TEST(ReadPatchList, PathsThatDifferOnlyInLetterCaseCorruptTheWholeList) {
  const Outcome corrupted{true, {}, 0};
  struct Case {
    const char* name;
    std::string first;
    std::string second;
  } cases[] = {
      {"ASCII file name", "Vexmor/a.pak", "Vexmor/A.pak"},
      {"folder name", "Vexmor/Data/a.pak", "Vexmor/data/a.pak"},
      {"Latin-1", "Vexmor/\xC3\xA9t\xC3\xA9.pak", "Vexmor/\xC3\x89T\xC3\x89.pak"},
      {"y with diaeresis", "Vexmor/\xC3\xBF", "Vexmor/\xC5\xB8"},
      {"Latin Extended-A", "Vexmor/\xC5\x82\xC3\xB3" "d\xC5\xBA", "Vexmor/\xC5\x81\xC3\x93" "D\xC5\xB9"},
      {"Greek with final sigma", "Vexmor/\xCE\xBB\xCF\x82", "Vexmor/\xCE\x9B\xCE\xA3"},
      {"Cyrillic", "Vexmor/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0\xD1\x91",
       "Vexmor/\xD0\x9A\xD0\x90\xD0\xA0\xD0\xA2\xD0\x90\xD0\x81"},
  };
  const std::string tail = "\t1\t20\t0\t" + kSha;
  for (const auto& c : cases) {
    // An unrelated record sits between the two spellings, so the reader must compare each path
    // with every earlier one, not only the previous line.
    EXPECT_EQ(Read(c.first + tail + "\n" + kRecord + "\n" + c.second + tail), corrupted) << c.name;
    // The same path written identically twice is no case clash: both records stay, as in the
    // Records test.
    EXPECT_EQ(Read(c.first + tail + "\n" + c.first + tail).records.size(), 2u) << c.name << ", listed twice";
    // The clash still corrupts the list when one spelling is followed by two identical copies of
    // the other.
    EXPECT_EQ(Read(c.second + tail + "\n" + c.first + tail + "\n" + c.first + tail), corrupted)
        << c.name << ", listed twice beside the other";
  }
  // The multiplication and division signs sit among the Latin-1 letters but have no case.
  EXPECT_EQ(Read("Vexmor/\xC3\x97" + tail + "\nVexmor/\xC3\xB7" + tail).records.size(), 2u);
}

// A flag already set stops the reader before any line, so even empty text returns false. Once it
// is cleared, the same call reads normally.
TEST(ReadPatchList, CancelledBeforeTheFirstLine) {
  std::atomic<bool> cancel{true};
  EXPECT_EQ(Read(kRecord + "\n" + kRecord, &cancel), (Outcome{false, {}, 0}));
  EXPECT_EQ(Read("", &cancel), (Outcome{false, {}, 0}));
  cancel = false;
  EXPECT_EQ(Read(kRecord, &cancel).records.size(), 1u);
}

}  // namespace
}  // namespace vexmor
