// The backend a real run uses: ppdev where the kernel lists a parallel port, else /dev/port
// where it opens for reading and writing, else one that explains why there is no port.
#include <fcntl.h>

#include "platform/dlportio_backends.h"
#include "platform/fd.h"

namespace {
bool DevPortUsable() { return static_cast<bool>(TFd(::open("/dev/port", O_RDWR | O_CLOEXEC))); }
}  // namespace

std::unique_ptr<TPortBackend> CreateSystemPortBackend() {
  if (PpdevPortExists()) return CreatePpdevPortBackend();
  if (DevPortUsable()) return CreateDevPortBackend();
  return CreateNoPortBackend();
}
