/*
 * Runs DeviceModel through whole updates and single commands, and checks what it answers and what
 * it records. HostStream builds the byte stream of an update over AwkwardPages, ending with the
 * commit guard. The stream is fed byte by byte at its own times, in one piece, and in random
 * bursts, and each way must give the same joined answers and the same record: commands in order,
 * pages in flash at their addresses, one erase, one checksum answer and a commit. Further tests
 * pin down which pages the checksum covers, the address range, the read-back format, the guard
 * word, the reply templates and how junk bytes are skipped.
 */
#include "qysim/device_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_stream.h"
#include "qy_build_config.h"
#include "qysim/crc16_xmodem.h"

namespace {

using qysim::Command;
using qysim::DeviceConfig;
using qysim::DeviceModel;
using qysim::Reply;

// Only the bytes are kept, not the times, so answers split over different numbers of replies still
// compare equal.
std::string Joined(const std::vector<Reply>& replies) {
  std::string all;
  for (const Reply& r : replies) all += r.bytes;
  return all;
}

// Feeds each timed chunk in order and gathers every reply, which lets one call play a whole
// scripted exchange.
std::vector<Reply> FeedAll(DeviceModel& model, const std::vector<std::pair<uint64_t, std::string>>& input) {
  std::vector<Reply> out;
  for (const auto& [at, bytes] : input) {
    for (Reply& r : model.Feed(bytes, at)) out.push_back(std::move(r));
  }
  return out;
}

// Pads to four upper-case hex digits, so a checksum of 0 reads "0000".
std::string Crc4(uint16_t crc) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%.4X", static_cast<unsigned>(crc));
  return digits;
}

// std::map visits pages by ascending address, and each page's CRC starts from the previous result,
// so the value is the CRC of all pages joined in that order.
uint16_t CrcOfPages(const std::map<uint32_t, std::string>& pages) {
  uint16_t crc = 0;
  for (const auto& [address, data] : pages) crc = qysim::Crc16Xmodem(crc, data);
  return crc;
}

// One version line, one firmware line and an ACK for the erase, then two ACKs per page (address
// and data), then the checksum line; the commit adds nothing. For 3 pages that makes 3 lines, then
// 6 ACKs, then one checksum.
std::string ExpectedUpdateAnswers(const std::map<uint32_t, std::string>& pages) {
  std::string answers = "QY Bootloader V2.1\r\nFW 730418\r\nACK\r\n";
  for (std::size_t i = 0; i < pages.size(); ++i) answers += "ACK\r\nACK\r\n";
  return answers + Crc4(CrcOfPages(pages)) + "\r\n";
}

// Command order must be VER, GFW, ERF, one ADD and FLA pair per page, GCK, then UPD; the erase's
// argument is a single space and the commit's is the guard word.
void ExpectUpdateRecorded(const DeviceModel& model, const std::map<uint32_t, std::string>& pages) {
  const qysim::DeviceRecord& record = model.Record();
  std::vector<Command> expected = {Command::kVer, Command::kGfw, Command::kErf};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    expected.push_back(Command::kAdd);
    expected.push_back(Command::kFla);
  }
  expected.push_back(Command::kGck);
  expected.push_back(Command::kUpd);
  ASSERT_EQ(record.commands.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(record.commands[i].command, expected[i]) << i;
  EXPECT_EQ(record.commands[2].argument, " ");
  EXPECT_EQ(record.commands.back().argument, QY_COMMIT_GUARD);

  ASSERT_EQ(record.pages.size(), pages.size());
  // i runs alongside the map's ascending walk, so the recorded pages must match in that same
  // order.
  std::size_t i = 0;
  for (const auto& [address, data] : pages) {
    EXPECT_EQ(record.pages[i].address, address);
    EXPECT_EQ(record.pages[i].data, data);
    // Each page's 256 bytes must sit in flash starting at its address.
    EXPECT_EQ(std::string(model.Flash().begin() + address, model.Flash().begin() + address + 256), data);
    ++i;
  }
  EXPECT_EQ(model.Flash()[0x000100], 0xFF);  // untouched cells stay erased
  EXPECT_EQ(record.erases, 1);
  EXPECT_EQ(record.crcAnswered, std::vector<std::string>{Crc4(CrcOfPages(pages))});
  EXPECT_TRUE(record.invalid.empty());
  EXPECT_TRUE(model.Committed());
  EXPECT_FALSE(model.HungUp());
}

