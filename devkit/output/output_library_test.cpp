// Drives the development output library as the system does: loaded by path at run time from
// the test program's folder, called through the output interface with a va_list, and its
// file read back line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/output_object.h"
#include "platform/libraries.h"
#include "support/common.h"
#include "test_environment.h"

namespace {

namespace fs = std::filesystem;
using tavelin::IOutputObject;
using tavelin::testing::EnvironmentSwitch;
using tavelin::testing::ScratchFolder;
using tavelin::testing::SetProcessVariable;
using tavelin::testing::SetProcessVariableToPath;

// Where the library writes its lines, when set.
constexpr char kLogFileVariable[] = "YAROUTPUT_LOG";

// "文件读取长度错误" (file read length error) in code page 936, from Python's
// "文件读取长度错误".encode("gbk").
constexpr char kGbkReadLengthError[] =
    "\xce\xc4\xbc\xfe\xb6\xc1\xc8\xa1\xb3\xa4\xb6\xc8\xb4\xed\xce\xf3";
// "配置文件不对" (configuration file is wrong), the same way.
constexpr char kGbkBadConfiguration[] = "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe\xb2\xbb\xb6\xd4";

constexpr char kSourceFile[] = ".\\Tavelin";

// The system's log calls: the format's arguments reach the object as one va_list.
void WriteA(IOutputObject* output, int level, const char* sourceFile, int line,
            const char* format, ...) {
  va_list args;
  va_start(args, format);
  output->WriteA(level, sourceFile, line, format, args);
  va_end(args);
}

void WriteW(IOutputObject* output, int level, const char* sourceFile, int line,
            const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  output->WriteW(level, sourceFile, line, format, args);
  va_end(args);
}

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

fs::path TestProgramFolder() {
  return fs::path(tavelin::platform::OwnModuleFileName()).parent_path();
}

fs::path BuiltLibrary() { return TestProgramFolder() / OUTPUT_LIBRARY_FILE; }

// One loaded instance of the library. Copies of the file at other paths load as instances of
// their own, each with its own object, lock and module name, as a second process would have.
struct LoadedOutput {
  tavelin::platform::Library library;
  IOutputObject* object = nullptr;
};

LoadedOutput LoadOutputLibrary(const fs::path& file) {
  LoadedOutput loaded;
  loaded.library = tavelin::platform::Library::LoadByPath(file.u16string());
  if (!loaded.library.IsLoaded()) return loaded;
  auto getObject = reinterpret_cast<tavelin::GetOutputObjectFunction>(
      loaded.library.Export(tavelin::kGetOutputObjectExport));
  if (getObject != nullptr) loaded.object = getObject();
  return loaded;
}

// The lines of a log file, without their "\n". Every line must end with one, and no CR may
// appear anywhere.
std::vector<std::string> ReadLogLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << "the last line is unfinished";
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

struct LogLine {
  std::string time;
  int level = 0;
  std::string module;
  std::string source;
  int line = 0;
  std::string message;
};

// The next blank-free field of `text` from `*position`, which moves past the blank after it.
bool NextField(const std::string& text, size_t* position, std::string* field) {
  const size_t blank = text.find(' ', *position);
  if (blank == std::string::npos || blank == *position) return false;
  *field = text.substr(*position, blank - *position);
  *position = blank + 1;
  return true;
}

bool ParseNumber(const std::string& text, int* number) {
  static const std::regex shape(R"(^-?\d{1,10}$)");
  if (!std::regex_match(text, shape)) return false;
  *number = std::stoi(text);
  return true;
}

// <time> <level> <module> <source>:<line> <message>; false if the line has another shape.
// Split by hand: libstdc++'s regex recurses per character and overflows the stack on the
// long lines.
bool ParseLogLine(const std::string& text, LogLine* parsed) {
  size_t position = 0;
  std::string level, place;
  if (!NextField(text, &position, &parsed->time) || !NextField(text, &position, &level) ||
      !NextField(text, &position, &parsed->module) || !NextField(text, &position, &place)) {
    return false;
  }
  const size_t colon = place.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  parsed->source = place.substr(0, colon);
  parsed->message = text.substr(position);
  return ParseNumber(level, &parsed->level) && ParseNumber(place.substr(colon + 1), &parsed->line);
}

// Reads "2026-12-22T14:03:07.123Z"; false unless it has exactly that shape and is a real
// UTC date and time.
bool ParseUtcTimestamp(const std::string& text, std::chrono::system_clock::time_point* time) {
  using namespace std::chrono;
  static const std::regex shape(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})Z$)");
  std::smatch match;
  if (!std::regex_match(text, match, shape)) return false;
  const year_month_day date{year{std::stoi(match[1])}, month{unsigned(std::stoi(match[2]))},
                            day{unsigned(std::stoi(match[3]))}};
  const int hour = std::stoi(match[4]), minute = std::stoi(match[5]);
  const int second = std::stoi(match[6]), millisecond = std::stoi(match[7]);
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return false;
  *time = sys_days{date} + hours{hour} + minutes{minute} + seconds{second} +
          milliseconds{millisecond};
  return true;
}

