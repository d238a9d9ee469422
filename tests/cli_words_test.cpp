// The host program's tables of words held to what they copy: the meanings of the log lines
// to the table of docs/log-lines.md (read from the source tree), the key device's codes to the
// development device's header; and the text the program prints after a failing call,
// built from them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "key_device_codes.h"
#include "log_explanation.h"
#include "log_meanings.h"
#include "platform/host_services.h"

namespace tavelin::cli {
namespace {

// Opens the file in binary so that carriage returns and the UTF-8 of the log lines arrive as
// stored. A file that cannot be opened gives an empty string and no error, which is why the
// callers assert a least number of rows before they compare.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(TAVELIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts the text at line feeds and drops one trailing carriage return per line, so a checkout with
// CRLF endings compares equal. Empty lines inside the text are kept; a final line feed adds no
// empty line after it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string WithoutCodeMarks(std::string text) {
  std::erase(text, '`');
  return text;
}

// The table of docs/log-lines.md as (line, meaning) pairs, in its order. A row may name two
// lines, "`DataEncrypt_Export 文件已经是加密文件` / `DataEncrypt_Import …`": the second
// stands for its own operation's name and the first line's message.
std::vector<std::pair<std::string, std::string>> DocumentedLogLines() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& line : Lines(SourceFile("docs/log-lines.md"))) {
    // Only a row whose first cell opens with a backtick is data; the table's heading, its dashes
    // and the prose around it are passed over.
    if (!line.starts_with("| `")) continue;
    // In "| `A` | b |" split is 4, the backtick that closes the first cell, and end is 9. The
    // names are then the 3 characters from 2, "`A`", and the meaning the 9 - 4 - 4 = 1 character
    // from 8, "b".
    const size_t split = line.find("` | ");
    const size_t end = line.rfind(" |");
    if (split == std::string::npos || end <= split) {
      ADD_FAILURE() << "a row not of two cells: " << line;
      continue;
    }
    const std::string names = line.substr(2, split + 1 - 2);
    const std::string meaning = WithoutCodeMarks(line.substr(split + 4, end - split - 4));
    std::string first;
    size_t at = 0;
    // A further name starts 3 characters on, past " / ". After the last name next is npos, and
    // npos + 3 would wrap round to 2 and read the cell again, so npos is handed on unchanged to
    // end the loop.
    for (size_t next; at != std::string::npos; at = next == std::string::npos ? next : next + 3) {
      next = names.find(" / ", at);
      std::string name = names.substr(at, next == std::string::npos ? next : next - at);
      EXPECT_TRUE(name.size() > 2 && name.front() == '`' && name.back() == '`') << line;
      name = name.substr(1, name.size() - 2);
      if (first.empty()) {
        first = name;
      } else {
        const std::string ellipsis = " …";
        EXPECT_TRUE(name.ends_with(ellipsis)) << line;
        // For `DataEncrypt_Import …` the blank and the ellipsis are cut, then the first name is
        // added from its first blank on: "DataEncrypt_Import" + " 文件已经是加密文件". Both names get the
        // row's one meaning.
        name = name.substr(0, name.size() - ellipsis.size()) + first.substr(first.find(' '));
      }
      rows.emplace_back(name, meaning);
    }
  }
  return rows;
}

// Whole vectors are compared, so a line added, dropped, reworded or moved on one side alone fails.
// A change to the program's table has to be made in the page too, at the same place.
TEST(CliWords, TheLogMeaningsAreThePagesTableLineByLine) {
  const auto documented = DocumentedLogLines();
  ASSERT_GE(documented.size(), 40u) << "the table of docs/log-lines.md was not found";
  std::vector<std::pair<std::string, std::string>> program;
  for (const LogMeaning& entry : LogMeanings()) program.emplace_back(entry.line, entry.meaning);
  EXPECT_EQ(program, documented);
}

