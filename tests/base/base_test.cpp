/*
 * Tests the byte-level helpers. It checks how the bounded reader reads fields and strings from
 * truncated input, and how the big-endian writer lays out reals and booleans. It also covers UTF-8
 * and CP932 conversion, strict and lenient decimal parsing, and how monotonic times map onto
 * steady_clock. The table-driven tests loop under SCOPED_TRACE so a failure names its case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/code_page.h"
#include "base/decimal.h"
#include "base/monotonic_clock.h"

namespace tarvel::base {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteReader, TruncatedFieldsAreNotReadAndKeepTheirValue) {
  const Bytes data = ByteWriter().i32be(-2).u16be(0xBEEF).u8(7).take();
  // len runs from 0 through 7 inclusive, cutting the 4 + 2 + 1 byte stream at every point, from
  // empty to whole.
  for (std::size_t len = 0; len <= data.size(); ++len) {
    SCOPED_TRACE(len);
    ByteReader r(std::span<const std::uint8_t>(data).first(len));
    // Sentinel starting values show whether a failed read wrote to its output.
    std::int32_t a = 111;
    std::uint16_t b = 222;
    std::uint8_t c = 33;
    // A decoder reads field after field and stops at the first that is not wholly there.
    const bool all = r.readI32be(&a) && r.readU16be(&b) && r.readU8(&c);
    EXPECT_EQ(all, len == data.size());
    // For example, at len 5 the i32 read succeeds and sets a to -2 at position 4. The u16 read
    // then finds only one byte and fails, and && skips the u8 read, so b and c keep 222 and 33.
    EXPECT_EQ(a, len >= 4 ? -2 : 111);
    EXPECT_EQ(b, len >= 6 ? 0xBEEF : 222);
    EXPECT_EQ(c, len >= 7 ? 7 : 33);
    // The failed read did not move the cursor.
    EXPECT_EQ(r.position(), len >= 7 ? 7u : len >= 6 ? 6u : len >= 4 ? 4u : 0u);
  }
}

TEST(ByteReader, StringsEndAtTheirTerminatorOrTheEndOfThePayload) {
  struct Case {
    const char* name;
    Bytes data;
    std::vector<std::string> strings;
  };
  // "no terminator" shows that the last string runs to the end of the payload. "empty string"
  // shows that a leading zero yields "" and reading goes on. "nothing" yields no string at all.
  const Case cases[] = {
      {"two strings", {'A', 'B', 0, 'C', 0}, {"AB", "C"}},
      {"no terminator", {'A', 'B', 'C'}, {"ABC"}},
      {"empty string", {0, 'X', 0}, {"", "X"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(c.data);
    std::vector<std::string> got;
    std::string s;
    while (r.readCString(&s)) got.push_back(s);
    EXPECT_EQ(got, c.strings);
    EXPECT_TRUE(r.atEnd());
  }
  const Bytes field = {'N', 'A', 'M', 'E', 0, 'z', 'z', 'z', 1, 2};
  ByteReader r(field);
  std::string s;
  // The fixed field consumes all 8 bytes even though the text stops at the zero at index 4; the
  // bytes after the terminator are dropped.
  ASSERT_TRUE(r.readFixedString(8, &s));
  EXPECT_EQ(s, "NAME");
  EXPECT_EQ(r.position(), 8u);
  // Only 2 bytes remain, so a 3-byte field fails and leaves s as it was.
  EXPECT_FALSE(r.readFixedString(3, &s));
  EXPECT_EQ(s, "NAME");
}

// The link dates frames with MonotonicNs and the models time moves on steady_clock: one clock.
TEST(MonotonicClock, AFrameTimeIsASteadyClockTime) {
  // Bracketing the converted frame time between two steady_clock readings proves it lies on that
  // clock's timeline.
  const auto before = std::chrono::steady_clock::now();
  const auto at = SteadyAt(MonotonicNs());
  const auto after = std::chrono::steady_clock::now();
  EXPECT_LE(before, at);
  EXPECT_LE(at, after);
}

TEST(ByteWriter, RealsTravelMostSignificantByteFirst) {
  // The expected bytes are the IEEE-754 patterns of 1.0 in double and single precision, high byte
  // first.
  EXPECT_EQ(ByteWriter().f64be(1.0).take(), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ByteWriter().f32be(1.0f).take(), (Bytes{0x3F, 0x80, 0, 0}));
  // A boolean takes four bytes, a big-endian 1 or 0.
  EXPECT_EQ(ByteWriter().boolean(true).boolean(false).take(), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
  double back = 0;
  const Bytes b = ByteWriter().f64be(-2.5).take();
  ASSERT_TRUE(ByteReader(b).readF64be(&back));
  EXPECT_EQ(back, -2.5);
}

TEST(CodePage, JapaneseRoundTripsAndBadInputIsReplaced) {
  const std::string utf8 = "\xE7\x9C\x9F\xE7\xA9\xBA";  // "vacuum" in Japanese
  const std::string sjis = Utf8ToCp932(utf8);
  EXPECT_EQ(sjis, "\x90\x5E\x8B\xF3");
  EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
  // ASCII text passes through unchanged.
  EXPECT_EQ(Utf8ToCp932("AB"), "AB");
  // A character CP932 lacks becomes one '?'; a broken byte sequence never throws.
  EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80"
                        "b"),
            "a?b");
  // A lone lead byte at the end becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(Cp932ToUtf8("A\x81"), "A\xEF\xBF\xBD");
}

TEST(Decimal, WholeTextsOnlyAndOnlyInRange) {
  const struct {
    const char* text;
    std::optional<double> real;
    std::optional<std::int64_t> integer;
  } cases[] = {
      {"1.5", 1.5, std::nullopt},
      {"-2e3", -2000.0, std::nullopt},
      {"+7", 7.0, 7},
      {".5", 0.5, std::nullopt},
      {"42", 42.0, 42},
      {"+-1", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"1.5x", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},
      {"9223372036854775808", 9223372036854775808.0, std::nullopt},
      {"-9223372036854775808", -9223372036854775808.0, INT64_MIN},
  };
  // ParseReal accepts a sign, a leading dot and an exponent, but rejects trailing text, commas,
  // hex and overflow such as 1e999. ParseInteger also needs pure digits, so 2^63 is a valid real
  // but no int64, while -2^63 fits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseReal(c.text), c.real);
    EXPECT_EQ(ParseInteger(c.text), c.integer);
  }
  // LeadingInteger skips leading spaces and stops at the first non-digit. It returns 0 when there
  // are no digits and saturates at INT64_MAX.
  EXPECT_EQ(LeadingInteger("  -12abc"), -12);
  EXPECT_EQ(LeadingInteger("abc"), 0);
  EXPECT_EQ(LeadingInteger("99999999999999999999"), INT64_MAX);
  EXPECT_EQ(FormatReal(0.46), "0.46");
  // 0.1 + 0.2 is not exactly 0.3, so this checks that FormatReal keeps enough digits for ParseReal
  // to return the very same double.
  EXPECT_EQ(ParseReal(FormatReal(0.1 + 0.2)), 0.1 + 0.2);
}

}  // namespace
}  // namespace tarvel::base
