// What every test program may use, whatever it tests: scratch folders, variables of the
// process environment (the switches of the development libraries among them) and
// hexadecimal text. Every test program links it (tavelin_add_test); it needs nothing of the
// system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::testing {

// ---- Scratch folders ------------------------------------------------------------------------

// A fresh, empty folder of its own under the temporary directory, named after `label`,
// removed with all it holds when the process ends, also what a test made read-only. What
// cannot go then (a library still loaded, on Windows) is left behind; the large data goes.
std::filesystem::path MakeScratchFolder(const std::string& label);

// A scratch folder for as long as the object lives: made as MakeScratchFolder makes one,
// and removed with all it holds when the object goes. What cannot be removed then (a file
// another library still holds open, on Windows) is tried again when the process ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& label);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// The names of the files in `folder` that target writers give their temporary files
// (".tavelin-….tmp"), sorted.
std::vector<std::string> TemporaryNames(const std::filesystem::path& folder);

// ---- The process environment ----------------------------------------------------------------

// Sets `name` to `value`, or removes it (value null), in this process's environment, which
// child processes inherit. On Windows it is the process environment block that changes,
// where the development libraries read their switches (not the C runtime's copy); the value
// is in the ANSI code page there.
void SetProcessVariable(const char* name, const char* value);

// Sets `name` to a path whole: wide on Windows, so a name the ANSI code page lacks survives.
void SetProcessVariableToPath(const char* name, const std::filesystem::path& value);

// A variable of the environment set while the object lives and removed when it goes: a
// switch of a development library turned on for one step of a test, and off again however
// the step ends. A null value removes the variable from the start.
class EnvironmentSwitch {
 public:
  EnvironmentSwitch(const char* name, const char* value);
  EnvironmentSwitch(const char* name, const std::string& value)
      : EnvironmentSwitch(name, value.c_str()) {}
  EnvironmentSwitch(const char* name, const std::filesystem::path& value);
  ~EnvironmentSwitch();
  EnvironmentSwitch(const EnvironmentSwitch&) = delete;
  EnvironmentSwitch& operator=(const EnvironmentSwitch&) = delete;

 private:
  std::string name_;
};

// ---- Hexadecimal text -----------------------------------------------------------------------

// Two lowercase digits a byte, as the known answers of the tests are written.
std::string Hex(std::span<const uint8_t> bytes);
std::string Hex(std::string_view bytes);

// The bytes that hexadecimal text (digits in either case) stands for; throws
// std::invalid_argument for an odd length or a character that is no digit, so a mistyped
// known answer fails its test.
std::vector<uint8_t> HexBytes(std::string_view text);

}  // namespace tavelin::testing
