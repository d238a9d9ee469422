// The system debugger's output, which the file fingerprint writes its lines to.
#pragma once

namespace tavelin::platform {

// One line to the system debugger output (OutputDebugString on Windows, syslog at debug
// priority on POSIX).
void DebugOutputAnsi(const char* text);
void DebugOutputWide(const wchar_t* text);

}  // namespace tavelin::platform
