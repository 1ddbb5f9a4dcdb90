// The real executable keyed on a parallel port, ended in every way a desktop session can end
// it: the port must be unkeyed when the process is gone. The program runs in a mount namespace
// of its own in which /dev/port is a plain file of the test's, so its I/O space can be read
// afterwards; it draws on an X server of its own, which one of the cases kills.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/support.h"

using namespace test;

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr long kControl = 0x37A;  // LPT1's control register

// /dev is a fresh tmpfs in the namespace, with the few devices a Qt program uses, and /dev/port
// bound to the file given as $1; then the program ($2) runs.
const char* const kNamespaceScript = R"(set -e
port=$1; shift
mount -t tmpfs -o mode=755 tmpfs /dev
mknod -m 666 /dev/null c 1 3; mknod -m 666 /dev/zero c 1 5; mknod -m 666 /dev/full c 1 7
mknod -m 666 /dev/random c 1 8; mknod -m 666 /dev/urandom c 1 9; mknod -m 666 /dev/tty c 5 0
mkdir /dev/shm; mount -t tmpfs -o mode=1777 tmpfs /dev/shm
ln -s /proc/self/fd /dev/fd
: >/dev/port; mount --bind "$port" /dev/port
exec "$@"
)";

bool CanMakeNamespaces() {
  return ::geteuid() == 0 && std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0;
}

uint8_t ReadByte(const std::string& path, long offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  char c = 0;
  in.get(c);
  return static_cast<uint8_t>(c);
}

class EndToEndUnkey : public ::testing::Test {
 protected:
  TempFolder dir;
  QProcess xvfb, program;
  std::string display;

  void SetUp() override {
    QUORVEL_SKIP_UNLESS(CanMakeNamespaces(), "cannot make a mount namespace (needs root and unshare)");
    // An X server of the test's own, on the first free display.
    int n = 150;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      ++n;
    display = ":" + std::to_string(n);
    xvfb.start("Xvfb", {QString::fromStdString(display), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([n] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); }, 5000));

    std::filesystem::copy_file(QUORVEL_EXECUTABLE, dir.file("quorvel"));
    std::filesystem::create_directory(dir.file("sounds"));
    std::filesystem::create_directory(dir.file("drivers"));
    WriteToneWav(dir.file("sounds/msg1.wav"), 8.0, 600.0);
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
    // The I/O space, with the control register as the kernel's driver leaves it: pin 16 high.
    std::string space(0x400, '\0');
    space[kControl] = 0x0C;
    WriteFile(dir.file("ioport"), space);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(display));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory("/");
    program.start("unshare", {"-m", "--propagation", "private", "sh", "-c", kNamespaceScript, "sh",
                              QString::fromStdString(dir.file("ioport")), QString::fromStdString(dir.file("quorvel"))});
    ASSERT_TRUE(program.waitForStarted(5000));
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
    if (xvfb.state() != QProcess::NotRunning) {
      xvfb.kill();
      xvfb.waitForFinished(5000);
    }
  }

  uint8_t Control() { return ReadByte(dir.file("ioport"), kControl); }

  // xdotool on the test's own display, so that the test keeps no X connection that the
  // killed server would take down with it.
  bool Xdotool(const QStringList& args) {
    QProcess x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    x.setProcessEnvironment(env);
    x.start("xdotool", args);
    return x.waitForFinished(10000) && x.exitCode() == 0;
  }

  // F1 on the main window, then waits until the message has keyed the port.
  void PlayKeyed() {
    ASSERT_TRUE(Xdotool({"search", "--sync", "--name", "^Quorvel 1\\.5$"}));
    Sleep(300);
    EXPECT_EQ(Control(), 0x08) << "the opening of the port driver did not drop PTT";
    ASSERT_TRUE(Xdotool({"search", "--name", "^Quorvel 1\\.5$", "windowfocus", "--sync", "key", "F1"}));
    ASSERT_TRUE(WaitFor([this] { return (Control() & 4) != 0; }, 5000)) << "F1 did not key the port";
    EXPECT_EQ(Control(), 0x0C);
    Sleep(300);
  }
};

struct EndCase {
  const char* name;
  int signal;  // sent to the program; 0: the X server is killed instead
};
QUORVEL_PRINT_AS_NAME(EndCase)

class EndToEndUnkeyed : public EndToEndUnkey, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndToEndUnkeyed, TheProgramEndsAndLeavesThePortUnkeyed) {
  PlayKeyed();
  if (HasFatalFailure()) return;
  if (GetParam().signal == 0) {
    xvfb.kill();
    xvfb.waitForFinished(5000);
  } else {
    // The program is the namespace's last exec, so unshare's child has its pid.
    ::kill(static_cast<pid_t>(program.processId()), GetParam().signal);
  }
  ASSERT_TRUE(program.waitForFinished(10000)) << "the program did not end";
  EXPECT_EQ(Control(), 0x08) << "the transmitter was left keyed";
  const std::string errors = program.readAllStandardError().toStdString();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Ends, EndToEndUnkeyed,
                         ::testing::Values(EndCase{"XServerKilled", 0}, EndCase{"Terminated", SIGTERM},
                                           EndCase{"HungUp", SIGHUP}, EndCase{"Interrupted", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
