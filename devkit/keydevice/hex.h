// Hexadecimal text of the key files: written in lowercase, read in either case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ipk2qzt {

std::string ToHex(std::span<const uint8_t> bytes);

// False for an odd length or any character that is not a hexadecimal digit.
bool FromHex(std::string_view text, std::vector<uint8_t>& out);

}  // namespace ipk2qzt
