// The text helpers: formatting into a string of any length, the first-occurrence
// replacement, the eight-character value text and character removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "textutils.h"

namespace {

struct FormatCase {
  const char* name;
  std::function<std::string()> format;
  std::string expected;
};

// A format that is not a literal, so the compiler lets an empty one through.
const std::string kEmptyFormat;

const FormatCase kFormatCases[] = {
    {"EmptyFormat", [] { return FormatString(kEmptyFormat.c_str()); }, ""},
    {"HexFieldWithBlank", [] { return FormatString("%.2X ", 171); }, "AB "},
    {"AddressDigits", [] { return FormatString("%.2X%.2X%.2X", 0x01, 0x23, 0x45); }, "012345"},
    {"LongerThanTwiceTheFormat", [] { return FormatString("%s", "0123456789"); }, "0123456789"},
    {"OneShortOfFirstSize", [] { return FormatString("%s", "abc"); }, "abc"},
    {"ExactlyFirstSize", [] { return FormatString("%s", "abcd"); }, "abcd"},
    {"OneOverFirstSize", [] { return FormatString("%s", "abcde"); }, "abcde"},
    {"VeryLong", [] { return FormatString("%.3000d", 7); }, std::string(2999, '0') + "7"},
    {"NulCharacterEndsText", [] { return FormatString("a%cb", 0); }, "a"},
    {"NoConversions", [] { return FormatString("plain text"); }, "plain text"},
    // The formatter fails on a character the C locale cannot write: every attempt fails,
    // and after a bounded number of them the result is empty.
    {"FormatterErrorGivesEmpty", [] { return FormatString("x%lsy", L"\u00E9"); }, ""},
};

class FormatStringTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatStringTest, GivesTheWholeText) { EXPECT_EQ(GetParam().format(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Formats, FormatStringTest, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

struct ReplaceCase {
  const char* name;
  std::string text;
  std::string find;
  std::string replacement;
  std::string expected;
  int result;
};

const ReplaceCase kReplaceCases[] = {
    {"ShortensExponent", "1.0000e+06", "e+0", "e", "1.0000e6", 1},
    {"NotFoundLeavesText", "1.0000e+10", "e+0", "e", "1.0000e+10", 0},
    {"OnlyFirstOccurrence", "a-b-c", "-", "+", "a+b-c", 1},
    {"EmptySearchInsertsInFront", "abc", "", "x", "xabc", 1},
    {"Grows", "abc", "b", "BBB", "aBBBc", 1},
    {"EmptyText", "", "a", "b", "", 0},
    {"WholeText", "abc", "abc", "", "", 1},
};

class ReplaceFirstTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFirstTest, ReplacesOnlyTheFirstOccurrence) {
  std::string text = GetParam().text;
  EXPECT_EQ(ReplaceFirst(text, GetParam().find, GetParam().replacement), GetParam().result);
  EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReplaceFirstTest, testing::ValuesIn(kReplaceCases),
                         [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

struct ValueCase {
  const char* name;
  float value;
  std::string expected;
};

const ValueCase kValueCases[] = {
    {"Zero", 0.0f, "0.00e+00"},
    {"NegativeZero", -0.0f, "0-0.00e0"},
    {"SmallPositive", 0.00005f, "5.000e-5"},
    {"SmallNegative", -0.00005f, "-5.00e-5"},
    {"FloatNearestTenThousandth", 0.0001f, "1.000e-4"},
    {"OneAndAHalf", 1.5f, "1.500000"},
    {"MinusOneAndAHalf", -1.5f, "-1.50000"},
    {"Ten", 10.0f, "10.00000"},
    {"RoundsUpToMinusTen", -9.999999f, "-10.0000"},
    {"TwelveAndAHalf", 12.5f, "12.50000"},
    {"MinusTwelveAndAHalf", -12.5f, "-12.5000"},
    {"HundredBand", 123.25f, "123.2500"},
    {"ThousandBand", -1234.5f, "-1234.50"},
    {"TenThousandBand", 12345.5f, "12345.50"},
    {"LargePositive", 123456.5f, "123456.5"},
    {"LargeNegative", -123456.5f, "-1.235e5"},
    {"Million", 1e6f, "1.0000e6"},
    {"MinusOneAndAHalfMillion", -1.5e6f, "-1.500e6"},
    {"TenToTheTen", 1e10f, "1.0000e+"},
    {"TinyNegativeExponentOfTwoDigits", 1.5e-12f, "1.500e-1"},
    {"Infinity", std::numeric_limits<float>::infinity(), "00000inf"},
    {"MinusInfinity", -std::numeric_limits<float>::infinity(), "0000-inf"},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), "00000nan"},
};

class FormatValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(FormatValueTest, GivesEightCharacters) { EXPECT_EQ(FormatValue(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Values, FormatValueTest, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

TEST(FormatValue, EveryFloatGivesExactlyEightCharacters) {
  std::mt19937 generator(2024);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t pattern = bits(generator);
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    ASSERT_EQ(FormatValue(value).size(), 8u) << value;
  }
  for (const float value : {1e-45f, -1e-45f, 9.9999e-5f, 1e38f, -1e38f, 99999.99f, 999999.9f})
    EXPECT_EQ(FormatValue(value).size(), 8u) << value;
}

struct RemoveCase {
  const char* name;
  std::string set;
  std::string text;
  std::string expected;
};

const RemoveCase kRemoveCases[] = {
    {"BlankAndHyphen", " -", "a-b c", "abc"},
    {"TextShorterThanSetUnchanged", "abcd", "abc", "abc"},
    {"TextAsLongAsSetAllRemoved", "abcd", "dcba", ""},
    {"EmptySet", "", "a-b", "a-b"},
    {"CaseMatters", "a", "aAa", "A"},
    {"HighBytes", "\xE9", "caf\xE9 \xE9t\xE9", "caf t"},
    {"EveryOccurrence", "x", "xaxxbx", "ab"},
    {"NulInSet", std::string("\0", 1), std::string("a\0b", 3), "ab"},
};

class RemoveCharsTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveCharsTest, RemovesTheSetsCharacters) {
  EXPECT_EQ(RemoveChars(GetParam().set, GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sets, RemoveCharsTest, testing::ValuesIn(kRemoveCases),
                         [](const testing::TestParamInfo<RemoveCase>& info) { return info.param.name; });

}  // namespace