// The time stamp is UTC, not local time: it lies within a minute of the clock.
void ExpectCurrentUtcTime(const std::string& text) {
  std::chrono::system_clock::time_point stamped;
  ASSERT_TRUE(ParseUtcTimestamp(text, &stamped)) << text;
  const auto distance = std::chrono::abs(std::chrono::system_clock::now() - stamped);
  EXPECT_LT(distance, std::chrono::minutes(1)) << text;
}

class OutputLibraryTest : public ::testing::Test {
 protected:
  // The built library, loaded once and kept: its object lives as long as the process.
  static void SetUpTestSuite() {
    if (shared_ == nullptr) shared_ = new LoadedOutput(LoadOutputLibrary(BuiltLibrary()));
  }

  void SetUp() override { ASSERT_NE(output(), nullptr) << "no object from " << BuiltLibrary(); }

  static IOutputObject* output() { return shared_->object; }

  static LoadedOutput* shared_;
  ScratchFolder folder_{"output"};
  fs::path logFile_ = folder_ / "lines.log";
  // The lines of each test go to a file of its own, unless the test names another.
  EnvironmentSwitch logFileVariable_{kLogFileVariable, logFile_};
};

LoadedOutput* OutputLibraryTest::shared_ = nullptr;

TEST_F(OutputLibraryTest, HandsOutOneObjectPerProcess) {
  auto getObject = reinterpret_cast<tavelin::GetOutputObjectFunction>(
      shared_->library.Export(tavelin::kGetOutputObjectExport));
  ASSERT_NE(getObject, nullptr);
  EXPECT_EQ(getObject(), output());
  EXPECT_EQ(getObject(), output());
}

struct MessageCase {
  const char* what;
  int level;
  int line;
  std::function<void(IOutputObject*, int level, int line)> write;
  std::string expected;  // the message field, UTF-8
};

