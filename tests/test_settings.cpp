// settings.ini: the integer conversion, the reader's key tests and failure rule, the writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>

#include "player/main.h"
#include "player/ptt.h"
#include "player/settingsfile.h"
#include "tests/support/support.h"

using test::BoxWatcher;
using test::Program;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

namespace {

struct IntCase {
  const char* name;
  const char* text;
  std::optional<int32_t> value;  // nullopt: the conversion fails
};
QUORVEL_PRINT_AS_NAME(IntCase)

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, Converts) {
  const IntCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(StrToInt(c.text), *c.value);
  } else {
    EXPECT_THROW(StrToInt(c.text), EConvertError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    ::testing::Values(IntCase{"Digit", "7", 7}, IntCase{"LeadingSpaces", "  5", 5}, IntCase{"Plus", "+12", 12},
                      IntCase{"Minus", "-12", -12}, IntCase{"Dollar", "$1F", 31}, IntCase{"LowerX", "x1f", 31},
                      IntCase{"ZeroX", "0X10", 16}, IntCase{"Max", "2147483647", 2147483647},
                      IntCase{"Min", "-2147483648", INT32_MIN}, IntCase{"HexAllBits", "$FFFFFFFF", -1},
                      IntCase{"Empty", "", std::nullopt}, IntCase{"TrailingSpace", "5 ", std::nullopt},
                      IntCase{"LeadingTab", "\t5", std::nullopt}, IntCase{"LoneSign", "-", std::nullopt},
                      IntCase{"LoneDollar", "$", std::nullopt}, IntCase{"Letters", "5ms", std::nullopt},
                      IntCase{"TooLarge", "2147483648", std::nullopt},
                      IntCase{"HexTooLarge", "$100000000", std::nullopt}, IntCase{"Blank", " ", std::nullopt},
                      IntCase{"SignedHex", "-$5", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader, on real files, through the main window.
class ReaderTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string ini() const { return dir.file("settings.ini"); }
};

TEST_F(ReaderTest, ReadsLfAndCrLfLinesAndALastLineWithoutEnd) {
  WriteFile(ini(), "filepath0=/a b/one.wav\nbtnText0=CQ\r\nfilepath6=x=y \nPTTPort=LPT2\nPTTDelay= 5");
  BoxWatcher boxes;
  Program program(dir.path());
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_EQ(frmMain->msgFiles[0], "/a b/one.wav");
  EXPECT_EQ(frmMain->msgFiles[6], "x=y ");  // value from the first "=", blanks kept
  EXPECT_EQ(frmMain->msgButtons[0]->text(), "CQ");
  EXPECT_EQ(frmMain->msgButtons[1]->text(), "Msg 2");
  EXPECT_EQ(frmMain->pttSettings.port, "LPT2");
  EXPECT_EQ(frmMain->pttSettings.delay, 5);
  EXPECT_TRUE(frmMain->pttSettings.enabled);
  EXPECT_EQ(frmMain->portAddress, 632);
}

TEST_F(ReaderTest, LinesOfAnyLength) {
  const std::string path(5000, 'p');
  WriteFile(ini(), "filepath3=" + path + "\r\nPTTPort=None\r\n");
  Program program(dir.path());
  EXPECT_EQ(frmMain->msgFiles[3], path);
}

struct LineCase {
  const char* name;
  const char* line;
  bool fails;
  const char* file1;  // msgFiles[1] afterwards ("" = untouched)
  int delay;          // pttSettings.delay afterwards
};
QUORVEL_PRINT_AS_NAME(LineCase)

class ReaderLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReaderLineTest, KeyTests) {
  const LineCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), std::string("PTTPort=None\r\n") + c.line + "\r\n");
  BoxWatcher boxes;
  Program program(dir.path());
  if (c.fails)
    EXPECT_EQ(boxes.texts(), QStringList{"Could not load the configuration file"});
  else
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
  EXPECT_EQ(frmMain->msgFiles[1], c.file1);
  EXPECT_EQ(frmMain->pttSettings.delay, c.delay);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(frmMain->msgButtons[i]->text(), QStringLiteral("Msg %1").arg(i + 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderLineTest,
                         ::testing::Values(LineCase{"Filepath", "filepath1=f.wav", false, "f.wav", 0},
                                           LineCase{"FilepathBlank", "filepath =f.wav", true, "", 0},
                                           LineCase{"FilepathBlankBeforeDigit", "filepath 1=f.wav", false, "", 0},
                                           LineCase{"FilepathLetter", "filepathX=f.wav", true, "", 0},
                                           LineCase{"FilepathTwoDigits", "filepath11=f.wav", false, "", 0},
                                           LineCase{"FilepathBlankBeforeEquals", "filepath1 =f.wav", false, "", 0},
                                           LineCase{"FilepathCapitals", "FILEPATH1=f.wav", false, "", 0},
                                           LineCase{"FilepathDigitEight", "filepath8=f.wav", false, "", 0},
                                           LineCase{"BtnTextDigitNine", "btnText9=X", false, "", 0},
                                           LineCase{"ShortKey", "file=f.wav", false, "", 0},
                                           LineCase{"NoEquals", "filepath1", false, "", 0},
                                           LineCase{"StartsWithEquals", "=filepath1", false, "", 0},
                                           LineCase{"DelayHex", "PTTDelay=$1F", false, "", 31},
                                           LineCase{"DelayLeadingSpace", "PTTDelay= 5", false, "", 5},
                                           LineCase{"DelayEmpty", "PTTDelay=", true, "", 0},
                                           LineCase{"DelayTrailingSpace", "PTTDelay=5 ", true, "", 0},
                                           LineCase{"DelayUnit", "PTTDelay=5ms", true, "", 0},
                                           LineCase{"DelayAboveRange", "PTTDelay=40000", false, "", 32767},
                                           LineCase{"DelayNegative", "PTTDelay=-5", false, "", 0},
                                           LineCase{"DelayBlankBeforeEquals", "PTTDelay =5", false, "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, FailureKeepsLinesBeforeAndDerivesNoAddress) {
  WriteFile(ini(), "PTTPort=LPT1\r\nPTTDelay=7\r\n");
  BoxWatcher boxes;
  Program program(dir.path());
  ASSERT_EQ(frmMain->portAddress, 888);
  WriteFile(ini(), "filepath0=a.wav\r\nPTTPort=LPT2\r\nPTTDelay=bad\r\nfilepath1=b.wav\r\n");
  frmMain->LoadSettings();
  EXPECT_EQ(boxes.texts(), QStringList{"Could not load the configuration file"});
  EXPECT_EQ(frmMain->msgFiles[0], "a.wav");
  EXPECT_EQ(frmMain->msgFiles[1], "");
  EXPECT_EQ(frmMain->pttSettings.port, "LPT2");
  EXPECT_EQ(frmMain->pttSettings.delay, 7);
  EXPECT_EQ(frmMain->portAddress, 888);  // not derived again after a failed load
}

// PTT is switched on or off after every line the load reads, not once at its end, and the port
// driver is opened whenever PTT is on, also after a load that failed.
struct DerivedCase {
  const char* name;
  const char* text;  // the whole settings file
  bool fails;
  bool enabled;  // pttSettings.enabled afterwards, and whether the driver was opened
};
QUORVEL_PRINT_AS_NAME(DerivedCase)

class ReaderDerivedTest : public ::testing::TestWithParam<DerivedCase> {};

TEST_P(ReaderDerivedTest, EnabledAfterEachLineAndTheDriverOpened) {
  const DerivedCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), c.text);
  BoxWatcher boxes;
  Program program(dir.path());
  EXPECT_EQ(boxes.texts(), c.fails ? QStringList{"Could not load the configuration file"} : QStringList{});
  EXPECT_EQ(frmMain->pttSettings.enabled, c.enabled);
  EXPECT_EQ(frmMain->portAddress, 0);
  EXPECT_EQ(frmMain->DLPortIO->ActiveHW(), c.enabled);
  std::lock_guard<std::mutex> guard(program.port->lock);
  const bool opened =
      std::any_of(program.port->log.begin(), program.port->log.end(),
                  [](const TSimulatedPort::Access& a) { return a.kind == TSimulatedPort::Access::kOpen; });
  EXPECT_EQ(opened, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderDerivedTest,
    ::testing::Values(DerivedCase{"EmptyFile", "", false, false},
                      DerivedCase{"FailureAfterThePortLine", "PTTPort=LPT1\r\nPTTDelay=bad\r\n", true, true},
                      DerivedCase{"FailureBeforeThePortLine", "PTTDelay=bad\r\nPTTPort=LPT1\r\n", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, NoPortLineEnablesPttWithoutAddressAndOpensDriver) {
  WriteFile(ini(), "filepath0=a.wav\r\n");
  Program program(dir.path());
  EXPECT_TRUE(frmMain->pttSettings.enabled);
  EXPECT_EQ(frmMain->portAddress, 0);
  EXPECT_TRUE(frmMain->DLPortIO->ActiveHW());
}

TEST_F(ReaderTest, LowerCasePortIsEnabledWithoutAddress) {
  WriteFile(ini(), "PTTPort=lpt1\r\n");
  Program program(dir.path());
  EXPECT_TRUE(frmMain->pttSettings.enabled);
  EXPECT_EQ(frmMain->portAddress, 0);
}

TEST_F(ReaderTest, MissingFileShowsBoxAndLeavesPttOff) {
  BoxWatcher boxes;
  Program program(dir.path());
  EXPECT_EQ(boxes.texts(), QStringList{"Could not load the configuration file"});
  EXPECT_FALSE(frmMain->pttSettings.enabled);
  EXPECT_EQ(frmMain->portAddress, 0);
  EXPECT_FALSE(frmMain->DLPortIO->ActiveHW());
  EXPECT_TRUE(program.port->log.empty());
}

TEST_F(ReaderTest, DuplicateKeyTakesLaterLineAndBomLineIsSkipped) {
  WriteFile(ini(),
            "\xEF\xBB\xBF"
            "btnText0=First\r\nbtnText1=A\r\nbtnText1=B\r\nPTTPort=None\r\n");
  Program program(dir.path());
  EXPECT_EQ(frmMain->msgButtons[0]->text(), "Msg 1");
  EXPECT_EQ(frmMain->msgButtons[1]->text(), "B");
}

// Captions are 8-bit text: valid UTF-8 shows as UTF-8, anything else as Windows-1252.
struct CaptionCase {
  const char* name;
  const char* bytes;  // the btnText0 value in the file
  const char* shown;  // UTF-8
};
QUORVEL_PRINT_AS_NAME(CaptionCase)

class ReaderCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(ReaderCaptionTest, ShowsTheBytes) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), std::string("btnText0=") + GetParam().bytes + "\r\nPTTPort=None\r\n");
  Program program(dir.path());
  EXPECT_EQ(frmMain->msgButtons[0]->text(), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderCaptionTest,
    ::testing::Values(CaptionCase{"Ascii", "CQ DX", "CQ DX"}, CaptionCase{"Utf8", "Caf\xC3\xA9", "Caf\u00E9"},
                      CaptionCase{"Latin1", "Caf\xE9 Gr\xFC\xDF", "Caf\u00E9 Gr\u00FC\u00DF"},
                      CaptionCase{"WindowsPunctuation", "\x80\x93\x94\x85\x9F", "\u20AC\u201C\u201D\u2026\u0178"},
                      CaptionCase{"UnassignedBytes", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
                      CaptionCase{"Utf8AndLatin1Mixed", "\xC3\xA9\xE9", "\u00C3\u00A9\u00E9"},
                      CaptionCase{"OverlongUtf8", "\xC0\xAF", "\u00C0\u00AF"},
                      CaptionCase{"Utf8Surrogate", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, RemovedLineKeepsItsValue) {
  WriteFile(ini(), "filepath2=keep.wav\r\nPTTPort=None\r\n");
  Program program(dir.path());
  WriteFile(ini(), "PTTPort=None\r\n");
  frmMain->LoadSettings();
  EXPECT_EQ(frmMain->msgFiles[2], "keep.wav");
}

// The writer, on real files.
struct WriteCase {
  const char* name;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};
QUORVEL_PRINT_AS_NAME(WriteCase)

class WriterTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriterTest, Rewrites) {
  const WriteCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), c.before);
  WriteSettingFile(dir.file("settings.ini"), c.key, c.value);
  EXPECT_EQ(ReadFile(dir.file("settings.ini")), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterTest,
    ::testing::Values(WriteCase{"ReplacesAndCopies", "a=1\r\nPTTDelay=5\r\n# note\r\n", "PTTDelay", "100",
                                "a=1\r\nPTTDelay=100\r\n# note\r\n"},
                      WriteCase{"EveryDuplicate", "btnText1=A\nx\nbtnText1=B", "btnText1", "C",
                                "btnText1=C\r\nx\r\nbtnText1=C\r\n"},
                      WriteCase{"KeyIsCaseSensitive", "pttdelay=5\r\n", "PTTDelay", "1", "pttdelay=5\r\n"},
                      WriteCase{"MissingKeyNotAdded", "a=1\n", "PTTPort", "LPT1", "a=1\r\n"},
                      WriteCase{"EmptyFileStaysEmpty", "", "PTTPort", "LPT1", ""},
                      WriteCase{"ValueWithEquals", "filepath0=x\r\n", "filepath0", "a=b", "filepath0=a=b\r\n"},
                      WriteCase{"EmptyValue", "btnText0=Msg 1\r\n", "btnText0", "", "btnText0=\r\n"},
                      WriteCase{"OnlyTheFirstEqualsEndsTheKey", "filepath0=btnText0=x\r\n", "btnText0", "y",
                                "filepath0=btnText0=x\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriterFile, KeepsThreeHundredLinesAndTheMode) {
  TempFolder dir;
  std::string text, expected;
  for (int i = 0; i < 300; ++i) {
    text += "line" + std::to_string(i) + "=v\n";
    expected += "line" + std::to_string(i) + "=" + (i == 150 ? "w" : "v") + "\r\n";
  }
  WriteFile(dir.file("settings.ini"), text);
  ::chmod(dir.file("settings.ini").c_str(), 0640);
  WriteSettingFile(dir.file("settings.ini"), "line150", "w");
  EXPECT_EQ(ReadFile(dir.file("settings.ini")), expected);
  struct stat st {};
  ::stat(dir.file("settings.ini").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriterFile, FailuresLeaveTheFileWhole) {
  TempFolder dir;
  const std::string ini = dir.file("settings.ini");
  // Missing: raised, and not created.
  EXPECT_THROW(WriteSettingFile(ini, "PTTPort", "LPT1"), EInOutError);
  EXPECT_FALSE(std::filesystem::exists(ini));
  // A line break in the value would add a line: refused, file unchanged.
  WriteFile(ini, "PTTPort=None\r\nPTTDelay=5\r\n");
  EXPECT_THROW(WriteSettingFile(ini, "PTTPort", "LPT1\r\nPTTDelay=99"), EInOutError);
  EXPECT_EQ(ReadFile(ini), "PTTPort=None\r\nPTTDelay=5\r\n");
  // Read-only: refused, file unchanged.
  ::chmod(ini.c_str(), 0444);
  EXPECT_THROW(WriteSettingFile(ini, "PTTPort", "LPT1"), EInOutError);
  EXPECT_EQ(ReadFile(ini), "PTTPort=None\r\nPTTDelay=5\r\n");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(WriterFile, ThroughThePttDialog) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), "PTTPort=None\r\n");
  Program program(dir.path());
  frmPTT->WriteSetting("PTTPort", "LPT2");
  EXPECT_EQ(ReadFile(dir.file("settings.ini")), "PTTPort=LPT2\r\n");
}

}  // namespace
