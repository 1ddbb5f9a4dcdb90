// The sound server as the tests see it from outside: a PulseAudio daemon of a test's own, which
// it can freeze (SIGSTOP), thaw or kill, and a count of this process's TMci streams on a
// server as pactl lists them.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/support.h"

namespace test {

// Sets an environment variable for the object's lifetime.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A pulseaudio daemon on a socket in a folder of its own, loading the modules given (for example
// "--load='module-null-sink sink_name=own'"; none gives a server with no sink and no source).
class TPrivateServer {
 public:
  explicit TPrivateServer(const std::string& modules = "--load='module-null-sink sink_name=own'") {
    socket_ = dir_.file("native");
    std::filesystem::create_directory(dir_.file("run"));
    std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
    const std::string daemon = "XDG_RUNTIME_DIR=" + dir_.file("run") + " HOME=" + dir_.path() +
                               " exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit"
                               " --load='module-native-protocol-unix socket=" +
                               socket_ + " auth-anonymous=1' " + modules + " >/dev/null 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", daemon.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 250 && pid_ > 0 && !Answers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~TPrivateServer() { Kill(); }
  TPrivateServer(const TPrivateServer&) = delete;
  TPrivateServer& operator=(const TPrivateServer&) = delete;

  bool Answers() const {
    return pid_ > 0 &&
           std::system(("PULSE_SERVER=" + address() + " timeout 3 pactl info >/dev/null 2>&1").c_str()) == 0;
  }
  std::string address() const { return "unix:" + socket_; }
  void Freeze() const { kill(pid_, SIGSTOP); }
  void Thaw() const { kill(pid_, SIGCONT); }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  TempFolder dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// How many streams of TMci ("Quorvel") this process has on the server: kind is "sink-inputs"
// (plays) or "source-outputs" (recordings). -1 when pactl cannot ask the server.
inline int ProgramStreams(const std::string& kind, const std::string& server = "") {
  const std::string command = (server.empty() ? std::string() : "PULSE_SERVER=" + server + " ") +
                              "timeout 5 pactl list " + kind + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  std::string text;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
  if (pclose(p) != 0) return -1;
  // One block per stream, each opening with a line "Sink Input #n" or "Source Output #n".
  const std::string pid = "application.process.id = \"" + std::to_string(getpid()) + "\"";
  const std::string name = "application.name = \"Quorvel\"";
  int count = 0;
  std::string block;
  const auto finish = [&] {
    if (block.find(pid) != std::string::npos && block.find(name) != std::string::npos) ++count;
    block.clear();
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind("Sink Input #", 0) == 0 || line.rfind("Source Output #", 0) == 0) finish();
    block += line + "\n";
    start = end + 1;
  }
  finish();
  return count;
}

}  // namespace test