// Each byte goes in as its own Feed call at the time HostStream gave it, which exercises the
// parser across call boundaries.
TEST(DeviceModelUpdate, ByteByByteWithLinePacing) {
  std::map<uint32_t, std::string> pages = qysim_test::AwkwardPages();
  qysim_test::HostStream host;
  host.Update(pages, QY_COMMIT_GUARD);
  DeviceModel model;
  std::vector<Reply> replies;
  for (const qysim_test::TimedByte& b : host.Bytes()) {
    for (Reply& r : model.Feed(std::string(1, b.byte), b.atMs)) replies.push_back(std::move(r));
  }
  EXPECT_EQ(Joined(replies), ExpectedUpdateAnswers(pages));
  ExpectUpdateRecorded(model, pages);

  // Each answer leaves its latency after the command's last byte; the commit says nothing.
  const auto& commands = model.Record().commands;
  // There is one reply per command except the final *UPD, so reply i pairs with command i, and its
  // time is that command's atMs plus the configured latency.
  ASSERT_EQ(replies.size(), commands.size() - 1);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].atMs, commands[i].atMs + model.Config().For(commands[i].command).latencyMs) << i;
  }
}

// First the whole stream goes in as one Feed at 7 ms; then five rounds feed random bursts of 1 to
// 300 bytes, 3 ms apart, with the fixed seed 12345 so every run splits the stream the same way.
TEST(DeviceModelUpdate, SameAnswersInBurstsOfAnySize) {
  std::map<uint32_t, std::string> pages = qysim_test::AwkwardPages();
  qysim_test::HostStream host;
  host.Update(pages, QY_COMMIT_GUARD);
  const std::string stream = host.Joined();

  DeviceModel whole;
  EXPECT_EQ(Joined(whole.Feed(stream, 7)), ExpectedUpdateAnswers(pages));
  ExpectUpdateRecorded(whole, pages);

  std::mt19937 random(12345);
  for (int round = 0; round < 5; ++round) {
    DeviceModel model;
    std::vector<Reply> replies;
    uint64_t at = 0;
    for (std::size_t pos = 0; pos < stream.size();) {
      std::size_t size = std::uniform_int_distribution<std::size_t>(1, 300)(random);
      // The last burst may ask for more bytes than remain; string_view::substr clamps it to what
      // is left.
      for (Reply& r : model.Feed(std::string_view(stream).substr(pos, size), at)) replies.push_back(std::move(r));
      pos += size;
      at += 3;
    }
    EXPECT_EQ(Joined(replies), ExpectedUpdateAnswers(pages)) << round;
    ExpectUpdateRecorded(model, pages);
  }
}

// Page a, sent before *ERF, is written and then erased, so it is left out; b and c are checksummed
// in arrival order, even though c's address 0x100 is below b's 0x200.
TEST(DeviceModelChecksum, CoversPagesSinceTheEraseInTheOrderReceived) {
  std::string a(256, 'a'), b(256, 'b'), c(256, 'c');
  DeviceModel model;
  Joined(FeedAll(model, {{0, "*ADD000000*FLA" + a}, {10, "*ERF "}, {20, "*ADD000200*FLA" + b},
                         {30, "*ADD000100*FLA" + c}}));
  std::string answer = Joined(model.Feed("*GCK", 40));
  uint16_t expected = qysim::Crc16Xmodem(qysim::Crc16Xmodem(0, b), c);  // b before c, as received
  EXPECT_EQ(answer, Crc4(expected) + "\r\n");
  EXPECT_EQ(model.Record().dataCrc, expected);
  EXPECT_EQ(model.Flash()[0], 0xFF);  // erased after page a

  // Leading zeros stay: a single page of zeros has the checksum 0000.
  DeviceModel zeros;
  // A single page of zeros has CRC 0 from a start of 0, and Crc4 keeps all four digits.
  EXPECT_EQ(Joined(FeedAll(zeros, {{0, "*ERF "}, {1, "*ADD004400*FLA" + std::string(256, '\0')}, {2, "*GCK"}})),
            "ACK\r\nACK\r\nACK\r\n0000\r\n");
}

