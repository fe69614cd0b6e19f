// Page acknowledgements and the checksum: late and split answers, and every form of the
// answer to "*GCK", with what each leads to.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "update_test_support.h"

namespace qytest {
namespace {

TEST(PageAcknowledgement, ALateAddressAckFailsItsOwnExchangeAndCountsForThePage) {
  // The first "*ADD" is answered 300 ms after it, after its 200 ms read: the page read
  // begins with it, so only the address is reported.
  const Outcome o = RunScenario(OneDevice(WithFault(Healthy(), Command::kAdd, FaultKind::kLate, 1, 300)));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.BoxTexts(),
            (std::vector<std::string>{"You are about to update your QY", "1 - NO ACK recevied", "Update completed!"}));
  EXPECT_EQ(o.devices[0].pages.size(), 2u);
}

TEST(PageAcknowledgement, ASplitPageAckFailsBothReadsAndShowsTheReply) {
  // "ACK\r\n" of the first page split after "A": the page read gets "A", the next
  // address read begins with the rest.
  const Outcome o =
      RunScenario(OneDevice(WithFault(Healthy(), Command::kFla, FaultKind::kSplit, 1, 800, 1)));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{"You are about to update your QY", "2 - NO ACK recevied", "A",
                                                    "1 - NO ACK recevied", "Update completed!"}));
}

TEST(PageAcknowledgement, AnUnacknowledgedPageIsStillPartOfTheChecksum) {
  // Every page gets NACK: each is reported, each is still written, and the checksums agree.
  const Outcome o = RunScenario(OneDevice(WithFault(Healthy(), Command::kFla, FaultKind::kNack)));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.BoxTexts(), (std::vector<std::string>{"You are about to update your QY", "2 - NO ACK recevied",
                                                    "NACK\r\n", "2 - NO ACK recevied", "NACK\r\n",
                                                    "Update completed!"}));
  EXPECT_TRUE(o.Committed());
}

struct ChecksumCase {
  const char* name;
  DeviceConfig device;
  bool withNumber;     // the file's name carries the number (so that it matches the device)
  int exitCode;
  const char* lastBox;
  bool committed;
  int firmwareQueries;  // "*GFW" sent in all
};

const ChecksumCase kChecksumCases[] = {
    {"Matches", Healthy(), true, 0, "Update completed!", true, 1},
    {"Differs", WithFault(Healthy(), Command::kGck, FaultKind::kWrongChecksum), true, 1,
     "There was a problem with the update", false, 1},
    {"NoAnswer", WithFault(Healthy(), Command::kGck, FaultKind::kNoAnswer), true, 1,
     "There was a problem with the update", false, 1},
    {"NotSupportedWithNumber", WithFault(Healthy(true), Command::kGck, FaultKind::kNotSupported), true, 0,
     "Update completed!", true, 2},
    {"NotSupportedWithoutNumber", WithFault(Healthy(false), Command::kGck, FaultKind::kNotSupported), false, 1,
     "There was a problem with the update firmware", false, 2},
};

void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.name; }

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(Checksum, DecidesTheCommitAndTheExitCode) {
  const ChecksumCase& c = GetParam();
  const Outcome o = RunScenario(OneDevice(c.device, c.withNumber ? "fw_730418.txt" : "fw.txt"));
  EXPECT_EQ(o.exitCode, c.exitCode);
  ASSERT_FALSE(o.BoxTexts().empty());
  EXPECT_EQ(o.BoxTexts().back(), c.lastBox);
  EXPECT_EQ(o.Committed(), c.committed);
  EXPECT_EQ(o.devices[0].guards.empty(), !c.committed);
  int queries = 0;
  for (const auto& command : o.devices[0].commands) queries += command.command == Command::kGfw;
  EXPECT_EQ(queries, c.firmwareQueries);
}

INSTANTIATE_TEST_SUITE_P(Forms, Checksum, ::testing::ValuesIn(kChecksumCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplyForm {
  const char* name;
  // {crc} is the device's checksum; the test puts in {image} (that of the two pages),
  // {image in lower case} and {first page} (that of the first page alone).
  const char* reply;
  bool committed;
};

const ReplyForm kReplyForms[] = {
    {"DigitsCrLf", "{crc}\r\n", true},
    {"CrLfBefore", "\r\n{crc}", true},
    {"NoLineEnd", "{crc}", true},
    {"ThenAck", "{crc} ACK\r\n", false},
    {"InvalidCommandWithoutLineEnd", "Invalid Command", false},
    {"TheImagesChecksum", "{image}\r\n", true},
    {"LowerCaseDigits", "{image in lower case}\r\n", false},
    {"TrailingBlank", "{crc} \r\n", false},
    {"CrLfInFront", "\r\n{crc}\r\n", true},
    {"AnotherImagesChecksum", "{first page}\r\n", false},
};

void PrintTo(const ReplyForm& f, std::ostream* os) { *os << f.name; }

void Replace(std::string& text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

class ChecksumReply : public ::testing::TestWithParam<ReplyForm> {};

TEST_P(ChecksumReply, IsComparedWithoutItsLineEnds) {
  std::string reply = GetParam().reply;
  std::string lower = ChecksumText();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, ChecksumText()) << "no letter in the image's checksum to write in lower case";
  ASSERT_NE(ChecksumText(1), ChecksumText()) << "the first page alone has the image's checksum";
  Replace(reply, "{image}", ChecksumText());
  Replace(reply, "{image in lower case}", lower);
  Replace(reply, "{first page}", ChecksumText(1));
  DeviceConfig device = Healthy();
  device.For(Command::kGck).reply = reply;
  const Outcome o = RunScenario(OneDevice(device));
  EXPECT_EQ(o.Committed(), GetParam().committed);
  EXPECT_EQ(o.exitCode, GetParam().committed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, ChecksumReply, ::testing::ValuesIn(kReplyForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qytest
