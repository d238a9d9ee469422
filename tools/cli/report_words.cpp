#include "report_words.h"

#include <cstdio>

namespace tavelin::cli {

std::string SlotName(int slot) {
  std::string name = "slot " + std::to_string(slot);
  if (slot == 0 || slot == 1) name += std::string(" (") + kSlotSections[slot] + ")";
  return name;
}

int SlotOfCurrentId(const std::string& id) {
  for (int slot = 0; slot < 2; ++slot) {
    if (id == kSlotSections[slot]) return slot;
  }
  return -1;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace tavelin::cli