// The flash ends at 0x24400 (148480 bytes): 0x24300+0x100 reaches the end exactly, while 0x24301
// overruns it by one. An address that does not fit gets NACK for both *ADD and *FLA, the page is
// recorded with address -1, and its data still goes into the checksum.
TEST(DeviceModelAddress, PagesMustFitInTheFlash) {
  struct Case {
    const char* address;
    bool fits;
  } cases[] = {{"000000", true}, {"024300", true}, {"0242ff", true}, {"024301", false},
               {"024400", false}, {"FFFFFF", false}};
  for (const Case& c : cases) {
    DeviceModel model;
    std::string page(256, '\x5A');
    std::string answers = Joined(FeedAll(model, {{0, std::string("*ADD") + c.address}, {10, "*FLA" + page}}));
    EXPECT_EQ(answers, c.fits ? "ACK\r\nACK\r\n" : "NACK\r\nNACK\r\n") << c.address;
    ASSERT_EQ(model.Record().pages.size(), 1u);
    EXPECT_EQ(model.Record().pages[0].address, c.fits ? std::stoll(c.address, nullptr, 16) : -1) << c.address;
    EXPECT_EQ(model.Record().dataCrc, qysim::Crc16Xmodem(0, page)) << "received all the same";
  }

  // A *FLA with no *ADD before it is refused and writes nothing, so all 148480 cells stay 0xFF.
  DeviceModel noAddress;
  EXPECT_EQ(Joined(noAddress.Feed("*FLA" + std::string(256, '\x01'), 0)), "NACK\r\n");
  EXPECT_EQ(std::count(noAddress.Flash().begin(), noAddress.Flash().end(), 0xFF), 148480);
}

// The page at 0x100 holds the bytes 0 to 255, so reading at 0x180 gives its upper 128 bytes and
// then 128 erased bytes past it.
TEST(DeviceModelReadBack, BlockInRowsWithSpacesThenAck) {
  std::string page;
  for (int i = 0; i < 256; ++i) page += static_cast<char>(i);
  DeviceModel model;
  FeedAll(model, {{0, "*ADD000100*FLA" + page}});
  std::string answer = Joined(model.Feed("*RDP000180", 100));

  // A row is 16 values of 2 digits, 15 spaces and CRLF, 49 chars, so the whole answer is 16*49+5 =
  // 789 including the final ACK line.
  std::string firstRow = "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F\r\n";
  ASSERT_EQ(answer.size(), 16u * firstRow.size() + 5);
  EXPECT_EQ(answer.substr(0, firstRow.size()), firstRow);
  EXPECT_EQ(answer.substr(7 * firstRow.size(), firstRow.size()), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\r\n");
  EXPECT_EQ(answer.substr(8 * firstRow.size(), firstRow.size()), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\r\n");
  EXPECT_EQ(answer.substr(answer.size() - 5), "ACK\r\n");

  // What the reader compares: the digits without spaces and line ends, then ACK.
  std::string digits;
  for (char c : answer) {
    if (c != ' ' && c != '\r' && c != '\n') digits += c;
  }
  std::string expected;
  // i runs from 0x80 to 0x17F; values of 256 and up lie past the page and are expected as FF.
  for (int i = 0x80; i < 0x80 + 256; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%.2X", i < 256 ? i : 0xFF);
    expected += hex;
  }
  EXPECT_EQ(digits, expected + "ACK");

  // A block at 0x24381 would end past 0x24400 and gets NACK; 0x24300 is the last full block and is
  // still erased.
  EXPECT_EQ(Joined(model.Feed("*RDP024381", 200)), "NACK\r\n");
  EXPECT_EQ(Joined(model.Feed("*RDP024300", 300)).substr(0, 3), "FF ");
}

// An empty configured word keeps the build's QY_COMMIT_GUARD; *UPD never answers, and
// record.guards logs each word sent and whether it committed.
TEST(DeviceModelCommit, OnlyTheGuardWordCommits) {
  struct Case {
    std::string configured;  // empty: the build's word
    std::string sent;
    bool commits;
  } cases[] = {{"", QY_COMMIT_GUARD, true},
               {"", "QYCOMMIT?", false},
               {"ABCDEFGHI", "ABCDEFGHI", true},
               {"ABCDEFGHI", QY_COMMIT_GUARD, false}};
  for (const Case& c : cases) {
    DeviceConfig config;
    if (!c.configured.empty()) config.guardWord = c.configured;
    DeviceModel model(config);
    EXPECT_EQ(Joined(model.Feed("*UPD" + c.sent, 0)), "");  // no answer either way
    EXPECT_EQ(model.Committed(), c.commits) << c.sent;
    ASSERT_EQ(model.Record().guards.size(), 1u);
    EXPECT_EQ(model.Record().guards[0].word, c.sent);
    EXPECT_EQ(model.Record().guards[0].committed, c.commits);
  }
}

// With firmwareNumber off, *GFW leaves out the number. Reply templates fill {crc}, {hex} and {fw},
// and an empty *VER template sends nothing, so five commands give four replies. The erase sent at
// 10 answers at 10+1500 = 1510, and the *GCK at 20 is held back to 1510 so answers stay in order.
// {hex} gives the 256 bytes as 512 digits with no spaces or rows.
TEST(DeviceModelReplies, FirmwareNumberAndReplyForms) {
  DeviceConfig without;
  without.firmwareNumber = false;
  DeviceModel a(without);
  std::string gfw = Joined(a.Feed("*GFW", 0));
  EXPECT_EQ(gfw.find("730418"), std::string::npos) << gfw;
  EXPECT_NE(Joined(DeviceModel().Feed("*GFW", 0)).find("730418"), std::string::npos);
  EXPECT_NE(Joined(DeviceModel().Feed("*VER", 0)).find("QY"), std::string::npos);

  DeviceConfig forms;
  forms.For(Command::kVer).reply = "";
  forms.For(Command::kGck).reply = "\r\n{crc}";
  forms.For(Command::kRdp).reply = "{hex}ACK";
  forms.For(Command::kGfw).reply = "Firmware {fw} ok";
  forms.For(Command::kErf).latencyMs = 1500;
  DeviceModel b(forms);
  std::vector<Reply> replies = FeedAll(b, {{0, "*VER"}, {10, "*ERF "}, {20, "*GCK"}, {30, "*RDP000000"}, {40, "*GFW"}});
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].atMs, 1510u);
  EXPECT_EQ(replies[1].bytes, "\r\n0000");
  EXPECT_EQ(replies[1].atMs, 1510u) << "not before the slow erase's answer";
  EXPECT_EQ(replies[2].bytes, std::string(512, 'F') + "ACK");
  EXPECT_EQ(replies[3].bytes, "Firmware 730418 ok");
}

