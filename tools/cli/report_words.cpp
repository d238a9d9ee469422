#include "report_words.h"

#include <cstdio>

#include "config/cert_profile.h"

namespace tavelin::cli {

std::string SlotName(int slot) {
  std::string name = "slot " + std::to_string(slot);
  if (slot == 0 || slot == 1) name += std::string(" (") + kSlots[slot].section + ")";
  return name;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace tavelin::cli
