// How the reports on a container name a slot and a checksum, the same in every part of
// them: "slot 0 (YAR)", "0x1A2B3C4D".
#pragma once

#include <cstdint>
#include <string>

namespace tavelin::cli {

// "slot N", with its section for slot 0 or 1.
std::string SlotName(int slot);

// A checksum as eight upper-case hex digits after "0x".
std::string Hex32(uint32_t value);

}  // namespace tavelin::cli