TEST_F(OutputLibraryTest, EachWriteIsOneUtf8Line) {
  const std::string gbkLong = Repeat(kGbkReadLengthError, 400);  // 6400 bytes
  const std::wstring wideLong(5000, L'长');
  const std::vector<MessageCase> cases = {
      {"narrow text in code page 936", 1, 120,
       [](IOutputObject* o, int level, int line) {
         WriteA(o, level, kSourceFile, line, kGbkReadLengthError);
       },
       "文件读取长度错误"},
      {"narrow format with a code page 936 argument and a number", 1, 121,
       [](IOutputObject* o, int level, int line) {
         WriteA(o, level, kSourceFile, line, "DataEncrypt_Export %s %d", kGbkBadConfiguration,
                -17);
       },
       "DataEncrypt_Export 配置文件不对 -17"},
      {"narrow message of more than 4 KiB is kept whole", 4, 122,
       [&gbkLong](IOutputObject* o, int level, int line) {
         WriteA(o, level, kSourceFile, line, "<%s>", gbkLong.c_str());
       },
       "<" + Repeat("文件读取长度错误", 400) + ">"},
      {"narrow line breaks become blanks", 1, 123,
       [](IOutputObject* o, int level, int line) {
         WriteA(o, level, kSourceFile, line, "first\nsecond\r\nthird %s\r", "end");
       },
       "first second  third end "},
      {"escaped percent sign", 1, 124,
       [](IOutputObject* o, int level, int line) { WriteA(o, level, kSourceFile, line, "100%%"); },
       "100%"},
      {"empty message", 4, 125,
       [](IOutputObject* o, int level, int line) { WriteA(o, level, kSourceFile, line, ""); },
       ""},
      {"wide text with numbers", 4, 220,
       [](IOutputObject* o, int level, int line) {
         WriteW(o, level, kSourceFile, line, L"FileEn - 读取 %d 字节, 期望 %d", 12, 4096);
       },
       "FileEn - 读取 12 字节, 期望 4096"},
      {"wide string argument", 1, 221,
       [](IOutputObject* o, int level, int line) {
         WriteW(o, level, kSourceFile, line, L"KeyDe %ls!", L"密钥容器");
       },
       "KeyDe 密钥容器!"},
      {"wide character outside the basic plane", 1, 222,
       [](IOutputObject* o, int level, int line) {
         WriteW(o, level, kSourceFile, line, L"[\U0001F512]");
       },
       "[\xF0\x9F\x94\x92]"},
      {"wide message of more than 4 KiB is kept whole", 4, 223,
       [&wideLong](IOutputObject* o, int level, int line) {
         WriteW(o, level, kSourceFile, line, L"%ls%d", wideLong.c_str(), 7);
       },
       Repeat("长", 5000) + "7"},
      {"wide line breaks become blanks", 1, 224,
       [](IOutputObject* o, int level, int line) {
         WriteW(o, level, kSourceFile, line, L"一\n二\r\n%d", 3);
       },
       "一 二  3"},
      {"levels are written as numbers, whatever their value", 0, 0,
       [](IOutputObject* o, int level, int line) { WriteA(o, level, kSourceFile, line, "z"); },
       "z"},
      {"negative level and line", -3, -1,
       [](IOutputObject* o, int level, int line) { WriteA(o, level, kSourceFile, line, "n"); },
       "n"},
      {"largest level and line", INT_MAX, INT_MAX,
       [](IOutputObject* o, int level, int line) { WriteW(o, level, kSourceFile, line, L"m"); },
       "m"},
  };

  output()->SetModuleName(L"Tavelin");
  for (const MessageCase& c : cases) c.write(output(), c.level, c.line);

  const std::vector<std::string> lines = ReadLogLines(logFile_);
  ASSERT_EQ(lines.size(), cases.size());
  std::chrono::system_clock::time_point previous{};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    LogLine parsed;
    ASSERT_TRUE(ParseLogLine(lines[i], &parsed)) << lines[i].substr(0, 200);
    ExpectCurrentUtcTime(parsed.time);
    std::chrono::system_clock::time_point stamped;
    ASSERT_TRUE(ParseUtcTimestamp(parsed.time, &stamped));
    EXPECT_GE(stamped, previous) << "lines of one thread are in time order";
    previous = stamped;
    EXPECT_EQ(parsed.level, cases[i].level);
    EXPECT_EQ(parsed.module, "Tavelin");
    EXPECT_EQ(parsed.source, kSourceFile);
    EXPECT_EQ(parsed.line, cases[i].line);
    EXPECT_EQ(parsed.message, cases[i].expected);
  }
}

