// The few services of the development output library that differ between Windows and POSIX.
// The build compiles exactly one pair: text_win32.cpp and log_file_win32.cpp, or
// text_posix.cpp and log_file_posix.cpp. None of them throws; none reports failure, since
// the output library never fails its caller.
#pragma once

#include <string>
#include <string_view>

namespace yaroutput {

// Converts narrow text in code page 936 (GBK) to UTF-8. Bytes that are not valid in the code
// page become U+FFFD (or the code page's default character, as the OS converts them).
std::string Cp936ToUtf8(std::string_view text);

// Converts wide text (UTF-16 on Windows, UTF-32 on POSIX) to UTF-8. Code units that are not
// valid there (a lone surrogate, a value above U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// Appends `bytes` to the log file in one write: the file named by the environment variable
// YAROUTPUT_LOG when it is set and non-empty, else "yaroutput.log" in the folder of this
// library. The file is opened and closed again for every call, and the append is one step
// against other processes (or other copies of this library) appending to the same file.
void AppendToLogFile(std::string_view bytes);

}  // namespace yaroutput
