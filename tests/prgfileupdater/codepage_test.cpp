// Conversion between the ANSI code page (Windows-1252) and UTF-16: the two Win32 calls as
// documented, and ToWide/ToNarrow on top of them.
#include <gtest/gtest.h>
#include <win32/errors.h>
#include <win32/stringapiset.h>

#include <cstring>
#include <string>
#include <vector>

#include "textutils.h"

namespace {

using WideString = std::basic_string<WCHAR>;

struct PairCase {
  const char* name;
  std::string narrow;
  WideString wide;
};

// Both directions hold for each pair.
const PairCase kPairCases[] = {
    {"Ascii", "QY Updater", u"QY Updater"},
    {"Euro", "\x80", u"\u20AC"},
    {"Latin1", "caf\xE9 \xFC\xDF", u"caf\u00E9 \u00FC\u00DF"},
    {"Quotes", "\x93" "a" "\x94", u"\u201Ca\u201D"},
    {"UndefinedBytesAreControls", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    {"NulInside", std::string("a\0b", 3), WideString(u"a\0b", 3)},
    {"OnlyNul", std::string(1, '\0'), WideString(1, u'\0')},
};

class CodePagePairs : public testing::TestWithParam<PairCase> {};

TEST_P(CodePagePairs, ConvertBothWays) {
  EXPECT_EQ(ToWide(GetParam().narrow), GetParam().wide);
  EXPECT_EQ(ToNarrow(GetParam().wide), GetParam().narrow);
}

INSTANTIATE_TEST_SUITE_P(Texts, CodePagePairs, testing::ValuesIn(kPairCases),
                         [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST(CodePage, EveryByteRoundTrips) {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  const WideString wide = ToWide(allBytes);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0x41], u'A');
  EXPECT_EQ(wide[0x9F], u'\u0178');
  EXPECT_EQ(ToNarrow(wide), allBytes);
}

struct LackingCase {
  const char* name;
  WideString wide;
  std::string narrow;
};

// Each UTF-16 unit the code page lacks becomes the default character; no best fit.
const LackingCase kLackingCases[] = {
    {"Cyrillic", u"\u0416x", "?x"},
    {"LatinExtended", u"\u0100", "?"},
    {"SurrogatePairGivesTwo", u"a\U0001F600b", "a??b"},
    {"LoneHighSurrogate", WideString(1, char16_t(0xD800)) + u"z", "?z"},
    {"LoneLowSurrogateAtEnd", u"z" + WideString(1, char16_t(0xDC00)), "z?"},
    {"C1NotInCodePage", u"\u0080", "?"},
};

class CodePageLacking : public testing::TestWithParam<LackingCase> {};

TEST_P(CodePageLacking, GivesTheDefaultCharacter) { EXPECT_EQ(ToNarrow(GetParam().wide), GetParam().narrow); }

INSTANTIATE_TEST_SUITE_P(Units, CodePageLacking, testing::ValuesIn(kLackingCases),
                         [](const testing::TestParamInfo<LackingCase>& info) { return info.param.name; });

TEST(CodePage, EmptyInputGivesEmptyResult) {
  EXPECT_EQ(ToWide(""), WideString());
  EXPECT_EQ(ToNarrow(WideString()), "");
}

TEST(MultiByteToWideChar, SizeQueryThenConversion) {
  const char input[] = "ab\x80";
  WCHAR output[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, input, 3, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, input, 3, output, 0), 3);
  EXPECT_EQ(output[0], u'#') << "a size query writes nothing";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, input, 3, output, 3), 3);
  EXPECT_EQ(WideString(output, 4), u"ab\u20AC#") << "no terminator for an explicit length";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, input, -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, input, -1, output, 8), 4);
  EXPECT_EQ(WideString(output, 4), WideString(u"ab\u20AC\0", 4));
}

TEST(WideCharToMultiByte, SizeQueryDefaultCharAndReport) {
  const WCHAR input[] = u"a\u0416\u00E9";
  char output[8];
  std::memset(output, '#', sizeof output);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, input, 3, nullptr, 0, nullptr, nullptr), 3);
  BOOL bUsed = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, input, 3, output, 3, nullptr, &bUsed), 3);
  EXPECT_EQ(std::string(output, 4), "a?\xE9#");
  EXPECT_EQ(bUsed, TRUE);
  const char star = '*';
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, input, 3, output, 8, &star, &bUsed), 3);
  EXPECT_EQ(std::string(output, 3), "a*\xE9");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, input, 1, output, 8, nullptr, &bUsed), 1);
  EXPECT_EQ(bUsed, FALSE);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, input, -1, output, 8, nullptr, nullptr), 4);
  EXPECT_EQ(output[3], '\0');
}

struct RejectCase {
  const char* name;
  UINT nCodePage;
  DWORD dwFlags;
  bool bNullInput;
  int nInput;
  bool bNullOutput;
  int nOutput;
  DWORD dwError;
};

constexpr DWORD kErrorInvalidFlags = 1004;  // ERROR_INVALID_FLAGS

// Each of these fails with 0 and the same last error in both directions.
const RejectCase kRejectCases[] = {
    {"InputLengthZero", CP_ACP, 0, false, 0, false, 8, ERROR_INVALID_PARAMETER},
    {"InputLengthZeroSizeQuery", CP_ACP, 0, false, 0, true, 0, ERROR_INVALID_PARAMETER},
    {"InputLengthBelowMinusOne", CP_ACP, 0, false, -2, false, 8, ERROR_INVALID_PARAMETER},
    {"NullInput", CP_ACP, 0, true, 3, false, 8, ERROR_INVALID_PARAMETER},
    {"NegativeOutputSize", CP_ACP, 0, false, 3, false, -1, ERROR_INVALID_PARAMETER},
    {"NullOutputWithSize", CP_ACP, 0, false, 3, true, 8, ERROR_INVALID_PARAMETER},
    {"OutputTooSmall", CP_ACP, 0, false, 3, false, 2, ERROR_INSUFFICIENT_BUFFER},
    {"OtherCodePage", 437, 0, false, 3, false, 8, ERROR_INVALID_PARAMETER},
    {"Flags", CP_ACP, 1, false, 3, false, 8, kErrorInvalidFlags},
};

class CodePageRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(CodePageRejects, FailsWithZero) {
  const RejectCase& c = GetParam();
  const char narrow[] = "abc";
  const WCHAR wide[] = u"abc";
  WCHAR wideOut[8];
  char narrowOut[8];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(MultiByteToWideChar(c.nCodePage, c.dwFlags, c.bNullInput ? nullptr : narrow, c.nInput,
                                c.bNullOutput ? nullptr : wideOut, c.nOutput),
            0);
  EXPECT_EQ(GetLastError(), c.dwError);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(c.nCodePage, c.dwFlags, c.bNullInput ? nullptr : wide, c.nInput,
                                c.bNullOutput ? nullptr : narrowOut, c.nOutput, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), c.dwError);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CodePageRejects, testing::ValuesIn(kRejectCases),
                         [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

TEST(CodePage, LargeTextConvertsWhole) {
  std::string narrow;
  for (int i = 0; i < 100000; ++i) narrow.push_back(static_cast<char>(i % 251 + 1));
  const WideString wide = ToWide(narrow);
  ASSERT_EQ(wide.size(), narrow.size());
  EXPECT_EQ(ToNarrow(wide), narrow);
}

}  // namespace
