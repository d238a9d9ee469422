// The log channel to the output library. Process attach connects it once; every line of
// the system (log/log_line.h) then goes out through WriteLogA (narrow text in code page
// 936) or WriteLogW (wide text). When no output library could be connected the calls do
// nothing.
#pragma once

#include "interfaces/output_object.h"
#include "platform/libraries.h"

namespace tavelin {

inline constexpr int LOG_LEVEL_ERROR = 1;   // failures of operations and key container steps
inline constexpr int LOG_LEVEL_DETAIL = 4;  // every line of the content cipher steps

// The source-file argument of every log call of the system.
inline constexpr char kLogSourceFile[] = ".\\Tavelin";

struct OutputHolder {
  platform::Library module;         // never unloaded once loaded
  IOutputObject* object = nullptr;  // never released
};

// The one holder of the process, created empty on first use and never released.
OutputHolder& GetOutputHolder();

// Loads the output library at `libraryPath` (if not loaded yet) and obtains its object,
// naming this module to it. Called only by process attach.
void ConnectOutputLibrary(std::u16string_view libraryPath);

void WriteLogA(int level, const char* sourceFile, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void WriteLogW(int level, const char* sourceFile, int line, const wchar_t* format, ...);

}  // namespace tavelin
