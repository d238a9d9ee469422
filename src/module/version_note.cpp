// The version of libtavelin.so, as an ELF note of owner "Tavelin" and type 1 that a program
// reads from the file without loading it (readelf -n shows it too): what the version
// resource is to Tavelin.dll. The library's table of exports stays the four operations.
#include <cstdint>

namespace {

constexpr char kVersion[] = TAVELIN_VERSION;

struct VersionNote {
  uint32_t nameSize = 8;  // "Tavelin" and its NUL
  uint32_t descriptionSize = sizeof kVersion;
  uint32_t type = 1;
  char name[8] = "Tavelin";
  char description[(sizeof kVersion + 3) / 4 * 4] = {};
};

constexpr VersionNote MakeNote() {
  VersionNote note;
  for (unsigned i = 0; i < sizeof kVersion; ++i) note.description[i] = kVersion[i];
  return note;
}

// A section whose name begins with .note is a note section, which the linker places in the
// library's note segment.
[[gnu::used, gnu::section(".note.tavelin.version")]] alignas(4) constexpr VersionNote kNote =
    MakeNote();

}  // namespace
