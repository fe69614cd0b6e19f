// The simulated device's parser, the peer that checks the updater: whatever bytes arrive,
// split however, it answers the same, keeps its memory inside the flash, writes a page
// only where a valid "*ADD" put it, and its checksum of the page data agrees with the
// updater's own CRC-16 (an independent implementation).
//
// Input: four bytes that arm at most one fault (command, kind, occurrence, options), then
// the bytes on the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crc16.h"
#include "fuzz_check.h"
#include "qy_build_config.h"
#include "qysim/device_model.h"

namespace {

qysim::DeviceConfig ConfigFrom(const uint8_t* head) {
  qysim::DeviceConfig config;
  config.firmwareNumber = (head[3] & 1) != 0;
  config.answerInvalid = (head[3] & 2) != 0;
  if (head[1] < 8 * 24) {  // otherwise no fault
    qysim::Fault fault;
    fault.command = static_cast<qysim::Command>(head[0] % qysim::kCommandKinds);
    fault.kind = static_cast<qysim::FaultKind>(head[1] % 8);
    fault.occurrence = head[2] % 4;
    fault.delayMs = (head[3] & 4) ? -1 : head[2] * 7;
    fault.splitAt = (head[3] & 8) ? -1 : head[3] >> 4;
    fault.pageBytes = (head[3] & 16) ? -1 : head[2];
    config.faults.push_back(fault);
  }
  return config;
}

bool SameReplies(const std::vector<qysim::Reply>& a, const std::vector<qysim::Reply>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].atMs != b[i].atMs || a[i].bytes != b[i].bytes) return false;
  return true;
}

std::string Commands(const qysim::DeviceRecord& record) {
  std::string out;
  for (const auto& c : record.commands) out += std::string(qysim::CommandName(c.command)) + c.argument + "|";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const qysim::DeviceConfig config = ConfigFrom(data);
  const std::string line(reinterpret_cast<const char*>(data + 4), size - 4);

  // All at once.
  qysim::DeviceModel whole(config);
  const std::vector<qysim::Reply> replies = whole.Feed(line, 0);

  // Byte by byte at the same moment: the same answers at the same times.
  qysim::DeviceModel bytewise(config);
  std::vector<qysim::Reply> bytewiseReplies;
  for (char byte : line)
    for (qysim::Reply& r : bytewise.Feed(std::string_view(&byte, 1), 0)) bytewiseReplies.push_back(std::move(r));
  QY_FUZZ_CHECK(SameReplies(replies, bytewiseReplies), "the answers depend on how the bytes were split");
  QY_FUZZ_CHECK(whole.Flash() == bytewise.Flash(), "the memory depends on how the bytes were split");

  // Byte by byte as time goes on: answers never come before their command, nor out of order.
  qysim::DeviceModel timed(config);
  uint64_t lastAt = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    for (const qysim::Reply& r : timed.Feed(std::string_view(&line[i], 1), i)) {
      QY_FUZZ_CHECK(r.atMs >= i && r.atMs >= lastAt, "an answer at %llu after a byte at %zu",
                    static_cast<unsigned long long>(r.atMs), i);
      QY_FUZZ_CHECK(!r.bytes.empty(), "an empty answer");
      lastAt = r.atMs;
    }
  }
  QY_FUZZ_CHECK(Commands(timed.Record()) == Commands(whole.Record()), "the commands depend on the timing");

  // The memory is what the record says was erased and written, and nothing else.
  const qysim::DeviceRecord& record = whole.Record();
  QY_FUZZ_CHECK(whole.Flash().size() == qysim::kFlashSize, "the flash changed size");
  std::vector<uint8_t> flash(qysim::kFlashSize, 0xFF);
  uint16_t crc = 0;
  size_t page = 0;
  int erases = 0;
  for (const qysim::ReceivedCommand& command : record.commands) {
    if (command.command == qysim::Command::kErf) {
      flash.assign(qysim::kFlashSize, 0xFF);
      crc = 0;
      ++erases;
    }
    if (command.command != qysim::Command::kFla) continue;
    QY_FUZZ_CHECK(page < record.pages.size(), "a *FLA without its page");
    const qysim::PageWrite& write = record.pages[page++];
    QY_FUZZ_CHECK(write.data.size() == qysim::kPageSize, "a page of %zu bytes", write.data.size());
    QY_FUZZ_CHECK(write.address == -1 || (write.address >= 0 && write.address + 256 <= 148480),
                  "a page at %lld", static_cast<long long>(write.address));
    crc = Crc16(crc, reinterpret_cast<const uint8_t*>(write.data.data()), static_cast<uint32_t>(write.data.size()));
    if (write.address >= 0)
      for (size_t i = 0; i < write.data.size(); ++i) flash[write.address + i] = static_cast<uint8_t>(write.data[i]);
  }
  QY_FUZZ_CHECK(page == record.pages.size(), "pages without a *FLA");
  QY_FUZZ_CHECK(erases == record.erases, "erases counted %d, seen %d", record.erases, erases);
  QY_FUZZ_CHECK(flash == whole.Flash(), "the memory is not what was erased and written");
  QY_FUZZ_CHECK(crc == record.dataCrc, "the device's checksum %04X, the updater's CRC-16 %04X", record.dataCrc, crc);

  int commits = 0;
  for (const qysim::GuardReceived& guard : record.guards) {
    QY_FUZZ_CHECK(guard.committed == (guard.word == QY_COMMIT_GUARD), "a commit with the word %s", guard.word.c_str());
    commits += guard.committed;
  }
  QY_FUZZ_CHECK(commits == record.commits, "commits counted %d, seen %d", record.commits, commits);
  return 0;
}
