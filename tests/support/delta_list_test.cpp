/*
 * Checks the delta list: one line per patch, six TAB-separated fields (path, from size, from CRC,
 * patch size, patch SHA-256, to SHA-256) and a line feed after each. ReadDeltaList fills a vector
 * and returns an empty string, or returns a problem naming the line and leaves the vector as it
 * was. DeltaListText writes entries back as the same text. DeltaPatchPath names a patch file from
 * an entry, and FindUnlistedDelta checks entries against the checksum list's paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/patchinfo/delta_list.h"

namespace vexmor {
namespace {

// Both digests are 64 lower-case hex digits; the refused cases below change the case of one digit
// or the length.
const std::string kSha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kTo = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string kDigests = kSha + "\t" + kTo + "\n";  // the two last fields and the line end
const std::string kLine = "Vexmor/Data/world.pak\t1300000\t0A1B2C3D\t4711\t" + kDigests;
const DeltaEntry kEntry{"Vexmor/Data/world.pak", 1300000, "0A1B2C3D", 4711, kSha, kTo};

TEST(ReadDeltaList, SoundListsAreReadAsWritten) {
  const DeltaEntry older{"Vexmor/Data/world.pak", 0, "00000000", 1, kSha, kTo};
  // 4831838208 is above 2^32, and 2147483648 is 2^31, one past the largest signed 32-bit value, so
  // both sizes need 64 bits.
  const DeltaEntry beyond32Bits{"Vexmor/Data/big.pak", 4831838208, "0A1B2C3D", 2147483648, kSha, kTo};
  // 9007199254740992 is 2^53, the largest size accepted, since 2^53 + 1 is refused below; the
  // path's non-ASCII UTF-8 bytes pass as they are.
  const DeltaEntry largest{"été/x", 9007199254740992, "FFFFFFFF", 9007199254740992, kSha, kTo};
  struct Case {
    const char* name;
    std::string text;
    std::vector<DeltaEntry> expected;
  } cases[] = {
      {"empty list", "", {}},
      {"one record", kLine, {kEntry}},
      {"two earlier versions of one path", kLine + "Vexmor/Data/world.pak\t0\t00000000\t1\t" + kDigests,
       {kEntry, older}},
      {"sizes beyond 32 bits", "Vexmor/Data/big.pak\t4831838208\t0A1B2C3D\t2147483648\t" + kDigests, {beyond32Bits}},
      {"largest sizes (2^53), UTF-8 path", "été/x\t9007199254740992\tFFFFFFFF\t9007199254740992\t" + kDigests,
       {largest}},
  };
  for (const Case& c : cases) {
    std::vector<DeltaEntry> entries;
    EXPECT_EQ(ReadDeltaList(c.text, entries), "") << c.name;
    EXPECT_EQ(entries, c.expected) << c.name;
    // Writing the entries back must give the input byte for byte, so the reader takes only the
    // form the writer makes: no leading zeros, signs or blanks.
    EXPECT_EQ(DeltaListText(entries), c.text) << c.name;
  }
}

// A CRLF end leaves the carriage return in the last field, so the to SHA-256 is refused. A blank
// line reads as one field, and a doubled TAB adds an empty field. Two lines with the same path and
// from CRC name one patch file, whatever their sizes.
TEST(ReadDeltaList, OneMalformedLineRefusesTheWholeList) {
  // Every field after the path, all valid, so a case can change the path alone.
  const std::string tail = "\t5\t0A1B2C3D\t6\t" + kDigests;
  struct Case {
    const char* name;
    std::string text;
    const char* problem;
  } cases[] = {
      {"no final line feed", kLine + kLine.substr(0, kLine.size() - 1), "line 2 does not end in a line feed"},
      {"CRLF line end", "x\t5\t0A1B2C3D\t6\t" + kSha + "\t" + kTo + "\r\n", "line 1 has a to SHA-256"},
      {"blank line", kLine + "\n", "line 2 has 1 fields"},
      {"five fields, without the result's digest", "x\t5\t0A1B2C3D\t6\t" + kSha + "\n", "line 1 has 5 fields"},
      {"seven fields", "x" + tail.substr(0, tail.size() - 1) + "\tmore\n", "line 1 has 7 fields"},
      {"two TABs between fields", "x\t\t5\t0A1B2C3D\t6\t" + kDigests, "line 1 has 7 fields"},
      {"path leaving the folder", "../x" + tail, "line 1 path has a '..' name"},
      {"path with a drive", "C:/x" + tail, "line 1 path contains ':'"},
      {"empty path", tail, "line 1 path is empty"},
      {"signed size", "x\t+5\t0A1B2C3D\t6\t" + kDigests, "line 1 has a from size"},
      {"blank in a size", "x\t 5\t0A1B2C3D\t6\t" + kDigests, "line 1 has a from size"},
      {"size beyond 2^53", "x\t9007199254740993\t0A1B2C3D\t6\t" + kDigests, "line 1 has a from size"},
      {"size beyond 64 bits", "x\t5\t0A1B2C3D\t18446744073709551617\t" + kDigests, "line 1 has a patch size"},
      {"many leading zeros", "x\t00000000005\t0A1B2C3D\t6\t" + kDigests, "line 1 has a from size"},
      {"a leading zero", "x\t05\t0A1B2C3D\t6\t" + kDigests, "line 1 has a from size"},
      {"a patch size with a leading zero", "x\t5\t0A1B2C3D\t06\t" + kDigests, "line 1 has a patch size"},
      {"lower-case CRC", "x\t5\t0a1b2c3d\t6\t" + kDigests, "line 1 has a from CRC"},
      {"short CRC", "x\t5\tA1B2C3D\t6\t" + kDigests, "line 1 has a from CRC"},
      {"patch of 0 bytes", "x\t5\t0A1B2C3D\t0\t" + kDigests, "line 1 has a patch size"},
      {"upper-case digest", "x\t5\t0A1B2C3D\t6\tE" + kSha.substr(1) + "\t" + kTo + "\n", "line 1 has a patch SHA-256"},
      {"long digest", "x\t5\t0A1B2C3D\t6\t" + kSha + "0\t" + kTo + "\n", "line 1 has a patch SHA-256"},
      {"upper-case result digest", "x\t5\t0A1B2C3D\t6\t" + kSha + "\tF" + kTo.substr(1) + "\n", "line 1 has a to SHA-256"},
      {"short result digest", "x\t5\t0A1B2C3D\t6\t" + kSha + "\t" + kTo.substr(1) + "\n", "line 1 has a to SHA-256"},
      {"empty result digest", "x\t5\t0A1B2C3D\t6\t" + kSha + "\t\n", "line 1 has a to SHA-256"},
      {"one patch named twice", kLine + "Vexmor/Data/world.pak\t7\t0A1B2C3D\t8\t" + kDigests,
       "line 2 names the patch deltas/Vexmor/Data/world.pak.0A1B2C3D.zst a second time"},
  };
  for (const Case& c : cases) {
    // Entries start holding kEntry, so a refused list is seen to leave them as they were, neither
    // cleared nor appended to.
    std::vector<DeltaEntry> entries{kEntry};
    const std::string problem = ReadDeltaList(c.text, entries);
    EXPECT_TRUE(problem.starts_with(c.problem)) << c.name << ": " << problem;
    EXPECT_EQ(entries, std::vector<DeltaEntry>{kEntry}) << c.name << ": left as it was";
  }
}

TEST(DeltaPatchPath, IsThePathWithTheEarlierVersionsCrc) {
  EXPECT_EQ(DeltaPatchPath(kEntry), "deltas/Vexmor/Data/world.pak.0A1B2C3D.zst");
}

// Case matters: WORLD.pak does not match world.pak. A listed delta given twice is still found, no
// deltas give nullptr, and with no listed paths the first delta is named.
TEST(FindUnlistedDelta, NamesTheFirstPathTheChecksumListLacks) {
  std::vector<PatchEntry> listed(2);
  listed[0].path = "Vexmor/Option.ini";
  listed[1].path = "Vexmor/Data/world.pak";
  const DeltaEntry other{"Vexmor/Data/WORLD.pak", 1, "00000000", 1, kSha, kTo};
  EXPECT_EQ(FindUnlistedDelta({kEntry, kEntry}, listed), nullptr);
  EXPECT_EQ(FindUnlistedDelta({}, {}), nullptr);
  // The result points into the vector passed, so the deltas are kept in a named vector to compare
  // addresses.
  const std::vector<DeltaEntry> deltas{kEntry, other};
  EXPECT_EQ(FindUnlistedDelta(deltas, listed), &deltas[1]);
  EXPECT_EQ(FindUnlistedDelta(deltas, {}), &deltas[0]);
}

}  // namespace
}  // namespace vexmor