TEST(CliWords, EachNumberIsOfTheKindThePageSaysItIs) {
  for (const LogMeaning& entry : LogMeanings()) {
    SCOPED_TRACE(entry.line);
    const std::string line = entry.line, meaning = entry.meaning;
    if (!line.ends_with("[n]")) {
      EXPECT_EQ(entry.number, LogNumber::kNone);
      continue;
    }
    // The kind is worked out from the wording of the meaning, and the first phrase that fits
    // decides. kNone here stands for a wording that none of the phrases covers, so a new way of
    // saying what n is needs a phrase of its own here.
    const LogNumber said = meaning.find("system error n") != std::string::npos ? LogNumber::kSystemError
                           : meaning.find("its code n") != std::string::npos ||
                                   meaning.find("content cipher's result") != std::string::npos
                               ? LogNumber::kKeyDevice
                           : meaning.find("(n bytes)") != std::string::npos ? LogNumber::kCount
                                                                            : LogNumber::kNone;
    EXPECT_NE(said, LogNumber::kNone) << "docs/log-lines.md does not say what n is";
    EXPECT_EQ(entry.number, said);
  }
}

// The enumerators of the device's header: code, name and the comment beside it.
TEST(CliWords, TheKeyDeviceCodesAreTheDevelopmentDevicesHeader) {
  const std::string header = SourceFile("devkit/keydevice/ipk2qzt_errors.h");
  // Group 1 is the name, 2 the decimal code and 3 the comment without its trailing blanks:
  // "IPK_ERR_WRONG_PIN = 12, // text" gives that name, 12 and "text". The comma and the comment
  // may be missing; group 3 is then empty, and so must the entry's `when` be. The whole line has
  // to match, which keeps out the header's other lines.
  const std::regex enumerator(R"(^\s*(IPK_\w+)\s*=\s*(\d+),?\s*(?://\s*(.*\S))?\s*$)");
  std::vector<std::tuple<int64_t, std::string, std::string>> fromHeader, program;
  for (const std::string& line : Lines(header)) {
    std::smatch match;
    if (std::regex_match(line, match, enumerator)) {
      fromHeader.emplace_back(std::stoll(match[2]), match[1], match[3]);
    }
  }
  ASSERT_GE(fromHeader.size(), 20u) << "the header's codes were not found";
  for (const KeyDeviceCode& code : KeyDeviceCodes()) {
    program.emplace_back(code.code, code.name, code.when);
  }
  EXPECT_EQ(program, fromHeader);
  EXPECT_STREQ(FindKeyDeviceCode(12)->name, "IPK_ERR_WRONG_PIN");
  // Numbers outside the table give null, not the nearest entry, so callers have to test the result
  // before they use it.
  EXPECT_EQ(FindKeyDeviceCode(20), nullptr);
  EXPECT_EQ(FindKeyDeviceCode(-1), nullptr);
}

