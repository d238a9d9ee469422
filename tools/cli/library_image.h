// Whether a library file holds what its headers promise, asked before it is loaded. A
// loader maps an ELF file's segments and a PE file's sections where its headers say they
// lie; a part that lies past the end of a truncated file is mapped all the same on Linux
// and ends the process with SIGBUS when first touched, without a word. So the host program
// reads the headers first and names the damaged file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavelin::cli {

// Fills `buffer` with `size` bytes from `offset` of the image; false when it cannot.
using ImageReader = std::function<bool(uint64_t offset, void* buffer, uint32_t size)>;

// The first promise the headers of an ELF or PE image of `fileSize` bytes break, in words
// ("its segment 2 ends at byte 12288, past its end"); nothing when it keeps them all, and
// nothing for an image that is neither, which the loader refuses in words of its own.
// ELF: the file header, the program header table and every loadable segment's bytes
// (p_offset + p_filesz), the section header table. PE: the headers up to the optional
// header's end, the section table and every section's raw data.
std::optional<std::string> ImageFault(uint64_t fileSize, const ImageReader& read);

// The same for the library `file`, as one sentence that names it, `role` first ("the
// output library /inst/libyaroutput.so is damaged: ..."). Nothing for an intact file, and
// nothing for one that cannot be opened or read, which the loader then names.
std::optional<std::string> LibraryImageFault(const std::filesystem::path& file,
                                             const std::string& role);

}  // namespace tavelin::cli
