// The OS a build is for, as constants, so that code above this layer can tell the two builds
// apart without a preprocessor test of its own.
#pragma once

namespace tavelin::platform {

// Whether the build is for Windows, and the separator of its paths.
#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr char kPathSeparator = '\\';
inline constexpr char16_t kWidePathSeparator = u'\\';
#else
inline constexpr bool kWindows = false;
inline constexpr char kPathSeparator = '/';
inline constexpr char16_t kWidePathSeparator = u'/';
#endif

}  // namespace tavelin::platform
