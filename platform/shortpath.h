// GetShortPathNameA: there are no 8.3 names here, so the "short" form of a path is its
// absolute canonical path (POSIX realpath). Returns the length written (without the NUL),
// 0 when the file does not exist, or the size needed (with the NUL) when the buffer is small.
#pragma once

#include <cstdint>
#include <string>

uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t bufferLength);

// The short form of a path for MCI command strings, through a buffer of 260 characters; empty
// when there is none (no such file, or a form longer than 259 characters).
std::string GetShortPath(const std::string& path);
