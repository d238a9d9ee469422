// The check of a library's headers against its size, on small images laid out here as the
// ELF and PE formats define them: each row an image, a cut or a change, and the fault named or
// none.
#include "library_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace tavelin::cli {
namespace {

void Put(std::string& image, size_t at, uint64_t value, size_t width, bool bigEndian = false) {
  for (size_t i = 0; i < width; ++i) {
    const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
    image[at + i] = static_cast<char>((value >> shift) & 0xFF);
  }
}

// ELF64, little-endian: the file header, two program headers (a loadable segment of the
// headers, then one at 0x200 of 0x100 bytes) and two section headers at 0x300.
std::string Elf64() {
  std::string image(0x380, '\0');
  std::memcpy(image.data(), "\x7F" "ELF\x02\x01\x01", 7);
  Put(image, 32, 64, 8);     // e_phoff
  Put(image, 40, 0x300, 8);  // e_shoff
  Put(image, 54, 56, 2);     // e_phentsize
  Put(image, 56, 2, 2);      // e_phnum
  Put(image, 58, 64, 2);     // e_shentsize
  Put(image, 60, 2, 2);      // e_shnum
  for (const auto& [at, offset, size] : {std::tuple{64u, 0u, 0x200u}, {120u, 0x200u, 0x100u}}) {
    Put(image, at, 1, 4);           // PT_LOAD
    Put(image, at + 8, offset, 8);  // p_offset
    Put(image, at + 32, size, 8);   // p_filesz
  }
  return image;
}

// ELF32, big-endian: one loadable segment of 0x100 bytes at 0x100, no section headers.
std::string Elf32BigEndian() {
  std::string image(0x200, '\0');
  std::memcpy(image.data(), "\x7F" "ELF\x01\x02\x01", 7);
  Put(image, 28, 52, 4, true);  // e_phoff
  Put(image, 42, 32, 2, true);  // e_phentsize
  Put(image, 44, 1, 2, true);   // e_phnum
  Put(image, 52, 1, 4, true);          // PT_LOAD
  Put(image, 52 + 4, 0x100, 4, true);  // p_offset
  Put(image, 52 + 16, 0x100, 4, true); // p_filesz
  return image;
}

// PE: the DOS header pointing at 0x40, the COFF header, an optional header of 0xE0 bytes
// and two sections: .text with 0x200 bytes at 0x200, .bss with none.
std::string Pe() {
  std::string image(0x400, '\0');
  std::memcpy(image.data(), "MZ", 2);
  Put(image, 0x3C, 0x40, 4);
  std::memcpy(image.data() + 0x40, "PE\0\0", 4);
  Put(image, 0x44 + 2, 2, 2);      // NumberOfSections
  Put(image, 0x44 + 16, 0xE0, 2);  // SizeOfOptionalHeader
  const size_t table = 0x44 + 20 + 0xE0;
  std::memcpy(image.data() + table, ".text", 5);
  Put(image, table + 16, 0x200, 4);  // SizeOfRawData
  Put(image, table + 20, 0x200, 4);  // PointerToRawData
  std::memcpy(image.data() + table + 40, ".bss", 4);
  return image;
}

std::optional<std::string> FaultOf(const std::string& image) {
  return ImageFault(image.size(), [&](uint64_t offset, void* buffer, uint32_t size) {
    if (offset > image.size() || size > image.size() - offset) return false;
    std::memcpy(buffer, image.data() + offset, size);
    return true;
  });
}

TEST(LibraryImageTest, EachBrokenPromiseIsNamedAndNothingElse) {
  struct Case {
    const char* what;
    std::function<std::string()> image;
    const char* fault;  // null: none
  };
  const Case cases[] = {
      {"an intact ELF64 image", Elf64, nullptr},
      {"ELF cut one byte into its section headers",
       [] { return Elf64().substr(0, 0x37F); },
       "it holds 895 bytes, but its section header table ends at byte 896"},
      {"ELF cut inside its second loadable segment",
       [] { return Elf64().substr(0, 0x2FF); },
       "it holds 767 bytes, but its loadable segment 1 ends at byte 768"},
      {"ELF cut inside its program headers",
       [] { return Elf64().substr(0, 100); },
       "it holds 100 bytes, but its program header table ends at byte 176"},
      {"ELF cut inside its file header", [] { return Elf64().substr(0, 40); },
       "it holds 40 bytes, but its ELF header ends at byte 64"},
      {"ELF cut inside its identification", [] { return Elf64().substr(0, 10); },
       "it holds 10 bytes, but its ELF identification ends at byte 16"},
      {"a segment that is not loadable may lie anywhere",
       [] {
         std::string image = Elf64();
         Put(image, 120, 4, 4);  // PT_NOTE
         Put(image, 120 + 8, 0x10000, 8);
         return image;
       },
       nullptr},
      {"a segment whose end does not fit 64 bits",
       [] {
         std::string image = Elf64();
         Put(image, 120 + 8, UINT64_MAX - 15, 8);
         return image;
       },
       "it holds 896 bytes, but its loadable segment 1 ends beyond any file size"},
      {"more segments than the file header counts: the count in section 0",
       [] {
         std::string image = Elf64();
         Put(image, 56, 0xFFFF, 2);
         Put(image, 0x300 + 44, 2, 4);  // sh_info
         return image;
       },
       nullptr},
      {"an intact big-endian ELF32 image", Elf32BigEndian, nullptr},
      {"big-endian ELF32 cut inside its segment",
       [] { return Elf32BigEndian().substr(0, 0x1FF); },
       "it holds 511 bytes, but its loadable segment 0 ends at byte 512"},
      {"an ELF class of neither width is the loader's to refuse",
       [] {
         std::string image = Elf64().substr(0, 20);
         image[4] = 3;
         return image;
       },
       nullptr},
      {"an intact PE image", Pe, nullptr},
      {"PE cut inside its section's raw data", [] { return Pe().substr(0, 0x3FF); },
       "it holds 1023 bytes, but the raw data of its section 0 (.text) ends at byte 1024"},
      {"a section name that is not text is not printed as it is",
       [] {
         std::string image = Pe().substr(0, 0x3FF);
         std::memcpy(image.data() + 0x44 + 20 + 0xE0, "\x1B[2J\xFF", 5);
         return image;
       },
       "it holds 1023 bytes, but the raw data of its section 0 (?[2J?) ends at byte 1024"},
      {"PE cut inside its section table", [] { return Pe().substr(0, 0x150); },
       "it holds 336 bytes, but its section table ends at byte 392"},
      {"PE cut inside its optional header", [] { return Pe().substr(0, 0x100); },
       "it holds 256 bytes, but its optional header ends at byte 312"},
      {"PE whose signature lies past its end",
       [] {
         std::string image = Pe();
         Put(image, 0x3C, 0x1000, 4);
         return image;
       },
       "it holds 1024 bytes, but its PE signature ends at byte 4100"},
      {"a section without raw data may name any place",
       [] {
         std::string image = Pe();
         Put(image, 0x44 + 20 + 0xE0 + 40 + 20, 0x100000, 4);
         return image;
       },
       nullptr},
      {"an MZ program without a PE signature is the loader's to refuse",
       [] {
         std::string image = Pe();
         image[0x41] = 'X';
         return image;
       },
       nullptr},
      {"neither ELF nor PE", [] { return std::string("a text file, not a library"); }, nullptr},
      {"an empty file", [] { return std::string(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FaultOf(c.image()).value_or("(none)"), c.fault ? c.fault : "(none)");
  }
}

}  // namespace
}  // namespace tavelin::cli
