// One line of the system's log: its level and its text, which goes out narrow (through
// WriteLogA, in code page 936) or wide (through WriteLogW), each as it always has. Every
// text is named once, in log_texts.txt; the build writes them as LogLine constants
// (log/log_texts.h, namespace log_text) and, for programs that name the lines without
// writing them, as the output library's file shows them (log/shown_log_texts.h).
#pragma once

#include "log/log_channel.h"

namespace tavelin {

struct LogLine {
  int level = LOG_LEVEL_ERROR;
  const char* narrow = nullptr;
  const wchar_t* wide = nullptr;
};

// A line with the place that writes it: the log names the calling statement's line.
struct LogLineAt {
  LogLineAt(const LogLine& text, int at = __builtin_LINE()) : line(text), number(at) {}
  const LogLine& line;
  int number;
};

// Writes a line at its level, with `args` for its format; nothing for an empty line.
// The output library takes each text as its format (one with a field gets its arguments),
// so the text goes as the format argument; every text is one of the log_text constants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
void Log(LogLineAt at, Args... args) {
  if (at.line.narrow != nullptr) {
    WriteLogA(at.line.level, kLogSourceFile, at.number, at.line.narrow, args...);
  }
  if (at.line.wide != nullptr) {
    WriteLogW(at.line.level, kLogSourceFile, at.number, at.line.wide, args...);
  }
}
#pragma GCC diagnostic pop

}  // namespace tavelin
