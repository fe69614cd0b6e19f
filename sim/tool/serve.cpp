/*
 * Runs the real-time loop between the pseudo-terminal master and a DeviceModel. Each turn writes
 * the replies that are due, checks the stop conditions, then waits in ppoll for input, the next
 * due time or the timeout. Input goes to the model stamped with milliseconds since start; new
 * commands, invalid runs and replies are traced, and the replies wait in a local outbox in time
 * order.
 */
#include "serve.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

#include "qysim/report.h"

namespace qysim {
namespace {

// The only state the signal handler touches; volatile sig_atomic_t makes its store visible to the
// loop.
volatile sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) { g_stopRequested = 1; }

uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Trace(const SimOptions& options, uint64_t nowMs, const std::string& text) {
  if (options.verbose) std::fprintf(stderr, "qy-device-sim %8llu ms: %s\n", static_cast<unsigned long long>(nowMs), text.c_str());
}

// Writes what is due; false when the terminal would block.
bool WriteDue(int fd, std::deque<Reply>& outbox, uint64_t nowMs) {
  // A partial write keeps the unwritten tail at the front, so the next call carries on in order.
  while (!outbox.empty() && outbox.front().atMs <= nowMs) {
    std::string& bytes = outbox.front().bytes;
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;  // EAGAIN: the updater has not read its input for a while
    }
    bytes.erase(0, static_cast<std::size_t>(written));
    if (bytes.empty()) outbox.pop_front();
  }
  return true;
}

}  // namespace

std::string Serve(PtyPort& port, DeviceModel& model, const SimOptions& options) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The signals stay blocked except inside ppoll, so none slips in between the check
  // and the wait.
  sigset_t blocked, waitMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  // waitMask is the earlier mask without the two signals, so ppoll lets exactly these through
  // while it waits.
  sigprocmask(SIG_BLOCK, &blocked, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);

  const uint64_t startMs = MonotonicMs();
  // Times count from the start, as options.timeoutMs and the model's reply times do.
  auto now = [startMs] { return MonotonicMs() - startMs; };
  std::deque<Reply> outbox;
  std::string reason;
  std::size_t commandsSeen = 0;
  std::size_t invalidSeen = 0;

  while (reason.empty()) {
    uint64_t nowMs = now();
    bool writable = WriteDue(port.Master(), outbox, nowMs);
    if (g_stopRequested) {
      reason = "signal";
    } else if (model.HungUp()) {
      Trace(options, nowMs, "hangs up");
      port.Close();
      reason = "hangup";
    } else if (model.Committed() && !options.keepServing && outbox.empty()) {
      reason = "commit";
    } else if (options.timeoutMs >= 0 && nowMs >= static_cast<uint64_t>(options.timeoutMs)) {
      reason = "timeout";
    }
    if (!reason.empty()) break;

    int64_t waitMs = -1;
    // Wait until the next reply is due, 0 if already due; when the master would block, POLLOUT
    // wakes the loop instead.
    if (writable && !outbox.empty()) waitMs = static_cast<int64_t>(outbox.front().atMs - std::min(outbox.front().atMs, nowMs));
    if (options.timeoutMs >= 0) {
      int64_t left = options.timeoutMs - static_cast<int64_t>(nowMs);
      // E.g. a 5000 ms timeout at 4800 ms allows at most 200 ms of waiting.
      waitMs = waitMs < 0 ? left : std::min(waitMs, left);
    }
    timespec timeout{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000L};
    pollfd fd{port.Master(), static_cast<short>(POLLIN | (writable ? 0 : POLLOUT)), 0};
    // A pending SIGINT or SIGTERM interrupts the wait with EINTR and is seen on the next turn.
    int ready = ppoll(&fd, 1, waitMs < 0 ? nullptr : &timeout, &waitMask);
    if (ready < 0 && errno != EINTR) {
      reason = "signal";
      break;
    }
    if (ready <= 0 || !(fd.revents & POLLIN)) {
      // POLLHUP or POLLERR would wake ppoll again at once, so a short sleep keeps the loop from
      // spinning.
      if (ready > 0 && (fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLOUT)) usleep(2000);
      continue;
    }
    char buffer[4096];
    ssize_t got = read(port.Master(), buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EIO) usleep(2000);  // no slave side open: not while we hold one
      continue;
    }
    nowMs = now();
    std::vector<Reply> replies = model.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), nowMs);
    const DeviceRecord& record = model.Record();
    // These counters mark how much of the record has been traced, so each entry is traced once.
    for (; commandsSeen < record.commands.size(); ++commandsSeen) {
      const ReceivedCommand& command = record.commands[commandsSeen];
      std::string text = "received " + std::string(CommandName(command.command));
      if (!command.argument.empty()) text += ' ' + EscapeBytes(command.argument);
      Trace(options, nowMs, text);
    }
    for (; invalidSeen < record.invalid.size(); ++invalidSeen) {
      Trace(options, nowMs, "not understood " + EscapeBytes(record.invalid[invalidSeen]));
    }
    for (Reply& reply : replies) {
      Trace(options, nowMs, "answers at " + std::to_string(reply.atMs) + " ms: " + EscapeBytes(reply.bytes));
      outbox.push_back(std::move(reply));
    }
  }
  // Only the mask is restored; the handlers stay installed.
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  return reason;
}

}  // namespace qysim
