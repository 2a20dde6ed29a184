#include "helper/png/screen_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "helper/png/bit_writer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace helper {
namespace {

constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kLiteralLengthSymbols = 286;  // literals, end of block, length symbols
constexpr std::size_t kDistanceSymbols = 30;
constexpr std::size_t kEndOfBlock = 256;
constexpr int kMaxCodeLength = 15;
constexpr int kMaxCodeLengthCodeLength = 7;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
// One row in this many feeds the histogram: enough for codes within a percent or two of the
// image's own, at a sixteenth of the cost of a pass.
constexpr std::size_t kSampleRowStep = 16;

enum Filter : std::uint8_t { kSub = 1, kUp = 2 };

struct LengthSymbol {
  std::uint16_t symbol;
  std::uint8_t extraBits;
  std::uint16_t base;
};

// Deflate's length symbol for every match length from 3 to 258.
constexpr std::array<LengthSymbol, kMaxMatch + 1> makeLengthSymbols() {
  constexpr std::uint16_t bases[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::uint8_t extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthSymbol, kMaxMatch + 1> table{};
  for (std::size_t i = 0; i < std::size(bases); ++i) {
    const std::size_t last = i + 1 < std::size(bases) ? bases[i + 1] - 1u : kMaxMatch;
    for (std::size_t length = bases[i]; length <= last; ++length) {
      table[length] = {static_cast<std::uint16_t>(257 + i), extra[i], bases[i]};
    }
  }
  return table;
}
constexpr auto kLengthSymbols = makeLengthSymbols();

// Writes the filter byte and the filtered row (n bytes) to `out`: Up or Sub, whichever leaves
// fewer non-zero bytes (Up on a tie); the first row has no row above and takes Sub.
[[gnu::always_inline]] inline void filterRow(const std::uint8_t* cur, const std::uint8_t* prev,
                                             std::size_t n, std::uint8_t* out) {
  bool up = false;
  if (prev) {
    std::uint32_t upNonZero = 0, subNonZero = 0;
    for (std::size_t i = 0; i < kBytesPerPixel; ++i) {
      upNonZero += cur[i] != prev[i];
      subNonZero += cur[i] != 0;
    }
    for (std::size_t i = kBytesPerPixel; i < n; ++i) {
      upNonZero += cur[i] != prev[i];
      subNonZero += cur[i] != cur[i - kBytesPerPixel];
    }
    up = upNonZero <= subNonZero;
  }
  out[0] = up ? kUp : kSub;
  ++out;
  if (up) {
    for (std::size_t i = 0; i < n; ++i) out[i] = cur[i] - prev[i];
  } else {
    std::memcpy(out, cur, kBytesPerPixel);
    for (std::size_t i = kBytesPerPixel; i < n; ++i) out[i] = cur[i] - cur[i - kBytesPerPixel];
  }
}

// The number of zero bytes from `p` on, up to `end`: a word at a time.
struct PortableScan {
  [[gnu::always_inline]] static std::size_t zeroRun(const std::uint8_t* p,
                                                    const std::uint8_t* end) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint8_t* q = p;
    for (; end - q >= 8; q += 8) {
      std::uint64_t word;
      std::memcpy(&word, q, sizeof word);
      if (word != 0) return static_cast<std::size_t>(q - p) + std::countr_zero(word) / 8;
    }
    while (q < end && *q == 0) ++q;
    return static_cast<std::size_t>(q - p);
  }
};

#if defined(__x86_64__)
// The same, 32 bytes at a step.
struct Avx2Scan {
  [[gnu::target("avx2")]] static std::size_t zeroRun(const std::uint8_t* p,
                                                     const std::uint8_t* end) {
    const __m256i zero = _mm256_setzero_si256();
    const std::uint8_t* q = p;
    for (; end - q >= 32; q += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      const auto nonZero =
          ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)));
      if (nonZero != 0) return static_cast<std::size_t>(q - p) + std::countr_zero(nonZero);
    }
    while (q < end && *q == 0) ++q;
    return static_cast<std::size_t>(q - p);
  }
};
#endif

