// Saves one file the way the program does, in a process of its own, so that a test can run the
// save as another user or under a file-size limit:
//   quorvel_save_child [--fsize BYTES] settings PATH KEY VALUE    (the settings writer)
//   quorvel_save_child [--fsize BYTES] recording PATH             (half a second of tone as a recording)
// Prints "started as" and its user id once running; exits 0 when saved, 3 when the save was
// refused.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/soundfile.h"
#include "player/settingsfile.h"

int main(int argc, char** argv) {
  std::printf("started as %u\n", static_cast<unsigned>(::geteuid()));
  std::fflush(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--fsize") {
    // Writes past the limit fail with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{std::strtoul(args[1].c_str(), nullptr, 10), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() == 4 && args[0] == "settings") {
    try {
      WriteSettingFile(args[1], args[2], args[3]);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 3;
    }
  }
  if (args.size() == 2 && args[0] == "recording") {
    std::vector<int16_t> samples(soundfile::kRecordRate / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] =
          static_cast<int16_t>(16000 * std::sin(2 * M_PI * 800 * static_cast<double>(i) / soundfile::kRecordRate));
    return soundfile::SaveWav(args[1], samples) == 0 ? 0 : 3;
  }
  return 2;
}