TEST_F(OutputLibraryTest, RecordsTheModuleNameInUtf8) {
  struct NameCase {
    const wchar_t* name;
    std::string expected;  // the module field
    const char* what;
  };
  const NameCase cases[] = {
      {L"Tavelin", "Tavelin", "the system's own name"},
      {L"模块\U0001F512", "模块\xF0\x9F\x94\x92", "Chinese and a character beyond the BMP"},
      {L"", "-", "an empty name keeps the field"},
      {L"two\nlines", "two lines", "a line break in the name becomes a blank"},
      {L"Tavelin", "Tavelin", "renamed back"},
  };
  for (const NameCase& c : cases) {
    output()->SetModuleName(c.name);
    WriteA(output(), 1, kSourceFile, 1, "%s", c.what);
  }
  const std::vector<std::string> lines = ReadLogLines(logFile_);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Read by position: a name may hold a blank, which the field parser would not take.
    const size_t afterTime = lines[i].find(' ');
    ASSERT_NE(afterTime, std::string::npos) << lines[i];
    ExpectCurrentUtcTime(lines[i].substr(0, afterTime));
    EXPECT_EQ(lines[i].substr(afterTime),
              " 1 " + cases[i].expected + " " + kSourceFile + ":1 " + cases[i].what);
  }
}

TEST_F(OutputLibraryTest, NullSourceFileAndFormatStillMakeALine) {
  output()->SetModuleName(L"Tavelin");
  output()->WriteA(1, nullptr, 5, nullptr, nullptr);
  const std::vector<std::string> lines = ReadLogLines(logFile_);
  ASSERT_EQ(lines.size(), 1u);
  LogLine parsed;
  ASSERT_TRUE(ParseLogLine(lines[0], &parsed)) << lines[0];
  EXPECT_EQ(parsed.source, "-");
  EXPECT_EQ(parsed.line, 5);
  EXPECT_EQ(parsed.message, "");
}

// Without YAROUTPUT_LOG (or with it empty) the lines go to yaroutput.log beside the library,
// here a copy in a folder whose path is longer than MAX_PATH and leaves the ANSI code page.
TEST_F(OutputLibraryTest, DefaultFileLiesBesideTheLibrary) {
  fs::path deepFolder = folder_.Path();
  for (int i = 0; i < 6; ++i) deepFolder /= "输出库-" + std::string(50, char('a' + i));
  ASSERT_GT(deepFolder.u16string().size(), 300u);
  deepFolder = yaroutput::testing::LongPathForm(deepFolder);
  fs::create_directories(deepFolder);
  const fs::path copy = deepFolder / BuiltLibrary().filename();
  fs::copy_file(BuiltLibrary(), copy);
  const fs::path defaultFile = deepFolder / "yaroutput.log";
  {
    LoadedOutput loaded = LoadOutputLibrary(copy);
    ASSERT_NE(loaded.object, nullptr) << "copy at " << copy;
    ASSERT_NE(loaded.object, output()) << "the copy is an instance of its own";

    SetProcessVariable(kLogFileVariable, nullptr);
    WriteA(loaded.object, 1, kSourceFile, 10, "unset");
    SetProcessVariableToPath(kLogFileVariable, fs::path());
    WriteW(loaded.object, 1, kSourceFile, 11, L"empty");
    SetProcessVariableToPath(kLogFileVariable, logFile_);
    loaded.object->SetModuleName(L"Copy");
    WriteA(loaded.object, 1, kSourceFile, 12, "named");
  }

  struct Expected {
    int line;
    const char* module;
    const char* message;
  };
  struct FileCase {
    const char* what;
    fs::path file;
    std::vector<Expected> lines;
  };
  // Before SetModuleName the module field is "-".
  const FileCase files[] = {
      {"yaroutput.log beside the copy", defaultFile, {{10, "-", "unset"}, {11, "-", "empty"}}},
      {"the file named by YAROUTPUT_LOG", logFile_, {{12, "Copy", "named"}}},
  };
  for (const auto& [what, file, expected] : files) {
    SCOPED_TRACE(what);
    const std::vector<std::string> lines = ReadLogLines(file);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      LogLine parsed;
      ASSERT_TRUE(ParseLogLine(lines[i], &parsed)) << lines[i];
      EXPECT_EQ(parsed.line, expected[i].line);
      EXPECT_EQ(parsed.module, expected[i].module);
      EXPECT_EQ(parsed.message, expected[i].message);
    }
  }
  // The long path cannot be removed by TearDown's short form on Windows.
  std::error_code ignored;
  fs::remove_all(yaroutput::testing::LongPathForm(folder_.Path()), ignored);
}

