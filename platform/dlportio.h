// Byte-wide access to I/O ports, standing in for the DriverLINX port component.
//
// TDLPortIO delegates to a TPortBackend. OpenPortDriver opens the backend once (nothing is done
// while it is open) and never throws: on failure ActiveHW stays false and LastError says why.
// ReadPortByte and WritePortByte throw EPortIOError while the driver is not open, or when the
// backend cannot reach the address. ClosePortDriver undoes the opening and does nothing while
// closed; after it no port is read or written.
//
// A backend that shares ports with other drivers (ppdev) claims a port when one of its registers
// is first reached, or when ClaimPort names it; ReleasePortsExcept gives the others back, so
// that a printer on the port not in use is not blocked. The other backends claim nothing.
//
// Backends: ppdev (the /dev/parportN whose base-addr is the port's base), /dev/port
// (pread/pwrite at the I/O address), and a simulated I/O space for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class EPortIOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPortBackend {
 public:
  virtual ~TPortBackend() = default;
  // Returns false and sets error when the backend cannot be used.
  virtual bool Open(std::string& error) = 0;
  virtual void Close() = 0;
  // Only called while open; throw EPortIOError when the address cannot be reached. An access
  // claims the port that holds the address, where ports are claimed.
  virtual uint8_t Read(uint16_t address) = 0;
  virtual void Write(uint16_t address, uint8_t value) = 0;
  // Claims the port that holds the address (throws as an access would), true when it was not
  // claimed before; gives back every claimed port that holds none of the addresses.
  virtual bool Claim(uint16_t /*address*/) { return false; }
  virtual void ReleaseExcept(const std::vector<uint16_t>& /*addresses*/) {}
};

class TDLPortIO {
 public:
  explicit TDLPortIO(std::unique_ptr<TPortBackend> backend);
  ~TDLPortIO();

  // The folders of the component's kernel driver and DLL. Kept as the component's interface,
  // which the main window sets at creation; no backend here needs a driver file.
  std::string DriverPath;
  std::string DLLPath;
  std::string LastError;

  void OpenPortDriver();
  void ClosePortDriver();
  bool ActiveHW() const { return active_; }
  uint8_t ReadPortByte(uint16_t address);
  void WritePortByte(uint16_t address, uint8_t value);
  // Claim the port that holds an address / give back the ports that hold none of the
  // addresses; both throw EPortIOError while the driver is not open, ClaimPort also where the
  // port cannot be claimed.
  bool ClaimPort(uint16_t address);  // true when the port was not claimed before
  void ReleasePortsExcept(const std::vector<uint16_t>& addresses);

 private:
  std::unique_ptr<TPortBackend> backend_;
  bool active_ = false;
};

// The backend a real run uses: ppdev where the kernel lists a parallel port, else /dev/port
// where it opens read-write, else one whose Open fails saying that there is no port.
std::unique_ptr<TPortBackend> CreateSystemPortBackend();

// A simulated I/O space: every address holds a byte (0 until set); every access is logged. The
// parallel ports at 0x378 and 0x278 (three registers each) are claimed as ppdev claims them,
// and each claim and release is logged with the port's base as its address.
class TSimulatedPort : public TPortBackend {
 public:
  struct Access {
    enum Kind { kOpen, kClose, kRead, kWrite, kClaim, kRelease } kind;
    uint16_t address;
    uint8_t value;
    std::chrono::steady_clock::time_point when;
  };

  // State shared with the test, which keeps it after the backend has been handed over.
  struct Space {
    std::mutex lock;
    std::map<uint16_t, uint8_t> bytes;
    std::vector<Access> log;
    std::vector<uint16_t> claimed;  // bases of the ports claimed now
    bool failOpen = false;
  };

  explicit TSimulatedPort(std::shared_ptr<Space> space) : space_(std::move(space)) {}
  bool Open(std::string& error) override;
  void Close() override;
  uint8_t Read(uint16_t address) override;
  void Write(uint16_t address, uint8_t value) override;
  bool Claim(uint16_t address) override;
  void ReleaseExcept(const std::vector<uint16_t>& addresses) override;

 private:
  std::shared_ptr<Space> space_;
  bool ClaimLocked(uint16_t address);
};
