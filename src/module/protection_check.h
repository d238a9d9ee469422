// The quick test that tells a container from any other file.
#pragma once

namespace tavelin {

// True when the file at `path` (UTF-16, NUL-terminated) starts with the container magic.
// A null or absent path is false without a line; a file that cannot be opened or holds
// fewer than 12 bytes is logged and is false.
bool DataIsEncrypt(const char16_t* path);

}  // namespace tavelin
