#include "library_image.h"

#include <cstring>

#include "paths.h"
#include "platform/files.h"

namespace tavelin::cli {
namespace {

// Reads little- or big-endian numbers of an image; a failed read ends the check, since
// only a promise that the bytes at hand break is a fault.
class Fields {
 public:
  Fields(const ImageReader& read, bool bigEndian) : read_(read), bigEndian_(bigEndian) {}

  bool Read(uint64_t offset, uint32_t size, uint64_t* value) const {
    uint8_t bytes[8] = {};
    if (size > sizeof bytes || !read_(offset, bytes, size)) return false;
    *value = 0;
    for (uint32_t i = 0; i < size; ++i) {
      const uint8_t byte = bigEndian_ ? bytes[i] : bytes[size - 1 - i];
      *value = (*value << 8) | byte;
    }
    return true;
  }

 private:
  const ImageReader& read_;
  bool bigEndian_;
};

// "it holds N bytes, but WHAT ends at byte END" when [offset, offset + size) is not inside
// the file; the end is said in words where it does not even fit 64 bits.
std::optional<std::string> PastTheEnd(uint64_t fileSize, const std::string& what, uint64_t offset,
                                      uint64_t size) {
  if (offset <= fileSize && size <= fileSize - offset) return std::nullopt;
  const std::string end = size > UINT64_MAX - offset ? std::string("beyond any file size")
                                                     : "at byte " + std::to_string(offset + size);
  return "it holds " + std::to_string(fileSize) + " bytes, but " + what + " ends " + end;
}

// The bytes of `count` entries of `entrySize`, the largest number where that overflows.
uint64_t TableSize(uint64_t count, uint64_t entrySize) {
  return entrySize != 0 && count > UINT64_MAX / entrySize ? UINT64_MAX : count * entrySize;
}

// The layout of ELF's headers in its two classes.
struct ElfClass {
  uint32_t headerSize, wordSize;
  uint32_t phoffAt, shoffAt, phentsizeAt, phnumAt, shentsizeAt, shnumAt;
  uint32_t phentsize, pOffsetAt, pFileszAt;
  uint32_t shentsize, shSizeAt, shInfoAt;
};
constexpr ElfClass kElf32 = {52, 4, 28, 32, 42, 44, 46, 48, 32, 4, 16, 40, 20, 28};
constexpr ElfClass kElf64 = {64, 8, 32, 40, 54, 56, 58, 60, 56, 8, 32, 64, 32, 44};
constexpr uint32_t kLoadableSegment = 1;  // PT_LOAD
constexpr uint64_t kExtendedCount = 0xFFFF;  // PN_XNUM: the count is in section 0

std::optional<std::string> ElfFault(uint64_t fileSize, const ImageReader& read,
                                    const uint8_t ident[16]) {
  const ElfClass& elf = ident[4] == 2 ? kElf64 : kElf32;
  if (ident[4] != 1 && ident[4] != 2) return std::nullopt;  // no class: the loader's to say
  if (auto fault = PastTheEnd(fileSize, "its ELF header", 0, elf.headerSize)) return fault;
  const Fields fields(read, ident[5] == 2);
  uint64_t phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
  if (!fields.Read(elf.phoffAt, elf.wordSize, &phoff) ||
      !fields.Read(elf.shoffAt, elf.wordSize, &shoff) ||
      !fields.Read(elf.phentsizeAt, 2, &phentsize) || !fields.Read(elf.phnumAt, 2, &phnum) ||
      !fields.Read(elf.shentsizeAt, 2, &shentsize) || !fields.Read(elf.shnumAt, 2, &shnum)) {
    return std::nullopt;
  }

  // Too many segments for the file header: their count is in the first section header.
  const bool firstSectionHeld = shoff != 0 && !PastTheEnd(fileSize, "", shoff, elf.shentsize);
  if (phnum == kExtendedCount && firstSectionHeld &&
      !fields.Read(shoff + elf.shInfoAt, 4, &phnum)) {
    return std::nullopt;
  }
  // Entries of another size are not ELF as this class lays it out: the loader refuses them.
  if (phentsize != elf.phentsize) return std::nullopt;
  if (auto fault = PastTheEnd(fileSize, "its program header table", phoff, phnum * phentsize)) {
    return fault;
  }
  for (uint64_t index = 0; index < phnum; ++index) {
    const uint64_t entry = phoff + index * phentsize;
    uint64_t type = 0, offset = 0, size = 0;
    if (!fields.Read(entry, 4, &type) || !fields.Read(entry + elf.pOffsetAt, elf.wordSize, &offset) ||
        !fields.Read(entry + elf.pFileszAt, elf.wordSize, &size)) {
      return std::nullopt;
    }
    if (type != kLoadableSegment) continue;
    if (auto fault = PastTheEnd(fileSize, "its loadable segment " + std::to_string(index), offset,
                                size)) {
      return fault;
    }
  }
  // The section header table, whose first entry carries a count too large for the file
  // header.
  if (shoff == 0) return std::nullopt;
  if (auto fault = PastTheEnd(fileSize, "its first section header", shoff, elf.shentsize)) {
    return fault;
  }
  if (shnum == 0 && !fields.Read(shoff + elf.shSizeAt, elf.wordSize, &shnum)) return std::nullopt;
  if (auto fault = PastTheEnd(fileSize, "its section header table", shoff,
                              TableSize(shnum, shentsize))) {
    return fault;
  }
  return std::nullopt;
}

// The DOS header's pointer to the PE signature, the COFF header behind it (20 bytes) and
// the section table's entries (40 bytes each).
constexpr uint32_t kDosHeaderSize = 0x40, kPeOffsetAt = 0x3C;
constexpr uint32_t kCoffHeaderSize = 20, kSectionCountAt = 2, kOptionalSizeAt = 16;
constexpr uint32_t kSectionSize = 40, kRawSizeAt = 16, kRawOffsetAt = 20;

std::optional<std::string> PeFault(uint64_t fileSize, const ImageReader& read) {
  if (auto fault = PastTheEnd(fileSize, "its DOS header", 0, kDosHeaderSize)) return fault;
  const Fields fields(read, false);
  uint64_t peOffset = 0;
  if (!fields.Read(kPeOffsetAt, 4, &peOffset)) return std::nullopt;
  if (auto fault = PastTheEnd(fileSize, "its PE signature", peOffset, 4)) return fault;
  uint8_t signature[4] = {};
  if (!read(peOffset, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0) {
    return std::nullopt;  // a DOS program or worse: the loader's to say
  }
  const uint64_t coff = peOffset + 4;
  if (auto fault = PastTheEnd(fileSize, "its COFF header", coff, kCoffHeaderSize)) return fault;
  uint64_t sections = 0, optionalSize = 0;
  if (!fields.Read(coff + kSectionCountAt, 2, &sections) ||
      !fields.Read(coff + kOptionalSizeAt, 2, &optionalSize)) {
    return std::nullopt;
  }
  const uint64_t optional = coff + kCoffHeaderSize;
  if (auto fault = PastTheEnd(fileSize, "its optional header", optional, optionalSize)) return fault;
  const uint64_t table = optional + optionalSize;
  if (auto fault = PastTheEnd(fileSize, "its section table", table, sections * kSectionSize)) {
    return fault;
  }
  for (uint64_t index = 0; index < sections; ++index) {
    const uint64_t entry = table + index * kSectionSize;
    char name[9] = {};
    uint64_t rawSize = 0, rawOffset = 0;
    if (!read(entry, name, 8) || !fields.Read(entry + kRawSizeAt, 4, &rawSize) ||
        !fields.Read(entry + kRawOffsetAt, 4, &rawOffset)) {
      return std::nullopt;
    }
    if (rawSize == 0) continue;  // uninitialised data: nothing of it is in the file
    for (char& c : name) {
      if (c != '\0' && (c < 0x20 || c > 0x7E)) c = '?';  // the name comes from the file
    }
    if (auto fault = PastTheEnd(fileSize, "the raw data of its section " + std::to_string(index) +
                                              " (" + name + ")",
                                rawOffset, rawSize)) {
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ImageFault(uint64_t fileSize, const ImageReader& read) {
  uint8_t ident[16] = {};
  if (fileSize >= 2 && read(0, ident, 2) && ident[0] == 'M' && ident[1] == 'Z') {
    return PeFault(fileSize, read);
  }
  if (fileSize < 4 || !read(0, ident, 4) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) {
    return std::nullopt;
  }
  if (auto fault = PastTheEnd(fileSize, "its ELF identification", 0, sizeof ident)) return fault;
  if (!read(0, ident, sizeof ident)) return std::nullopt;
  return ElfFault(fileSize, read, ident);
}

std::optional<std::string> LibraryImageFault(const std::filesystem::path& file,
                                             const std::string& role) {
  platform::File opened = platform::File::OpenForRead(file.u16string());
  uint64_t size = 0;
  if (!opened.IsOpen() || !opened.Size64(&size)) return std::nullopt;
  // Every range read lies inside the file by the check's own bounds: a read that fails
  // there is the disk's fault, not the file's, and the loader reports it.
  const ImageReader read = [&](uint64_t offset, void* buffer, uint32_t length) {
    uint32_t got = 0;
    return opened.ReadAt(offset, buffer, length, &got) && got == length;
  };
  const std::optional<std::string> fault = ImageFault(size, read);
  if (!fault) return std::nullopt;
  return role + " " + Display(file) + " is damaged: " + *fault + "; install it again";
}

}  // namespace tavelin::cli