// Bytes that make no command are answered once and skipped up to the next '*'.
TEST(DeviceModelResync, AnswersJunkOnceAndResumesAtTheNextStar) {
  struct Case {
    std::string input;
    std::string junk;
  } cases[] = {
      {"xyz*VER", "xyz"},           {"\r\n*VER", "\r\n"},        {"*VEX*VER", "*VEX"},
      {"*V*VER", "*V"},             {"**VER", "*"},              {"*ver*VER", "*ver"},
      {"*ADD00G100*VER", "*ADD00G100"}, {"*ADD00*VER", "*ADD00"}, {"*ERFX*VER", "*ERFX"},
      {"*RDP12345Z*VER", "*RDP12345Z"},
  };
  // answerInvalid only decides whether the "Invalid Command" line is sent; either way the junk run
  // is recorded once, and the *VER after it is parsed as the only command.
  for (bool answer : {true, false}) {
    for (const Case& c : cases) {
      DeviceConfig config;
      config.answerInvalid = answer;
      DeviceModel model(config);
      std::string expected = std::string(answer ? "Invalid Command\r\n" : "") + "QY Bootloader V2.1\r\n";
      EXPECT_EQ(Joined(model.Feed(c.input, 0)), expected) << c.input;
      EXPECT_EQ(model.Record().invalid, std::vector<std::string>{c.junk}) << c.input;
      ASSERT_EQ(model.Record().commands.size(), 1u) << c.input;
      EXPECT_EQ(model.Record().commands[0].command, Command::kVer);

      // The same, one byte at a time.
      DeviceModel paced(config);
      std::string answers;
      for (std::size_t i = 0; i < c.input.size(); ++i) answers += Joined(paced.Feed(c.input.substr(i, 1), i * 5));
      EXPECT_EQ(answers, expected) << c.input;
    }
  }
}

}  // namespace
