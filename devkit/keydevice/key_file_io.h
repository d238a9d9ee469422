// Whole-file reads of the device's key files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ipk2qzt {

// Reads the file at `path` (narrow, in the ANSI code page on Windows). IPK_OK,
// IPK_ERR_FILE_MISSING when it can't be opened, IPK_ERR_FILE_UNREADABLE when reading fails,
// IPK_ERR_FILE_MALFORMED when it is longer than `maximumSize` (no key file is).
int32_t ReadKeyFile(const char* path, size_t maximumSize, std::vector<uint8_t>& out);

}  // namespace ipk2qzt
