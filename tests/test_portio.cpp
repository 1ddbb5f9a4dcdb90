// The real port backend on a machine without a parallel port: opening fails cleanly and says
// why, and no byte is read or written. Where a port exists the test does not run, so that no
// test ever touches real I/O.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dlportio.h"
#include "platform/fd.h"

namespace {
// Whether the kernel lists a parallel port (parportN under /proc/sys/dev/parport).
bool KernelListsAPort() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/sys/dev/parport", ec))
    if (entry.path().filename().string().rfind("parport", 0) == 0) return true;
  return false;
}

// Whether /dev/port opens for reading and writing, as the /dev/port backend opens it.
bool DevPortOpens() { return static_cast<bool>(TFd(::open("/dev/port", O_RDWR | O_CLOEXEC))); }
}  // namespace

TEST(SystemPort, OpenFailsCleanlyWithoutAParallelPort) {
  if (KernelListsAPort() || DevPortOpens())
    GTEST_SKIP() << "this machine has a parallel port or a usable /dev/port; the test never touches one";
  TDLPortIO port(CreateSystemPortBackend());
  port.OpenPortDriver();
  EXPECT_FALSE(port.ActiveHW());
  EXPECT_NE(port.LastError.find("no parallel port"), std::string::npos) << port.LastError;
  EXPECT_NE(port.LastError.find("/dev/port"), std::string::npos) << port.LastError;
  EXPECT_THROW(port.ReadPortByte(0x37A), EPortIOError);
  EXPECT_THROW(port.WritePortByte(0x37A, 4), EPortIOError);
  port.ClosePortDriver();
  EXPECT_FALSE(port.ActiveHW());
}
