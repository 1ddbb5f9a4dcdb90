// The real port backend on a machine without a parallel port: opening fails cleanly and says
// why, and no byte is read or written. Where a port exists the test does not run, so that no
// test ever touches real I/O.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dlportio.h"

TEST(SystemPort, OpenFailsCleanlyWithoutAParallelPort) {
  if (std::filesystem::exists("/proc/sys/dev/parport") || std::filesystem::exists("/dev/port"))
    GTEST_SKIP() << "this machine has a parallel port or /dev/port; the test never touches one";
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