TEST(CliWords, EveryLineOfTheTableIsFoundWithItsNumber) {
  for (const LogMeaning& entry : LogMeanings()) {
    SCOPED_TRACE(entry.line);
    std::string message = entry.line;
    const bool numbered = message.ends_with("[n]");
    // The n stands two from the end: in "KeyDe[n]", 8 characters long, it is at 6, and the message
    // becomes "KeyDe[4711]".
    if (numbered) message.replace(message.size() - 2, 1, "4711");
    const auto matched = MatchLogMessage(message);
    ASSERT_TRUE(matched.has_value());
    // Addresses are compared, so the match has to point into the table that LogMeanings() hands
    // out; an equal copy of the entry would fail.
    EXPECT_EQ(matched->entry, &entry);
    EXPECT_EQ(matched->number, numbered ? std::optional<int64_t>(4711) : std::nullopt);
  }
  // These rows mark the edges of a match: the brackets need digits, a minus sign is taken, and
  // nothing may follow the closing bracket or a fixed text, not even a blank.
  const struct {
    const char* message;
    const char* line;  // the entry found, or null for none
    std::optional<int64_t> number;
  } cases[] = {
      {"KeyDe[-3]", "KeyDe[n]", -3},  // a device's code is signed
      {"KeyDe - PIN设置读取失败[13]", "KeyDe - PIN设置读取失败[n]", 13},
      {"KeyDe[]", nullptr, std::nullopt},
      {"KeyDe[n]", nullptr, std::nullopt},
      {"KeyDe[12] ", nullptr, std::nullopt},
      {"KeyDe[12]x", nullptr, std::nullopt},
      {"DataDecrypt_Export 文件内容错误 ", nullptr, std::nullopt},
      {"DataDecrypt_Export", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto matched = MatchLogMessage(c.message);
    // Ends the test when a match is found or missing against the row, so that below, matched and
    // c.line are both there to be read.
    ASSERT_EQ(matched.has_value(), c.line != nullptr);
    if (!matched) continue;
    EXPECT_STREQ(matched->entry->line, c.line);
    EXPECT_EQ(matched->number, c.number);
  }
}

// The message keeps the blanks within it, since it is the rest of the line after the fourth field.
// A line that stops at the fourth field, or is empty, has the message "".
TEST(CliWords, TheMessageIsWhatFollowsTheFourFieldsOfALine) {
  EXPECT_EQ(MessageOfLogLine("2026-12-22T14:03:07.123Z 1 Tavelin .\\Tavelin:212 KeyDe - 找不到PIN设置"),
            "KeyDe - 找不到PIN设置");
  EXPECT_EQ(MessageOfLogLine("2026-12-22T14:03:07.123Z 1 Tavelin .\\Tavelin:212"), "");
  EXPECT_EQ(MessageOfLogLine(""), "");
}

TEST(CliWords, AFailingCallsLinesAreShownWithWhatTheyMeanAndWhatTheirNumberIs) {
  const std::string at = "2026-12-22T14:03:07.123Z 1 Tavelin .\\Tavelin:57 ";
  // The system's words for error 2 differ between platforms, so the expected text is built from
  // the same call that the program's words are held to.
  const std::string noSuchFile = platform::ErrorText(2);
  ASSERT_FALSE(noSuchFile.empty());
  // The "n = " line appears where the number can be put into words: a system error other than 0,
  // or a code the development device has. 0 for a system error, the unknown code -7 and the count
  // 300 get the meaning alone, and a line outside the table gets neither.
  const struct {
    const char* what;
    std::string message;
    std::string shown;  // after the "  log: " line
  } cases[] = {
      {"a line with no number", "DataDecrypt_Import 验证签失败",
       "    means: the signature does not match the signer's public-key file\n"},
      {"a system error", "FileEn - 源文件打开失败[2]",
       "    means: the source could not be opened, or is no regular file but a FIFO, a device or "
           "the like (system error n)\n    n = 2: " + noSuchFile +
           "\n"},
      {"no system error recorded", "KeyDe - PIN设置读取失败[0]",
       "    means: the PIN setting could not be read or unprotected (system error n)\n"},
      {"a key device code", "KeyDe[12]",
       "    means: the key device refused to open the container, take the PIN, decrypt or sign "
       "(its code n)\n"
       "    n = 12: the development key device's IPK_ERR_WRONG_PIN (DevVerifyPin: the PIN does not "
       "unlock the container)\n"},
      {"success of the content cipher", "FileDe - Sym_Decrypt[0]",
       "    means: the content cipher's result (0 is success)\n"
       "    n = 0: the development key device's IPK_OK\n"},
      {"a code the development device does not have", "KeyDe[-7]",
       "    means: the key device refused to open the container, take the PIN, decrypt or sign "
       "(its code n)\n"},
      {"a count", "DataEncrypt_Import 签名长度超过255字节[300]",
       "    means: the signature (n bytes) is longer than a record can describe\n"},
      {"a line the table does not hold", "DataDecrypt_Import something new", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExplainedLogLines({at + c.message}), "  log: " + at + c.message + "\n" + c.shown);
  }
  EXPECT_EQ(ExplainedLogLines({}), "");
  // A line too short to hold a message is shown as it is.
  EXPECT_EQ(ExplainedLogLines({"KeyDe[12]"}), "  log: KeyDe[12]\n");
}

}  // namespace
}  // namespace tavelin::cli
