// Test hook of the Win32 layer: an in-process serial port.
// While a FakePort is registered under a port name, CreateFileA("\\.\NAME") opens it
// instead of /dev/NAME. Every WriteFile is recorded with its virtual time and handed to
// the peer; bytes that the peer delivers become readable when the clock reaches them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qyfake {

class FakePort;

// The other end of a fake port: a scripted peer or a device model.
class FakePeer {
 public:
  virtual ~FakePeer() = default;
  // Called after each WriteFile on the port, outside the port's lock, with the virtual
  // time of the write; the peer answers through port.Deliver.
  virtual void OnHostWrite(FakePort& port, uint64_t atMs, std::string_view bytes) = 0;
};

struct WriteRecord {
  uint64_t atMs;
  std::string bytes;  // one WriteFile call
};

class FakePort {
 public:
  explicit FakePort(FakePeer* peer = nullptr);
  ~FakePort();  // unregisters it; a handle still open keeps working without the peer
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  void SetPeer(FakePeer* peer);
  // Queues bytes that become readable once NowMs() >= atMs, behind what is queued already.
  void Deliver(uint64_t atMs, std::string_view bytes);

  std::vector<WriteRecord> Writes() const;  // every WriteFile, in order
  std::string Written() const;              // all bytes written, joined
  size_t Queued() const;                    // bytes delivered and not yet read
  bool IsOpen() const;                      // a handle to it is open
  int OpenCount() const;                    // successful CreateFileA calls so far

  void SetRefuseOpen(bool refuse);  // CreateFileA fails, as for a port another program holds
  void SetFailWrites(bool fail);    // WriteFile returns FALSE and records nothing
  void FailNextWrites(int count);   // the same for the next `count` writes only

  struct State;  // shared with the layer's handle table

 private:
  std::shared_ptr<State> state_;
  friend class FakePortRegistry;
};

// Registration by port name (COM7, or an absolute path); replaces an earlier one.
void RegisterFakePort(const std::string& name, FakePort& port);
void UnregisterFakePort(const std::string& name);
void UnregisterAllFakePorts();

}  // namespace qyfake
