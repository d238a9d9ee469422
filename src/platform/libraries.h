// Shared libraries: loading one by its path, its exports, and the file of the module this
// layer is linked into.
#pragma once

#include <string>
#include <string_view>

namespace tavelin::platform {

// Full path of the shared library that contains this layer, as UTF-16, whatever its length;
// empty if the OS cannot tell. Linked into a program, POSIX gives the name the program was
// started under, which need not be a path: a program asks ProgramFileName.
std::u16string OwnModuleFileName();

// The file name of a shared library of this platform: "name.dll" on Windows, "libname.so"
// on POSIX.
std::u16string SharedLibraryFileName(std::u16string_view baseName);

// A loaded shared library. Move-only; unloads itself unless Leak() was called.
class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // Loads the library at exactly this full path (no search). Returns an unloaded Library
  // on failure.
  static Library LoadByPath(std::u16string_view fullPath);

  bool IsLoaded() const { return handle_ != nullptr; }

  // Address of the export with this name, or null.
  void* Export(const char* name) const;

  // Keeps the library loaded for the rest of the process.
  void Leak() { handle_ = nullptr; }

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace tavelin::platform
