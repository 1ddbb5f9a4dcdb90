// The MCI command-string interface. The rules below live in mci.cpp, over a sound backend
// (mci_backend.h): PulseAudio in a real run, with libsndfile for the files.
//
// One TMci serves the whole program, called from the GUI thread. mciSendStringA takes:
//   open <element> [alias <A>]          open a sound file for playback, reading its header and a
//                                       first block only; the file stays open and is read as it
//                                       plays, converted to 16-bit (element may be "quoted";
//                                       refused when missing, not decodable, longer than ten
//                                       minutes, or no server)
//   open new type waveaudio alias <A>    a new, empty recording device; refused (non-zero) when
//                                        the sound server cannot be reached
//   play <A> [notify]                    play from the start on the default sink; with notify,
//                                        exactly one MM_MCINOTIFY goes to the callback window
//   record <A> [to <ms>]                 record the default source from position 0, 16-bit mono
//                                        11025 Hz, stopping by itself at <ms> (at most ten minutes).
//                                        Returns once the capture stream is on the server: refused
//                                        (non-zero) with no server, no input source, or a capture
//                                        stream that fails before it is ready or is not ready
//                                        within 0.5 s (milliseconds where the server answers)
//   stop <A>                             stop playing or recording; the recording is kept
//   save <A> <path>                      write the recording as 16-bit PCM mono WAV, 11025 Hz, to
//                                        a new file renamed over <path>: 0 when written,
//                                        MCIERR_FILE_NOT_SAVED when it could not be (the old file
//                                        stays whole); a device that recorded nothing writes
//                                        nothing and gives MCIERR_NONAPPLICABLE_FUNCTION
//   close <A>                            close the device, discarding anything unsaved
// Keywords and aliases are case-insensitive (mci_parse.h has the grammar). The result is 0 or an
// MCIERR_* code; it never throws, and no reply text is given. A second device under an alias in
// use is refused. A command that fails at once posts nothing. A notify play posts, with the
// device id as LParam: SUCCESSFUL only after the last sample has left the sound device (stream
// drained plus the output latency the server still reports), SUPERSEDED when a later play on the
// same device replaces it (that play starts over), ABORTED when stop or close ends it, FAILURE
// when the sound server goes away during it, when its stream fails, when the server has not
// moved it on for 2 s (a stopped or hung server), or when the file cannot be read on (a read
// error, or the file cut short; a file removed meanwhile plays on from the open file). Notifications are posted from
// the sound thread; the callback window must outlive the play or the TMci. Every stream is gone from the server once
// its play or recording has ended, whatever ended it; one still connecting then is disconnected as soon as the server
// has it. The GUI thread never waits on the server but to connect (on first use, at most 1.5 s once, then 0.2 s per
// retry: later opens, and plays after the server was lost) and for a recording to start. The destructor stops
// everything and posts nothing. Failures of the server or of a stream are written to standard error, one line each
// ("quorvel: sound server: <what>: <the server's reason>"); an unreachable server is said once
// until it has been reached again. Superseded, stopped and closed plays write nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TNotifyWindow;

namespace mci {
class TSoundBackend;

constexpr uint32_t MM_MCINOTIFY = 953;
constexpr uint32_t MCI_NOTIFY_SUCCESSFUL = 1;
constexpr uint32_t MCI_NOTIFY_SUPERSEDED = 2;
constexpr uint32_t MCI_NOTIFY_ABORTED = 4;
constexpr uint32_t MCI_NOTIFY_FAILURE = 8;

constexpr uint32_t MCIERR_UNRECOGNIZED_KEYWORD = 259;
constexpr uint32_t MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr uint32_t MCIERR_HARDWARE = 262;
constexpr uint32_t MCIERR_INVALID_DEVICE_NAME = 263;
constexpr uint32_t MCIERR_OUT_OF_MEMORY = 264;
constexpr uint32_t MCIERR_MISSING_COMMAND_STRING = 267;
constexpr uint32_t MCIERR_BAD_INTEGER = 270;
constexpr uint32_t MCIERR_MISSING_PARAMETER = 273;
constexpr uint32_t MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr uint32_t MCIERR_FILE_NOT_FOUND = 275;
constexpr uint32_t MCIERR_INTERNAL = 277;
constexpr uint32_t MCIERR_NONAPPLICABLE_FUNCTION = 278;
constexpr uint32_t MCIERR_FILE_NOT_SAVED = 286;
constexpr uint32_t MCIERR_DEVICE_TYPE_REQUIRED = 287;
constexpr uint32_t MCIERR_DUPLICATE_ALIAS = 289;
constexpr uint32_t MCIERR_MISSING_DEVICE_NAME = 292;
constexpr uint32_t MCIERR_NO_CLOSING_QUOTE = 294;
constexpr uint32_t MCIERR_DUPLICATE_FLAGS = 295;
constexpr uint32_t MCIERR_INVALID_FILE = 296;
constexpr uint32_t MCIERR_NEW_REQUIRES_ALIAS = 299;
constexpr uint32_t MCIERR_FILENAME_REQUIRED = 304;
constexpr uint32_t MCIERR_NO_WINDOW = 346;
constexpr uint32_t MCIERR_WAVE_INPUTSUNSUITABLE = 328;
}  // namespace mci

class TMci {
 public:
  TMci();                                                      // over the PulseAudio server
  explicit TMci(std::unique_ptr<mci::TSoundBackend> backend);  // over another backend (tests)
  virtual ~TMci();                                             // closes every device; posts nothing afterwards
  TMci(const TMci&) = delete;
  TMci& operator=(const TMci&) = delete;

  virtual uint32_t mciSendStringA(const std::string& command, char* returnString, unsigned returnLength,
                                  TNotifyWindow* callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
