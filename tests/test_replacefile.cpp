// Saving over a file the operator keeps, for settings.ini and for a recording over
// sounds/msgN.wav: a link is followed, mode, owner and group stay, a folder that takes no new
// file gets the file rewritten in place, a read-only file is refused, and a failed write keeps
// the old file. Each save runs in a child process, so that it can run as an unprivileged user.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/support.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

struct Saver {
  const char* name;
  const char* file;  // the file's name in its folder
  void (*fill)(const std::string& path);
  QStringList (*args)(const std::string& path);
  bool (*saved)(const std::string& path);
};
QUORVEL_PRINT_AS_NAME(Saver)

const Saver kSettings{"Settings", "settings.ini",
                      [](const std::string& p) { WriteFile(p, "PTTPort=None\r\nPTTDelay=5\r\n"); },
                      [](const std::string& p) {
                        return QStringList{"settings", QString::fromStdString(p), "PTTDelay", "250"};
                      },
                      [](const std::string& p) { return ReadFile(p) == "PTTPort=None\r\nPTTDelay=250\r\n"; }};
const Saver kRecording{"Recording", "msg3.wav", [](const std::string& p) { WriteToneWav(p, 0.2, 440.0, 44100); },
                       [](const std::string& p) {
                         return QStringList{"recording", QString::fromStdString(p)};
                       },
                       [](const std::string& p) {
                         const WavFile wav = ReadWav(p);
                         return wav.samplerate == 11025 && wav.frames == 5512;  // the child's half second
                       }};

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

constexpr int kDidNotRun = -1;

class SaveOver : public ::testing::TestWithParam<Saver> {
 protected:
  TempFolder dir;
  std::string childErrors;
  int childUser = -1;  // the user the child ran as

  // Runs the save of the row on path in a child process, behind prefix (a command that runs
  // another command as another user) and with the child's options. The child's exit code, or
  // kDidNotRun when it never started.
  int Save(const std::string& path, QStringList prefix = {}, const QStringList& options = {}) {
    QString child = QStringLiteral(QUORVEL_SAVE_CHILD);
    if (!prefix.isEmpty()) {
      // A copy the other user can run, whatever the build folder's permissions.
      const std::string copy = dir.file("quorvel_save_child");
      fs::copy_file(QUORVEL_SAVE_CHILD, copy, fs::copy_options::overwrite_existing);
      ::chmod(copy.c_str(), 0755);
      child = QString::fromStdString(copy);
    }
    QProcess process;
    const QString program = prefix.isEmpty() ? child : prefix.takeFirst();
    if (program != child) prefix << child;
    process.start(program, prefix + options + GetParam().args(path));
    if (!process.waitForFinished(30000)) return kDidNotRun;
    childErrors = process.readAllStandardError().toStdString();
    const QByteArray output = process.readAllStandardOutput();
    if (!output.startsWith("started as ")) return kDidNotRun;
    childUser = output.mid(11).trimmed().toInt();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kDidNotRun - 1;
  }
};

TEST_P(SaveOver, KeepsModeOwnerAndGroup) {
  QUORVEL_SKIP_UNLESS(::geteuid() == 0, "giving the file to another owner needs root");
  const std::string path = dir.file(GetParam().file);
  GetParam().fill(path);
  ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(Save(path), 0) << childErrors;
  EXPECT_TRUE(GetParam().saved(path));
  const struct stat st = Stat(path);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{GetParam().file});
}

TEST_P(SaveOver, FollowsALinkAndReplacesItsTarget) {
  const std::string link = dir.file(GetParam().file);
  const std::string target = dir.file("real/") + GetParam().file;
  fs::create_directory(dir.file("real"));
  GetParam().fill(target);
  ::chmod(target.c_str(), 0604);
  fs::create_symlink(std::string("real/") + GetParam().file, link);
  ASSERT_EQ(Save(link), 0) << childErrors;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), std::string("real/") + GetParam().file);
  EXPECT_TRUE(GetParam().saved(target));
  EXPECT_EQ(Stat(target).st_mode & 07777, 0604u);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"real", GetParam().file}));
  EXPECT_EQ(Entries(dir.file("real")), std::set<std::string>{GetParam().file});
}

// A program folder the operator may not write, holding a file given to the operator: no new
// file can be made beside it, so it is rewritten in place.
TEST_P(SaveOver, WritableFileInAReadOnlyFolderIsRewrittenInPlace) {
  const std::string folder = dir.file("program");
  const std::string path = folder + "/" + GetParam().file;
  fs::create_directory(folder);
  GetParam().fill(path);
  ::chmod(path.c_str(), 0664);
  QStringList prefix;
  uid_t owner = ::geteuid();
  if (owner == 0) {
    // The folder stays root's; the file and the save go to nobody.
    const passwd* nobody = ::getpwnam("nobody");
    QUORVEL_SKIP_UNLESS(nobody != nullptr, "no user nobody");
    owner = nobody->pw_uid;
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ::chmod(dir.path().c_str(), 0755);
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const QString runuser = QStandardPaths::findExecutable("runuser");
    QUORVEL_SKIP_UNLESS(!setpriv.isEmpty() || !runuser.isEmpty(),
                        "neither setpriv nor runuser to run the save as nobody");
    if (!setpriv.isEmpty())
      prefix = {setpriv, QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups"};
    else
      prefix = {runuser, "-u", "nobody", "--"};
  } else {
    ::chmod(folder.c_str(), 0555);
  }
  const ino_t inode = Stat(path).st_ino;
  const int status = Save(path, prefix);
  ::chmod(folder.c_str(), 0755);
  QUORVEL_SKIP_UNLESS(status != kDidNotRun, "the save did not run unprivileged: " << childErrors);
  ASSERT_EQ(status, 0) << childErrors;
  EXPECT_NE(childUser, 0) << "the save ran as root";
  EXPECT_TRUE(GetParam().saved(path));
  const struct stat st = Stat(path);
  EXPECT_EQ(st.st_ino, inode) << "not rewritten in place";
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(Entries(folder), std::set<std::string>{GetParam().file});
}

TEST_P(SaveOver, ReadOnlyFileIsRefusedAndKept) {
  const std::string path = dir.file(GetParam().file);
  GetParam().fill(path);
  ::chmod(path.c_str(), 0444);
  const std::string before = ReadFile(path);
  EXPECT_EQ(Save(path), 3) << childErrors;
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{GetParam().file});
}

// The file-size limit makes the write fail midway, as a full disk would.
TEST_P(SaveOver, FailedWriteLeavesTheOldFileWhole) {
  const std::string path = dir.file(GetParam().file);
  GetParam().fill(path);
  const std::string before = ReadFile(path);
  EXPECT_EQ(Save(path, {}, {"--fsize", "16"}), 3) << childErrors;
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{GetParam().file});
}

INSTANTIATE_TEST_SUITE_P(Files, SaveOver, ::testing::Values(kSettings, kRecording),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