// 8 threads write 200 lines each into one file, at the same time. Half of them go through a
// second instance of the library (another lock, as another process would have), so the
// file's append must keep lines whole by itself too.
TEST_F(OutputLibraryTest, ConcurrentWritersKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 200;
  fs::create_directories(folder_ / "copy");
  const fs::path copy = folder_ / "copy" / BuiltLibrary().filename();
  fs::copy_file(BuiltLibrary(), copy);
  {
    LoadedOutput second = LoadOutputLibrary(copy);
    ASSERT_NE(second.object, nullptr);
    ASSERT_NE(second.object, output());
    output()->SetModuleName(L"Tavelin");
    second.object->SetModuleName(L"Second");

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      IOutputObject* target = t % 2 == 0 ? output() : second.object;
      threads.emplace_back([target, t] {
        for (int i = 0; i < kLinesPerThread; ++i) {
          if (i % 2 == 0) {
            WriteA(target, 4, kSourceFile, i, "thread %d line %d %s", t, i, kGbkReadLengthError);
          } else {
            WriteW(target, 4, kSourceFile, i, L"thread %d line %d 文件读取长度错误", t, i);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }

  const std::vector<std::string> lines = ReadLogLines(logFile_);
  ASSERT_EQ(lines.size(), size_t{kThreads} * kLinesPerThread);
  static const std::regex message(R"(^thread (\d+) line (\d+) 文件读取长度错误$)");
  std::vector<int> nextLine(kThreads, 0);
  for (const std::string& text : lines) {
    LogLine parsed;
    ASSERT_TRUE(ParseLogLine(text, &parsed)) << text;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(parsed.message, match, message)) << text;
    const int t = std::stoi(match[1]);
    const int i = std::stoi(match[2]);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    // Each thread's lines arrive complete and in its own order.
    EXPECT_EQ(i, nextLine[t]) << text;
    nextLine[t] = i + 1;
    EXPECT_EQ(parsed.line, i);
    EXPECT_EQ(parsed.module, t % 2 == 0 ? "Tavelin" : "Second") << text;
  }
  EXPECT_EQ(nextLine, std::vector<int>(kThreads, kLinesPerThread));
}

// SetModuleName on one thread while others write: every line carries one whole name, never
// a mix of the old and the new one.
TEST_F(OutputLibraryTest, RenamingWhileWritingNeverMixesNames) {
  constexpr int kWriters = 4;
  constexpr int kLinesPerWriter = 200;
  const std::wstring names[] = {std::wstring(300, L'A'), std::wstring(300, L'B')};
  output()->SetModuleName(names[0].c_str());
  std::atomic<bool> writing{true};
  std::thread renamer([&] {
    for (int i = 0; writing.load(); ++i) output()->SetModuleName(names[i % 2].c_str());
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([] {
      for (int i = 0; i < kLinesPerWriter; ++i) WriteA(output(), 1, kSourceFile, i, "x");
    });
  }
  for (std::thread& writer : writers) writer.join();
  writing = false;
  renamer.join();
  output()->SetModuleName(L"Tavelin");

  const std::vector<std::string> lines = ReadLogLines(logFile_);
  ASSERT_EQ(lines.size(), size_t{kWriters} * kLinesPerWriter);
  const std::string expected[] = {std::string(300, 'A'), std::string(300, 'B')};
  for (const std::string& text : lines) {
    LogLine parsed;
    ASSERT_TRUE(ParseLogLine(text, &parsed)) << text;
    EXPECT_TRUE(parsed.module == expected[0] || parsed.module == expected[1]) << text;
  }
}

}  // namespace