struct DistanceSymbol {
  std::uint8_t symbol;
  std::uint8_t extraBits;
  std::uint16_t base;
};

// Deflate's distance symbol for a distance from 1 to 32768: symbols 0-3 are single distances,
// then each pair of symbols covers twice the span of the pair before.
DistanceSymbol distanceSymbol(std::size_t distance) {
  const std::size_t d = distance - 1;
  if (d < 4) return {static_cast<std::uint8_t>(d), 0, static_cast<std::uint16_t>(distance)};
  const int top = std::bit_width(d) - 1;  // d lies in [2^top, 2^(top+1))
  const int extra = top - 1;
  const auto symbol = static_cast<std::uint8_t>(2 * top + ((d >> extra) & 1));
  const std::size_t base = ((std::size_t{2} | ((d >> extra) & 1)) << extra) + 1;
  return {symbol, static_cast<std::uint8_t>(extra), static_cast<std::uint16_t>(base)};
}

// The recent filtered bytes (at least the 32 KiB a match may reach back, and the current row)
// and a hash table of where 4-byte strings last occurred in them. Positions count from the
// first byte of the stream, so that old table entries need no update when the window slides.
class Window {
 public:
  static constexpr std::size_t kReach = 32768;
  static constexpr int kHashBits = 14;

  explicit Window(std::size_t rowBytes)
      : bytes_(2 * kReach + rowBytes), table_(std::size_t{1} << kHashBits, 0) {}

  // Room for the next `n` bytes at the end of the window, sliding it forward when full.
  std::uint8_t* append(std::size_t n) {
    if (fill_ + n > bytes_.size()) {
      const std::size_t keep = std::min(fill_, kReach);
      std::memmove(bytes_.data(), bytes_.data() + fill_ - keep, keep);
      start_ += fill_ - keep;
      fill_ = keep;
    }
    std::uint8_t* at = bytes_.data() + fill_;
    fill_ += n;
    return at;
  }

  // Forgets what came before: rows of the sample are not neighbours in the stream.
  void restart() {
    start_ += fill_;
    fill_ = 0;
  }

  // The distance back to an earlier occurrence of the 4 bytes at `p` (p + 4 <= end of the
  // window), or 0; records `p` as their latest occurrence.
  [[gnu::always_inline]] std::size_t candidate(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    auto& slot = table_[(word * 0x9E3779B1u) >> (32 - kHashBits)];
    const std::size_t here = start_ + static_cast<std::size_t>(p - bytes_.data());
    const std::size_t there = slot;
    slot = here;
    if (there < start_ || there >= here || here - there > kReach) return 0;
    std::uint32_t earlier;
    std::memcpy(&earlier, p - (here - there), sizeof earlier);
    return earlier == word ? here - there : 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> table_;
  std::size_t start_ = 0;  // stream position of bytes_[0]
  std::size_t fill_ = 0;
};

// How many bytes from `p` on (at most `limit`) equal those `distance` bytes earlier.
[[gnu::always_inline]] inline std::size_t matchLength(const std::uint8_t* p, std::size_t distance,
                                                      std::size_t limit) {
  const std::uint8_t* earlier = p - distance;
  std::size_t length = 0;
  for (; limit - length >= 8; length += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p + length, 8);
    std::memcpy(&b, earlier + length, 8);
    if (a != b) return length + std::countr_zero(a ^ b) / 8;
  }
  while (length < limit && p[length] == earlier[length]) ++length;
  return length;
}

// Zero runs at least this long go out as a literal zero and matches at distance 1; shorter ones
// (such as the alpha bytes of changed pixels) are looked up like any other bytes.
constexpr std::size_t kMinZeroRun = 4;
constexpr std::size_t kHashBytes = 4;

