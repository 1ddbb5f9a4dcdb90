#include "platform/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fd.h"

namespace {

// Runs the writer and syncs; 0 or an errno value.
int WriteAndSync(int fd, const TFileWriter& write) {
  errno = 0;
  if (!write(fd)) return errno != 0 ? errno : EIO;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

int RewriteInPlace(const std::string& target, const TFileWriter& write) {
  TFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  const int error = WriteAndSync(fd.get(), write);
  if (::close(fd.release()) != 0 && error == 0) return errno;
  return error;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int ReplaceFile(const std::string& path, const TFileWriter& write, std::optional<mode_t> createMode) {
  if (path.empty()) return ENOENT;

  // The file the path names, every link resolved.
  std::string target;
  bool exists = false;
  struct stat st {};
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
    exists = true;
  } else {
    const int error = errno;
    struct stat link {};
    // Nothing there may be created; a link that leads nowhere is refused.
    if (error != ENOENT || ::lstat(path.c_str(), &link) == 0 || !createMode) return error;
    target = path;
  }
  if (exists) {
    if (::stat(target.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // A file without write permission stays as it is, for root too.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0) return EACCES;
  }

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "." + name + ".XXXXXX";
  TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) return RewriteInPlace(target, write);
    return error;
  }

  int error = 0;
  if (exists) {
    // The owner first: changing it clears the set-user-ID and set-group-ID bits. Where the
    // process may not give the file away, it may still keep the group.
    if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) (void)::fchown(fd.get(), static_cast<uid_t>(-1), st.st_gid);
  }
  if (::fchmod(fd.get(), exists ? st.st_mode & 07777 : *createMode) != 0) error = errno;
  if (error == 0) error = WriteAndSync(fd.get(), write);
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}
