// The backend a real run uses: ppdev where the kernel lists a parallel port, else /dev/port
// where it opens for reading and writing, else one that explains why there is no port.
#include <fcntl.h>
#include <unistd.h>

#include "platform/dlportio_backends.h"

namespace {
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
  return CreateNoPortBackend();
}