// Splits the filtered bytes [p, end) at the end of the window into literals and matches: runs
// of zeros as a zero literal followed by matches at distance 1 (3 to 258 bytes each, shorter
// rests as literals), other bytes by a greedy search for the last earlier occurrence of their
// first four.
template <class Scan, class Sink>
[[gnu::always_inline]] inline void tokenize(Window& window, const std::uint8_t* p,
                                            const std::uint8_t* end, Sink& sink) {
  while (p < end) {
    if (*p == 0) {
      const std::size_t run = Scan::zeroRun(p, end);
      if (run >= kMinZeroRun) {
        p += run;
        sink.literal(0);
        std::size_t rest = run - 1;
        while (rest >= kMinMatch) {
          std::size_t length = std::min(rest, kMaxMatch);
          if (rest - length != 0 && rest - length < kMinMatch) length = rest - kMinMatch;
          sink.run(length);
          rest -= length;
        }
        for (; rest != 0; --rest) sink.literal(0);
        continue;
      }
    }
    if (end - p >= static_cast<std::ptrdiff_t>(kHashBytes)) {
      if (const std::size_t distance = window.candidate(p)) {
        const std::size_t limit = std::min<std::size_t>(kMaxMatch, end - p);
        const std::size_t length =
            kHashBytes + matchLength(p + kHashBytes, distance, limit - kHashBytes);
        sink.match(length, distance);
        p += length;
        continue;
      }
    }
    sink.literal(*p++);
  }
}

struct Histogram {
  std::array<std::uint32_t, kLiteralLengthSymbols> literalLength{};
  std::array<std::uint32_t, kDistanceSymbols> distance{};
  std::uint64_t extraBits = 0;
  std::uint64_t bytes = 0;

  void literal(std::uint8_t byte) { ++literalLength[byte]; }
  void run(std::size_t length) { match(length, 1); }
  void match(std::size_t length, std::size_t distance) {
    const DistanceSymbol d = distanceSymbol(distance);
    ++literalLength[kLengthSymbols[length].symbol];
    ++this->distance[d.symbol];
    extraBits += kLengthSymbols[length].extraBits + d.extraBits;
  }
};

// Every literal, match length and distance symbol as the bits that go out, from the block's
// codes; a run (a match at distance 1) as one piece.
struct CodeTables {
  std::array<std::uint32_t, 256> literalBits;
  std::array<std::uint8_t, 256> literalLength;
  std::array<std::uint32_t, kMaxMatch + 1> lengthBits;  // code and extra bits
  std::array<std::uint8_t, kMaxMatch + 1> lengthLength;
  std::array<std::uint64_t, kMaxMatch + 1> runBits;  // length, then the code of distance 1
  std::array<std::uint8_t, kMaxMatch + 1> runLength;
  std::array<std::uint16_t, kDistanceSymbols> distanceBits;
  std::array<std::uint8_t, kDistanceSymbols> distanceLength;
};

struct Encoder {
  const CodeTables& tables;
  BitWriter bits;

  void literal(std::uint8_t byte) {
    bits.put(tables.literalBits[byte], tables.literalLength[byte]);
  }
  void run(std::size_t length) { bits.put(tables.runBits[length], tables.runLength[length]); }
  void match(std::size_t length, std::size_t distance) {
    const DistanceSymbol d = distanceSymbol(distance);
    bits.put(tables.lengthBits[length], tables.lengthLength[length]);
    const unsigned codeLength = tables.distanceLength[d.symbol];
    bits.put(tables.distanceBits[d.symbol] | std::uint64_t{distance - d.base} << codeLength,
             codeLength + d.extraBits);
  }
};

struct Rows {
  const std::uint8_t* rgba;
  std::size_t rowBytes, height;
};

