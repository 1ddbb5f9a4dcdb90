// One line on standard error for a failure of the port, the sound server or the keyboard hook,
// so that an operator can see the cause behind a box: "quorvel: <what>: <system's reason>".
// Thread-safe; a line is written whole.
#pragma once

#include <string>

void Diagnostic(const std::string& line);
