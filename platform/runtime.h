// Runtime helpers the windows share: file tests, the executable's folder, making a folder, the
// integer conversion and a line reader for text files. Every failure of the conversion and the
// reader is an exception; the callers decide what to show.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the path names a file that exists and is not a folder.
bool FileExists(const std::string& path);

// The folder of the running executable, with a trailing "/" ("./" where it cannot be told).
std::string ExecutableFolder();

// Makes the folder (mode 0777 less the umask); false when it could not be made, also when it
// is there already.
bool CreateDir(const std::string& path);

// Whole-text conversion to a signed 32-bit integer: leading spaces, then an optional sign and
// decimal digits, or a hexadecimal number after "$", "x", "X", "0x" or "0X". Throws
// EConvertError for anything else or a value out of range.
int32_t StrToInt(const std::string& text);

// Reads a text file line by line; a line ends at LF, a CR before it is dropped, and a last
// line without an end is a line too.
class TTextReader {
 public:
  explicit TTextReader(const std::string& path);  // throws EInOutError
  bool ReadLine(std::string& line);               // false at the end; throws on a read error

 private:
  std::ifstream in_;
  std::string path_;
};
