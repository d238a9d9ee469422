// What each log line of the system means, in English: the table of docs/log-lines.md,
// held here once for the program to print beside the lines a failing call added (a test
// reads the page and holds the two to each other). A line ending in "[n]" carries a number,
// and the kind of number says where its meaning is looked up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavelin::cli {

enum class LogNumber {
  kNone,         // the line carries no number
  kSystemError,  // an error code of the operating system
  kKeyDevice,    // a result code of the key device (its cipher's included)
  kCount,        // a count (bytes)
};

struct LogMeaning {
  const char* line;     // the message as logged; "[n]" stands for the number
  const char* meaning;  // the page's words, without its code marks
  LogNumber number;
};

// Every line, in the page's order.
std::span<const LogMeaning> LogMeanings();

// A message matched against the table: its entry and, for a line with "[n]", the number.
struct MatchedLogLine {
  const LogMeaning* entry = nullptr;
  std::optional<int64_t> number;
};

// The entry of a message (the text after the log line's time, level, module and source),
// or none for a message the table does not hold.
std::optional<MatchedLogLine> MatchLogMessage(std::string_view message);

// The message of a raw line of the output library's file:
// "<time> <level> <module> <source>:<line> <message>"; empty if the line has fewer fields.
std::string_view MessageOfLogLine(std::string_view line);

}  // namespace tavelin::cli
