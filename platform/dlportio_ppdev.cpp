// Parallel ports through the kernel's ppdev driver (/dev/parportN).
//
// The port of an I/O address is the parportN whose /proc/sys/dev/parport/parportN/base-addr
// (first number) is the address's base: base + 0 is the data register, base + 1 status,
// base + 2 control. Open only checks that the kernel lists a port. A port is opened and claimed
// (PPCLAIM) when one of its registers is first reached, or when Claim names it, so that no
// other driver drives its pins meanwhile, and only that port: a printer on the other one is
// not blocked. ReleaseExcept and Close release and close ports again. PPCLAIM waits for as long
// as another driver holds the port, so a port that /proc reports as held ("devices/active"
// other than "none", for instance by another program keying it) is not claimed: the access
// fails at once instead of hanging the GUI thread.
//
// Pinout, DB-25, and how the registers reach the pins:
//   data     base+0  bits 0-7  pins 2-9 (D0-D7)                      PPRDATA / PPWDATA
//   status   base+1  bit 3 pin 15 ERROR, bit 4 pin 13 SELECT,        PPRSTATUS (read only)
//                    bit 5 pin 12 PAPEROUT, bit 6 pin 10 ACK,
//                    bit 7 pin 11 BUSY (inverted at the connector)
//   control  base+2  bit 0 pin 1 STROBE (inverted), bit 1 pin 14    PPRCONTROL / PPWCONTROL
//                    AUTOFD (inverted), bit 2 pin 16 INIT (not
//                    inverted), bit 3 pin 17 SELECT IN (inverted)
// ppdev hands over the register values as they stand in the hardware register, inversions
// included, so they pass through unchanged: the caller sees the same bytes as with direct port
// I/O, and setting control bit 2 raises pin 16 (PTT). Of the control register ppdev keeps only
// bits 0-3: bits 4-7 (interrupt enable, data direction) read as 0 and are ignored when written.
#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/dlportio_backends.h"
#include "platform/fd.h"

namespace {
const char* const kParportDir = "/proc/sys/dev/parport";

struct Listed {
  int number;
  uint16_t base;
  std::string holder;  // the device that holds the port now, "none" when free
};

// The ports the kernel lists, with the base address each reports.
std::vector<Listed> ListPorts() {
  std::vector<Listed> ports;
  DIR* dir = ::opendir(kParportDir);
  if (dir == nullptr) return ports;
  while (dirent* entry = ::readdir(dir)) {
    int number = -1;
    char rest = 0;
    if (std::sscanf(entry->d_name, "parport%d%c", &number, &rest) != 1 || number < 0) continue;
    std::ifstream in(std::string(kParportDir) + "/" + entry->d_name + "/base-addr");
    long base = -1;
    std::ifstream active(std::string(kParportDir) + "/" + entry->d_name + "/devices/active");
    std::string holder = "none";
    if (active) active >> holder;
    if (in >> base && base >= 0 && base <= 0xFFFF) ports.push_back({number, static_cast<uint16_t>(base), holder});
  }
  ::closedir(dir);
  return ports;
}

// One opened, claimed /dev/parportN; released and closed with the object.
class ClaimedPort {
 public:
  ClaimedPort(TFd fd, uint16_t base, std::string device)
      : fd_(std::move(fd)), base_(base), device_(std::move(device)) {}
  ~ClaimedPort() {
    if (fd_) ::ioctl(fd_.get(), PPRELEASE);
  }
  ClaimedPort(ClaimedPort&&) noexcept = default;
  ClaimedPort& operator=(ClaimedPort&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(base_, other.base_);
    std::swap(device_, other.device_);
    return *this;
  }

  uint16_t base() const { return base_; }

  uint8_t Read(unsigned request) const {
    unsigned char value = 0;
    if (::ioctl(fd_.get(), request, &value) != 0) throw EPortIOError(Errno("cannot read " + device_));
    return value;
  }
  void Write(unsigned request, uint8_t value) const {
    unsigned char byte = value;
    if (::ioctl(fd_.get(), request, &byte) != 0) throw EPortIOError(Errno("cannot write " + device_));
  }

 private:
  TFd fd_;
  uint16_t base_;
  std::string device_;
};

class PpdevPort : public TPortBackend {
 public:
  bool Open(std::string& error) override {
    ports_.clear();
    if (ListPorts().empty()) {
      error = std::string("no parallel port: ") + kParportDir + " lists none (is the ppdev/parport driver loaded?)";
      return false;
    }
    return true;
  }

  void Close() override { ports_.clear(); }

  uint8_t Read(uint16_t address) override {
    const auto [port, offset] = Find(address);
    if (offset == 0) return port.Read(PPRDATA);
    if (offset == 1) return port.Read(PPRSTATUS);
    return port.Read(PPRCONTROL);
  }

  void Write(uint16_t address, uint8_t value) override {
    const auto [port, offset] = Find(address);
    if (offset == 0) return port.Write(PPWDATA, value);
    if (offset == 1) throw EPortIOError("the status register at " + Hex(address) + " is read only");
    port.Write(PPWCONTROL, value);
  }

  bool Claim(uint16_t address) override {
    const size_t before = ports_.size();
    Find(address);
    return ports_.size() > before;
  }

  void ReleaseExcept(const std::vector<uint16_t>& addresses) override {
    std::erase_if(ports_, [&addresses](const ClaimedPort& p) {
      for (uint16_t a : addresses)
        if (Holds(p.base(), a)) return false;
      return true;
    });
  }

 private:
  std::vector<ClaimedPort> ports_;

  static bool Holds(uint16_t base, uint16_t address) { return address >= base && address - base <= 2; }

  // The claimed port that holds the address, claimed now if it is not yet.
  std::pair<const ClaimedPort&, unsigned> Find(uint16_t address) {
    for (const ClaimedPort& p : ports_)
      if (Holds(p.base(), address)) return {p, static_cast<unsigned>(address - p.base())};
    for (const Listed& p : ListPorts()) {
      if (!Holds(p.base, address)) continue;
      const std::string device = "/dev/parport" + std::to_string(p.number);
      if (p.holder != "none") throw EPortIOError(device + " is in use by " + p.holder);
      TFd fd(::open(device.c_str(), O_RDWR | O_CLOEXEC));
      if (!fd) throw EPortIOError(Errno("cannot open " + device));
      if (::ioctl(fd.get(), PPCLAIM) != 0) throw EPortIOError(Errno("cannot claim " + device));
      ports_.emplace_back(std::move(fd), p.base, device);
      return {ports_.back(), static_cast<unsigned>(address - p.base)};
    }
    throw EPortIOError("no parallel port at I/O address " + Hex(address));
  }
};
}  // namespace

bool PpdevPortExists() { return !ListPorts().empty(); }

std::unique_ptr<TPortBackend> CreatePpdevPortBackend() { return std::make_unique<PpdevPort>(); }
