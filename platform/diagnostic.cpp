#include "platform/diagnostic.h"

#include <unistd.h>

void Diagnostic(const std::string& line) {
  const std::string text = "quorvel: " + line + "\n";
  // One write, so that lines from several threads never interleave.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}
