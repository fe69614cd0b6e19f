// The in-process serial port of tests: its state, its registration by name, and the
// device that a handle to it is.
#include <qyfake/fake_port.h>
#include <qyfake/virtual_clock.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include <win32/errors.h>

#include "last_error.h"
#include "test_devices.h"

namespace qyfake {

struct FakePort::State {
  struct Chunk {
    uint64_t atMs;
    std::string bytes;
  };

  mutable std::mutex lock;
  FakePort* owner = nullptr;  // null once the FakePort is gone
  FakePeer* peer = nullptr;
  std::deque<Chunk> queue;
  std::vector<WriteRecord> writes;
  int openCount = 0;
  bool open = false;
  bool refuseOpen = false;
  bool failWrites = false;
  int failNextWrites = 0;
};

class FakePortRegistry {
 public:
  static void Register(const std::string& name, const std::shared_ptr<FakePort::State>& state) {
    std::lock_guard<std::mutex> lock(Lock());
    Ports()[name] = state;
  }
  static void Unregister(const std::string& name) {
    std::lock_guard<std::mutex> lock(Lock());
    Ports().erase(name);
  }
  static void UnregisterState(const FakePort::State* state) {
    std::lock_guard<std::mutex> lock(Lock());
    std::erase_if(Ports(), [state](const auto& entry) { return entry.second.get() == state; });
  }
  static void Clear() {
    std::lock_guard<std::mutex> lock(Lock());
    Ports().clear();
  }
  static std::shared_ptr<FakePort::State> Find(const std::string& name) {
    std::lock_guard<std::mutex> lock(Lock());
    auto it = Ports().find(name);
    return it == Ports().end() ? nullptr : it->second;
  }
  static const std::shared_ptr<FakePort::State>& StateOf(const FakePort& port) {
    return port.state_;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::map<std::string, std::shared_ptr<FakePort::State>>& Ports() {
    static std::map<std::string, std::shared_ptr<FakePort::State>> ports;
    return ports;
  }
};

FakePort::FakePort(FakePeer* peer) : state_(std::make_shared<State>()) {
  state_->owner = this;
  state_->peer = peer;
}

FakePort::~FakePort() {
  FakePortRegistry::UnregisterState(state_.get());
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->owner = nullptr;
  state_->peer = nullptr;
}

void FakePort::SetPeer(FakePeer* peer) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->peer = peer;
}

void FakePort::Deliver(uint64_t atMs, std::string_view bytes) {
  if (bytes.empty()) return;
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->queue.push_back({atMs, std::string(bytes)});
}

std::vector<WriteRecord> FakePort::Writes() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->writes;
}

std::string FakePort::Written() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  std::string all;
  for (const WriteRecord& w : state_->writes) all += w.bytes;
  return all;
}

size_t FakePort::Queued() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  size_t total = 0;
  for (const State::Chunk& c : state_->queue) total += c.bytes.size();
  return total;
}

bool FakePort::IsOpen() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->open;
}

int FakePort::OpenCount() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->openCount;
}

void FakePort::SetRefuseOpen(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->refuseOpen = refuse;
}

void FakePort::SetFailWrites(bool fail) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->failWrites = fail;
}

void FakePort::FailNextWrites(int count) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->failNextWrites = count;
}

void RegisterFakePort(const std::string& name, FakePort& port) {
  UseTestDevices();
  FakePortRegistry::Register(name, FakePortRegistry::StateOf(port));
}

void UnregisterFakePort(const std::string& name) { FakePortRegistry::Unregister(name); }

void UnregisterAllFakePorts() { FakePortRegistry::Clear(); }

namespace {

// A handle to a fake port. Reads take, in order, the delivered bytes whose time has come.
class FakeCommDevice : public qywin32::CommDevice {
 public:
  explicit FakeCommDevice(std::shared_ptr<FakePort::State> state) : m_state(std::move(state)) {}
  ~FakeCommDevice() override {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->open = false;
  }
  FakeCommDevice(const FakeCommDevice&) = delete;
  FakeCommDevice& operator=(const FakeCommDevice&) = delete;

  BOOL Read(BYTE* buffer, DWORD count, DWORD* read, const qywin32::ReadPlan& plan) override {
    *read = 0;
    // Waiting for bytes would need the clock to move on its own; only the at-once reads
    // that the serial class uses are offered.
    if (!plan.immediate) return qywin32::Fail(ERROR_CALL_NOT_IMPLEMENTED);
    const uint64_t now = NowMs();
    std::lock_guard<std::mutex> lock(m_state->lock);
    auto& queue = m_state->queue;
    DWORD got = 0;
    while (got < count && !queue.empty() && queue.front().atMs <= now) {
      std::string& bytes = queue.front().bytes;
      const size_t take = std::min<size_t>(count - got, bytes.size());
      std::copy_n(bytes.data(), take, buffer + got);
      got += static_cast<DWORD>(take);
      bytes.erase(0, take);
      if (bytes.empty()) queue.pop_front();
    }
    *read = got;
    return TRUE;
  }

  BOOL Write(const BYTE* bytes, DWORD count, DWORD* written,
             const qywin32::Deadline& /*deadline*/) override {
    *written = 0;
    const uint64_t now = NowMs();
    const std::string_view data(reinterpret_cast<const char*>(bytes), count);
    FakePort* owner = nullptr;
    FakePeer* peer = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_state->lock);
      if (m_state->failWrites) return qywin32::Fail(ERROR_GEN_FAILURE);
      if (m_state->failNextWrites > 0) {
        --m_state->failNextWrites;
        return qywin32::Fail(ERROR_GEN_FAILURE);
      }
      m_state->writes.push_back({now, std::string(data)});
      owner = m_state->owner;
      peer = m_state->peer;
    }
    *written = count;
    if (owner != nullptr && peer != nullptr) peer->OnHostWrite(*owner, now, data);
    return TRUE;
  }

  BOOL GetState(DCB& dcb) override {
    std::lock_guard<std::mutex> lock(m_dcbLock);
    dcb = m_dcb;
    return TRUE;
  }

  BOOL SetState(const DCB& dcb) override {
    std::lock_guard<std::mutex> lock(m_dcbLock);
    m_dcb = dcb;
    return TRUE;
  }

 private:
  std::shared_ptr<FakePort::State> m_state;
  std::mutex m_dcbLock;
  DCB m_dcb = qywin32::DefaultDcb();
};

}  // namespace

bool OpenFakePort(const std::string& name, std::shared_ptr<qywin32::CommDevice>& device) {
  std::shared_ptr<FakePort::State> state = FakePortRegistry::Find(name);
  if (!state) return false;
  {
    std::lock_guard<std::mutex> lock(state->lock);
    if (state->refuseOpen || state->open) {
      qywin32::Fail(ERROR_ACCESS_DENIED);  // what a port held by another program gives
      device = nullptr;
      return true;
    }
    state->open = true;
    ++state->openCount;
  }
  device = std::make_shared<FakeCommDevice>(std::move(state));
  return true;
}

}  // namespace qyfake
