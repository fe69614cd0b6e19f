// The window's texts from the layer's bytes: UTF-8 when the bytes are well-formed UTF-8,
// otherwise every byte in Windows-1252, CR LF as one line break, and never nothing for
// something.
#include <gtest/gtest.h>

#include <string>

#include "wx_text.h"

namespace {

struct Case {
  const char* name;
  std::string bytes;
  std::u32string shown;
};

TEST(WindowTextTest, ShowsUtf8AsItselfAndOtherBytesInTheAnsiCodePage) {
  const Case cases[] = {
      {"empty", "", U""},
      {"plain ASCII", "2 - NO ACK recevied", U"2 - NO ACK recevied"},
      {"UTF-8 file name", "/home/u/Gr\xC3\xB6\xC3\x9F" "e/fw_\xE2\x82\xAC.txt", U"/home/u/Gr\u00F6\u00DFe/fw_\u20AC.txt"},
      {"UTF-8 past the basic plane", "\xF0\x9F\x94\x8C plug", U"\U0001F50C plug"},
      {"a reply with line noise", "ACK\x80\xFF\r\n", U"ACK\u20AC\u00FF\n"},
      // A CR LF pair is one line break, in UTF-8 and in the code page alike; a lone CR stays.
      {"two sentences on two lines",
       "The firmware number does not match the detected hardware.\r\nDo you want to proceed anyway?",
       U"The firmware number does not match the detected hardware.\nDo you want to proceed anyway?"},
      {"line breaks around a UTF-8 name", "\r\nGr\xC3\xB6\xC3\x9F" "e\n\r", U"\nGr\u00F6\u00DFe\n\r"},
      {"the upper half of 1252", "\x85\x91\x92\x99\x9F\xA0\xC9\xE9", U"\u2026\u2018\u2019\u2122\u0178\u00A0\u00C9\u00E9"},
      {"bytes 1252 leaves undefined", "\x81\x8D\x8F\x90\x9D", U"\u0081\u008D\u008F\u0090\u009D"},
      // One bad byte sends the whole text to the code page, the well-formed part too.
      {"UTF-8 with a stray byte", "\xC3\xA9t\xE9", U"\u00C3\u00A9t\u00E9"},
      {"cut sequence at the end", "page \xE2\x82", U"page \u00E2\u201A"},
      {"overlong slash", "\xC0\xAF", U"\u00C0\u00AF"},
      {"encoded surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC"},
      {"lone continuation byte", "\x80", U"\u20AC"},
  };
  for (const Case& c : cases) {
    const wxString shown = qymfc::detail::WindowText(c.bytes);
    std::u32string got;
    for (wxString::const_iterator it = shown.begin(); it != shown.end(); ++it)
      got.push_back(static_cast<char32_t>((*it).GetValue()));
    EXPECT_EQ(got, c.shown) << c.name;
    EXPECT_EQ(shown.empty(), c.bytes.empty()) << c.name;
  }
}

}  // namespace