template <class Scan>
[[gnu::always_inline]] inline void sampleRows(const Rows& rows, Histogram& histogram) {
  Window window(rows.rowBytes + 1);
  for (std::size_t y = 0; y < rows.height; y += kSampleRowStep) {
    const std::uint8_t* cur = rows.rgba + y * rows.rowBytes;
    window.restart();
    std::uint8_t* filtered = window.append(rows.rowBytes + 1);
    filterRow(cur, y == 0 ? nullptr : cur - rows.rowBytes, rows.rowBytes, filtered);
    tokenize<Scan>(window, filtered, filtered + rows.rowBytes + 1, histogram);
    histogram.bytes += rows.rowBytes + 1;
  }
}

// Filters and encodes every row; returns the Adler-32 of the filtered bytes.
template <class Scan>
[[gnu::always_inline]] inline std::uint32_t encodeRows(const Rows& rows, const CodeTables& tables,
                                                       BitWriter& bits) {
  // A local writer, so that the compiler can keep its state in registers.
  Encoder encoder{tables, bits};
  Window window(rows.rowBytes + 1);
  std::uint32_t adler = 1;
  for (std::size_t y = 0; y < rows.height; ++y) {
    const std::uint8_t* cur = rows.rgba + y * rows.rowBytes;
    std::uint8_t* filtered = window.append(rows.rowBytes + 1);
    filterRow(cur, y == 0 ? nullptr : cur - rows.rowBytes, rows.rowBytes, filtered);
    adler = libdeflate_adler32(adler, filtered, rows.rowBytes + 1);
    tokenize<Scan>(window, filtered, filtered + rows.rowBytes + 1, encoder);
  }
  bits = encoder.bits;
  return adler;
}

void sampleRowsPortable(const Rows& rows, Histogram& histogram) {
  sampleRows<PortableScan>(rows, histogram);
}
std::uint32_t encodeRowsPortable(const Rows& rows, const CodeTables& tables, BitWriter& bits) {
  return encodeRows<PortableScan>(rows, tables, bits);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void sampleRowsAvx2(const Rows& rows, Histogram& histogram) {
  sampleRows<Avx2Scan>(rows, histogram);
}
[[gnu::target("avx2")]] std::uint32_t encodeRowsAvx2(const Rows& rows, const CodeTables& tables,
                                                     BitWriter& bits) {
  return encodeRows<Avx2Scan>(rows, tables, bits);
}
#endif

CodeTables makeCodeTables(const HuffmanCode& literalLength, const HuffmanCode& distance) {
  CodeTables tables{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    tables.literalBits[byte] = literalLength.codes[byte];
    tables.literalLength[byte] = literalLength.lengths[byte];
  }
  for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
    const LengthSymbol& s = kLengthSymbols[length];
    const unsigned codeLength = literalLength.lengths[s.symbol];
    tables.lengthBits[length] = literalLength.codes[s.symbol] | (length - s.base) << codeLength;
    tables.lengthLength[length] = static_cast<std::uint8_t>(codeLength + s.extraBits);
    tables.runBits[length] = tables.lengthBits[length] | std::uint64_t{distance.codes[0]}
                                                             << tables.lengthLength[length];
    tables.runLength[length] =
        static_cast<std::uint8_t>(tables.lengthLength[length] + distance.lengths[0]);
  }
  for (std::size_t symbol = 0; symbol < kDistanceSymbols; ++symbol) {
    tables.distanceBits[symbol] = distance.codes[symbol];
    tables.distanceLength[symbol] = distance.lengths[symbol];
  }
  return tables;
}

