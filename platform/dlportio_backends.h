// The real port backends, which CreateSystemPortBackend chooses from. Each Open fails cleanly,
// with a message naming the device, where its device is missing or may not be used.
#pragma once

#include <memory>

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
