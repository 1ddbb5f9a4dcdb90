// Saving a file whole over the one that is there. Wherever its folder allows, the new contents
// go to a temporary file beside the target, which is synced and renamed over it: a reader sees
// the old file or the new one, never a part, and a failed write leaves the old file as it was.
//
// What callers may rely on:
// - A symbolic link is followed, also through linked folders: the file it names is replaced,
//   the link stays as it is.
// - The new file has the old one's mode, and its owner and group where the process may set
//   them (root may; another user may keep the group when it is one of theirs).
// - An existing target that is not a regular file is refused (EISDIR, EINVAL); so is one the
//   process may not write (EACCES), and one without any write permission, for root too.
// - Where the folder takes no new file (EACCES, EPERM, EROFS when the temporary file is made),
//   the target is rewritten in place instead: truncated, written and synced, with its mode,
//   owner and group untouched. Only then can a failed write leave it short.
// - A missing target is created with createMode, or refused (ENOENT) without one; a link that
//   leads nowhere is refused (ENOENT).
// - The result is 0 or an errno value; nothing throws, and no temporary file is left behind.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Writes the new contents through fd, an empty regular file open for writing at offset 0;
// false on a failure. It must neither close fd nor throw.
using TFileWriter = std::function<bool(int fd)>;

int ReplaceFile(const std::string& path, const TFileWriter& write, std::optional<mode_t> createMode = std::nullopt);

// Writes all of bytes to fd, going on after a short write or a signal; false on a failure.
bool WriteAll(int fd, std::string_view bytes);
