// The backend a real run uses: ppdev where the kernel lists a parallel port, else /dev/port
// where it opens for reading and writing, else one that explains why there is no port.
#include <fcntl.h>
#include <unistd.h>

#include "platform/dlportio_backends.h"

namespace {
class NoPort : public TPortBackend {
 public:
  bool Open(std::string& error) override {
    error =
        "no parallel port: /proc/sys/dev/parport lists none (load the parport_pc and ppdev "
        "modules) and /dev/port cannot be opened for reading and writing";
    return false;
  }
  void Close() override {}
  uint8_t Read(uint16_t) override { throw EPortIOError("no parallel port"); }
  void Write(uint16_t, uint8_t) override { throw EPortIOError("no parallel port"); }
};

bool DevPortUsable() {
  const int fd = ::open("/dev/port", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
}  // namespace

std::unique_ptr<TPortBackend> CreateSystemPortBackend() {
  if (PpdevPortExists()) return CreatePpdevPortBackend();
  if (DevPortUsable()) return CreateDevPortBackend();
  return std::make_unique<NoPort>();
}
