// The pacing of the serial link over a pseudo-terminal, in real time: SendCommand in send
// modes 1 and 2 and ReadReply with the protocol's delays, each against its nominal time
// (5 ms after every byte, 10 ms more after a mode-1 command; the reply delay). The device
// side drains the line on a thread of its own and queues an answer before each read.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <chrono>
#include <string>
#include <thread>

#include "qy_build_config.h"
#include "ratio_report.h"
#include "serialobject.h"

namespace {

class PtyPeer {
 public:
  PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char path[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, path, sizeof path) != 0)
      return;
    slave_ = path;
    drain_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::read(master_, buffer, sizeof buffer) < 0) break;
      }
    });
  }
  ~PtyPeer() {
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) ::close(master_);
  }
  const std::string& Slave() const { return slave_; }
  void Answer(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }

 private:
  int master_ = -1;
  std::string slave_;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

PtyPeer& Peer() {
  static PtyPeer peer;
  return peer;
}

lirn::SerialObject& Link() {
  static lirn::SerialObject* link = [] {
    auto* l = new lirn::SerialObject;
    if (Peer().Slave().empty() || !l->Open(Peer().Slave(), 57600)) std::fprintf(stderr, "the pseudo-terminal does not open\n");
    return l;
  }();
  return *link;
}

template <typename Call>
void Timed(benchmark::State& state, Call call) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    call();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// clang-format off
void SendVer(benchmark::State& s) { Timed(s, [] { Link().SendCommand("*VER", "", 1); }); }
void SendAdd(benchmark::State& s) { Timed(s, [] { Link().SendCommand("*ADD", "004400", 1); }); }
void SendUpd(benchmark::State& s) { Timed(s, [] { Link().SendCommand("*UPD", QY_COMMIT_GUARD, 1); }); }
void SendFla(benchmark::State& s) { Timed(s, [] { Link().SendCommand("*FLA", "", 2); }); }
// clang-format on
void ReadReply200(benchmark::State& s) {
  std::string reply;
  Timed(s, [&reply] {
    Peer().Answer("ACK\r\n");
    Link().ReadReply(reply, 200);
  });
}
void ReadReply500(benchmark::State& s) {
  std::string reply;
  Timed(s, [&reply] {
    Peer().Answer("ACK\r\n");
    Link().ReadReply(reply, 500);
  });
}

}  // namespace

#define QY_PACED(fn, n) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(n)
QY_PACED(SendVer, 30);
QY_PACED(SendAdd, 30);
QY_PACED(SendUpd, 20);
QY_PACED(SendFla, 30);
QY_PACED(ReadReply200, 10);
QY_PACED(ReadReply500, 6);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The "Send command: " traces go to standard output: the table goes to standard error
  // while they are sent to /dev/null, and the ratios to standard output afterwards.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  qybench::RatioReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(null);
  // clang-format off
  reporter.PrintAgainstNominal({{"SendVer", 30}, {"SendAdd", 60}, {"SendUpd", 75}, {"SendFla", 20},
                                {"ReadReply200", 200}, {"ReadReply500", 500}},
                               "Pacing over a pseudo-terminal, real time against nominal (mean of the iterations):");
  // clang-format on
  benchmark::Shutdown();
  return 0;
}
