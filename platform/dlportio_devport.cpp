// The I/O space through /dev/port: the byte at file offset N is I/O port N. Needs read-write
// access to /dev/port (as a rule root with CAP_SYS_RAWIO); the registers are used as the
// hardware has them, without any inversion.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dlportio_backends.h"
#include "platform/fd.h"

namespace {
const char* const kDevPort = "/dev/port";

class DevPort : public TPortBackend {
 public:
  bool Open(std::string& error) override {
    Close();
    fd_.reset(::open(kDevPort, O_RDWR | O_CLOEXEC));
    if (!fd_) {
      error = Errno(std::string("cannot open ") + kDevPort);
      return false;
    }
    return true;
  }

  void Close() override { fd_.reset(); }

  uint8_t Read(uint16_t address) override {
    unsigned char value = 0;
    if (::pread(fd_.get(), &value, 1, address) != 1)
      throw EPortIOError(Errno("cannot read I/O port " + Hex(address) + " through " + kDevPort));
    return value;
  }

  void Write(uint16_t address, uint8_t value) override {
    const unsigned char byte = value;
    if (::pwrite(fd_.get(), &byte, 1, address) != 1)
      throw EPortIOError(Errno("cannot write I/O port " + Hex(address) + " through " + kDevPort));
  }

 private:
  TFd fd_;
};
}  // namespace

std::unique_ptr<TPortBackend> CreateDevPortBackend() { return std::make_unique<DevPort>(); }
