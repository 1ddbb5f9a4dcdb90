// The real port backends, which CreateSystemPortBackend chooses from. Each Open fails cleanly,
// with a message naming the device, where its device is missing or may not be used.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dlportio.h"

// Every ppdev parallel port that /proc/sys/dev/parport lists, opened and claimed while open; an
// address reaches the port whose base it lies 0 to 2 above.
std::unique_ptr<TPortBackend> CreatePpdevPortBackend();

// The I/O space through /dev/port: one byte at the address's offset.
std::unique_ptr<TPortBackend> CreateDevPortBackend();

// No port at all: Open fails with a message saying that neither of the two is there.
std::unique_ptr<TPortBackend> CreateNoPortBackend();

// True when /proc/sys/dev/parport lists a parallel port.
bool PpdevPortExists();

// Message helpers shared by the backends.
inline std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

inline std::string Hex(uint16_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", address);
  return text;
}
