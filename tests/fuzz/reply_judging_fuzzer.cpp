// The judging of device replies: whatever bytes a device sends, the serial link takes them
// at most 2048 bytes a read, each read as text up to its first zero byte, and every
// rule of the protocol (QyProtocol.h) judges that text exactly as the rule is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "QyProtocol.h"
#include "crc16.h"
#include "fuzz_check.h"
#include "qyfake/fake_port.h"
#include "qyfake/virtual_clock.h"
#include "serialobject.h"

namespace {

constexpr size_t kReadSize = 2048;

bool StartsWith(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && std::memcmp(text.data(), prefix, n) == 0;
}

bool Contains(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= text.size(); ++i)
    if (std::memcmp(text.data() + i, word, n) == 0) return true;
  return false;
}

std::string WithoutLineEnds(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void Judge(const std::string& reply, const std::string& crcText) {
  QY_FUZZ_CHECK(qy::IsAck(reply) == StartsWith(reply, "ACK"), "IsAck");
  QY_FUZZ_CHECK(qy::HasFamilyWord(reply) == Contains(reply, "QY"), "HasFamilyWord");
  QY_FUZZ_CHECK(qy::HasFirmwareNumber(reply) == Contains(reply, "730418"), "HasFirmwareNumber");
  QY_FUZZ_CHECK(qy::IsFirmwareQueryUnsupported(reply) == StartsWith(reply, "Command Invalid"),
                "IsFirmwareQueryUnsupported");
  QY_FUZZ_CHECK(qy::IsChecksumQueryUnsupported(reply) == (reply == "Invalid Command\r\n"), "IsChecksumQueryUnsupported");
  QY_FUZZ_CHECK(qy::ChecksumMatches(reply, crcText) == (WithoutLineEnds(reply) == crcText), "ChecksumMatches");
  // Line ends never count: the reply's own digits always match themselves.
  QY_FUZZ_CHECK(qy::ChecksumMatches(reply, WithoutLineEnds(reply)), "ChecksumMatches of its own digits");
  // The forms exclude each other: an answer is never both success and not supported.
  QY_FUZZ_CHECK(!(qy::IsChecksumQueryUnsupported(reply) && qy::ChecksumMatches(reply, crcText)), "*GCK both ways");
  QY_FUZZ_CHECK(!(qy::IsChecksumQueryUnsupported(reply) && qy::IsFirmwareQueryUnsupported(reply)),
                "both not-supported forms");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qyfake::VirtualClock* clock = new qyfake::VirtualClock;  // every pause is instant
  (void)clock;
  static qyfake::FakePort* port = [] {
    auto* p = new qyfake::FakePort;
    qyfake::RegisterFakePort("FUZZ", *p);
    return p;
  }();

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  char crcText[8];
  std::snprintf(crcText, sizeof crcText, "%.4X", static_cast<unsigned>(Crc16(0, data, static_cast<uint32_t>(size))));
  Judge(bytes.substr(0, bytes.find('\0')), crcText);

  // The same bytes as a device's answer, read by the link after the reply delay.
  lirn::SerialObject link;
  QY_FUZZ_CHECK(link.Open("FUZZ", 57600) == 1, "the fake port does not open");
  port->Deliver(qyfake::NowMs(), bytes);
  size_t taken = 0;
  for (;;) {
    const size_t queued = port->Queued();
    std::string reply = "stale";
    const int got = link.ReadReply(reply, 0);
    const size_t read = queued - port->Queued();
    QY_FUZZ_CHECK(read == std::min(queued, kReadSize), "a read took %zu of %zu queued bytes", read, queued);
    QY_FUZZ_CHECK(got == (read > 0 ? 1 : 0), "ReadReply gave %d after %zu bytes", got, read);
    if (read == 0) {
      QY_FUZZ_CHECK(reply.empty(), "a read of nothing left a reply");
      break;
    }
    const std::string chunk = bytes.substr(taken, read);
    QY_FUZZ_CHECK(reply == chunk.substr(0, chunk.find('\0')), "the reply is not the text of the bytes read");
    Judge(reply, crcText);
    taken += read;
  }
  QY_FUZZ_CHECK(taken == size, "%zu of %zu bytes were read", taken, size);
  link.Close();
  return 0;
}
