// The two enterprise profiles and the current enterprise, read from cer.ini in the folder
// "cer" of an installation: `moduleDirectory`, the folder of the system library (without
// a trailing separator). Nothing is cached: every call reads the file again.
#pragma once

#include <cstdint>
#include <string>

namespace tavelin {

inline constexpr size_t kIdentityCapacity = 200;

// The PIN setting holds at most this many characters; it is presented NUL-terminated.
inline constexpr size_t kPinMaxLength = 16;

// What cer.ini holds for each slot: its section, which is also the current id that names
// the slot, and the defaults of its keys.
struct SlotDefaults {
  const char* section;
  const char* pks;
  const char* vkd;
  const char* name;
};

// The default public-key names are domain names with the slot's ending.
inline constexpr SlotDefaults kSlots[2] = {
    {"YAR", "yar.example.com.pks", "yar.vkd", "yar"},
    {"01", "partner.example.com.pkm", "p.vkd", "p"},
};

// The slot a current id names: exactly a slot's section ("YAR" is 0, "01" is 1), or -1.
int SlotOfCurrentId(const std::string& id);

// The current ids that name a slot, for the operator: "YAR or 01".
std::string AcceptedCurrentIds();

// One enterprise's key profile. Each operation makes its own, zero-filled.
struct CertProfile {
  int32_t slot = 0;     // 0 or 1 (kSlots); its low byte is a record's slot byte
  std::string pksPath;  // full path of the public-key file
  std::string vkdPath;  // full path of the key container file
  uint8_t idBytes[kIdentityCapacity] = {};
  uint32_t idLen = 0;
};

// The value of "id" in section "CUR" ("YAR" when absent).
std::string ReadCurrentEnterpriseId(const std::string& moduleDirectory);

// Fills `profile` for slot 0 or 1; true only if the slot's public-key file (or a folder of
// that name) exists. The key container file is not looked for.
bool LoadCertProfile(const std::string& moduleDirectory, CertProfile& profile, int slot);

// Loads the slot the current id names (SlotOfCurrentId). False, with `profile` untouched,
// for an id that names none.
bool LoadCurrentProfile(const std::string& moduleDirectory, CertProfile& profile);

// Releases both paths and leaves them empty.
void ReleaseCertProfile(CertProfile& profile);

// Decodes text pair by pair into `out` (room for length / 2 bytes): each pair gives the
// value of its leading hexadecimal digits (either case); a pair that starts with no
// hexadecimal digit gives 0. A trailing odd character is ignored.
void HexToBytes(const std::string& text, uint8_t* out);

// Where the configuration lives: the "cer" folder and its cer.ini, beside the library.
std::string CertFolderPath(const std::string& moduleDirectory);
std::string ConfigFilePath(const std::string& moduleDirectory);

// Where the PIN setting lives: the platform's protected file "pin" in the cer folder.
std::string PinSettingPath(const std::string& moduleDirectory);

}  // namespace tavelin