// The head of a dynamic-Huffman final block: all 286 literal/length and 30 distance code
// lengths, each sent with the code-length code (no run-length symbols: the head is a few hundred
// bytes of a multi-megabyte stream).
void writeBlockHead(BitWriter& bits, const HuffmanCode& literalLength,
                    const HuffmanCode& distance) {
  constexpr std::uint8_t kCodeLengthOrder[] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::vector<std::uint8_t> lengths(literalLength.lengths);
  lengths.insert(lengths.end(), distance.lengths.begin(), distance.lengths.end());
  std::array<std::uint32_t, 19> counts{};
  for (auto length : lengths) ++counts[length];
  const HuffmanCode lengthCode = buildHuffmanCode(counts, kMaxCodeLengthCodeLength);

  bits.put(1, 1);  // final block
  bits.put(2, 2);  // dynamic Huffman codes
  bits.put(literalLength.lengths.size() - 257, 5);
  bits.put(distance.lengths.size() - 1, 5);
  bits.put(std::size(kCodeLengthOrder) - 4, 4);
  for (auto symbol : kCodeLengthOrder) bits.put(lengthCode.lengths[symbol], 3);
  for (auto length : lengths) bits.put(lengthCode.codes[length], lengthCode.lengths[length]);
}

}  // namespace

SimdLevel bestSimdLevel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
#endif
  return SimdLevel::kPortable;
}

ScreenDeflater::ScreenDeflater(const std::uint8_t* rgba, std::size_t width, std::size_t height,
                               SimdLevel simd)
    : rgba_(rgba), width_(width), height_(height), simd_(simd) {
  const Rows rows{rgba_, width_ * kBytesPerPixel, height_};
  Histogram histogram;
#if defined(__x86_64__)
  if (simd_ == SimdLevel::kAvx2) {
    sampleRowsAvx2(rows, histogram);
  } else {
    sampleRowsPortable(rows, histogram);
  }
#else
  sampleRowsPortable(rows, histogram);
#endif
  // Every symbol stays encodable: rows outside the sample may hold any byte, run or distance.
  for (auto& count : histogram.literalLength) ++count;
  for (auto& count : histogram.distance) ++count;
  literalLengthCode_ = buildHuffmanCode(histogram.literalLength, kMaxCodeLength);
  distanceCode_ = buildHuffmanCode(histogram.distance, kMaxCodeLength);

  std::uint64_t bits = histogram.extraBits;
  for (std::size_t s = 0; s < kLiteralLengthSymbols; ++s) {
    bits += std::uint64_t{histogram.literalLength[s] - 1} * literalLengthCode_.lengths[s];
  }
  for (std::size_t s = 0; s < kDistanceSymbols; ++s) {
    bits += std::uint64_t{histogram.distance[s] - 1} * distanceCode_.lengths[s];
  }
  estimatedRatio_ = static_cast<double>(bits) / (8.0 * static_cast<double>(histogram.bytes));
}

std::size_t ScreenDeflater::compressBound() const {
  // At most 15 bits a byte (a literal; a run costs at most 35 bits for 3 bytes, a match 48 bits
  // for 4), the block
  // head (under 300 bytes), the zlib header and Adler-32, and the writer's 8 bytes of slack.
  const std::size_t filtered = height_ * (width_ * kBytesPerPixel + 1);
  return filtered / 8 * 15 + 15 + 512;
}

std::size_t ScreenDeflater::compress(std::uint8_t* out) const {
  const CodeTables tables = makeCodeTables(literalLengthCode_, distanceCode_);

  out[0] = 0x78;  // deflate, 32 KiB window
  out[1] = 0x01;  // fastest compression; header check bits
  BitWriter bits(out + 2);
  writeBlockHead(bits, literalLengthCode_, distanceCode_);
  const Rows rows{rgba_, width_ * kBytesPerPixel, height_};
  std::uint32_t adler;
#if defined(__x86_64__)
  adler = simd_ == SimdLevel::kAvx2 ? encodeRowsAvx2(rows, tables, bits)
                                    : encodeRowsPortable(rows, tables, bits);
#else
  adler = encodeRowsPortable(rows, tables, bits);
#endif
  bits.put(literalLengthCode_.codes[kEndOfBlock], literalLengthCode_.lengths[kEndOfBlock]);
  std::uint8_t* end = bits.finish();
  for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<std::uint8_t>(adler >> shift);
  return static_cast<std::size_t>(end - out);
}

}  // namespace helper
