// Writes deterministic game-like bytes to standard output, mixed in 64 KiB blocks as a game's
// large archives mix them: 40 % text (words), 30 % random bytes (already compressed media), 20 %
// 16-bit sound samples, 10 % zeros. gzip -6 packs the mix to about three quarters of its size.
// usage: bench_game_data SEED BYTES
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each generator fills one whole block of this size; main cuts the last block short when BYTES is
// not a multiple of it.
constexpr std::size_t kBlock = 64 * 1024;

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
};

const char* const kWords[] = {
    "the",     "sword",   "of",     "ancient", "kings",  "lies",    "beneath", "mountain", "where",   "dragons",
    "sleep",   "and",     "a",      "hero",    "must",   "travel",  "through", "forest",   "shadow",  "light",
    "quest",   "gold",    "coins",  "potion",  "health", "mana",    "armor",   "shield",   "village", "castle",
    "dungeon", "level",   "player", "enemy",   "attack", "defend",  "magic",   "spell",    "fire",    "ice",
    "storm",   "warrior", "mage",   "rogue",   "guild",  "merchant", "map",    "river",    "bridge",  "tower"};

// Words are joined by a space or, about one time in twelve, a newline. The last word may be cut
// off at the block's end.
void Text(Random& random, char* out) {
  std::size_t at = 0;
  while (at < kBlock) {
    const char* word = kWords[random.Next() % (sizeof kWords / sizeof *kWords)];
    for (; *word && at < kBlock; ++word) out[at++] = *word;
    if (at < kBlock) out[at++] = random.Next() % 12 == 0 ? '\n' : ' ';
  }
}

void Noise(Random& random, char* out) {
  // Each 64-bit draw fills 8 bytes, low byte first; the block size is a multiple of 8, so the
  // inner loop stays in bounds.
  for (std::size_t at = 0; at < kBlock; at += 8) {
    const std::uint64_t bits = random.Next();
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>(bits >> (8 * i));
  }
}

// The phase is passed by reference, so the wave goes on from one sample block to the next; the
// step per sample lies between 0.01 and about 0.02.
void Samples(Random& random, double& phase, char* out) {
  const double step = 0.01 + static_cast<double>(random.Next() % 1000) * 1e-5;
  for (std::size_t at = 0; at < kBlock; at += 2) {
    phase += step;
    // The peak is at most 9000 + 3000 + 4096 = 16096, inside the range of int16. Each sample is
    // stored low byte first.
    const auto value = static_cast<std::int16_t>(9000 * std::sin(phase) + 3000 * std::sin(phase * 3.1) +
                                                 static_cast<double>(random.Next() % 8192) - 4096);
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SEED BYTES\n", argv[0]);
    return 2;
  }
  // The same SEED always gives the same bytes.
  Random random{0x9E3779B97F4A7C15ULL ^ std::strtoull(argv[1], nullptr, 10)};
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  // Block n takes the letter at n % 10; the four T, three R, two S and one Z give the 40/30/20/10
  // mix.
  static constexpr char kPattern[] = "TRSTRTZSTR";  // four text, three random, two sample, one zero block
  std::vector<char> block(kBlock);
  double phase = 0;
  for (std::uint64_t written = 0, n = 0; written < bytes; written += kBlock, ++n) {
    switch (kPattern[n % 10]) {
      case 'T': Text(random, block.data()); break;
      case 'R': Noise(random, block.data()); break;
      case 'S': Samples(random, phase, block.data()); break;
      // 'Z', the zero block, lands here.
      default: std::fill(block.begin(), block.end(), 0); break;
    }
    // For example, BYTES = 100000 writes 65536 bytes and then 34464.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, bytes - written));
    if (std::fwrite(block.data(), 1, size, stdout) != size) return 1;
  }
  return 0;
}
