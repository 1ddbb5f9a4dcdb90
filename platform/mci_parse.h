// Parsing of MCI command strings, apart from any device: a pure function from the text to a
// command or an MCI error code, so that any input can be thrown at it.
//
// Grammar (keywords and aliases case-insensitive, elements separated by blanks; an element
// in double quotes may hold blanks, an unquoted element is one word):
//   open <element> [type <type>] [alias <A>]     without alias the element names the device
//   open new type waveaudio alias <A>
//   play <A> [notify]
//   record <A> [to <ms>]
//   stop <A> | close <A>
//   save <A> <path>
// Aliases come back lower-cased. It never throws.
#pragma once

#include <cstdint>
#include <string>

namespace mci {

enum class TVerb { Open, OpenNew, Play, Record, Stop, Save, Close };

struct TCommand {
  TVerb verb = TVerb::Open;
  std::string alias;    // lower-cased
  std::string element;  // open: the file; save: the target path
  bool notify = false;  // play only
  bool hasTo = false;   // record only
  uint32_t to = 0;      // milliseconds
};

struct TParsed {
  uint32_t error = 0;  // 0 or an MCIERR_* code
  TCommand command;
};

TParsed ParseCommand(const std::string& text);

}  // namespace mci
