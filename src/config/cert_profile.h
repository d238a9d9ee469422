// The two enterprise profiles and the current enterprise, read from cer.ini in the folder
// "cer" of an installation: `moduleDirectory`, the folder of the system library (without
// a trailing separator). Nothing is cached: every call reads the file again.
#pragma once

#include <cstdint>
#include <string>

namespace tavelin {

inline constexpr size_t kIdentityCapacity = 200;

// One enterprise's key profile. Each operation makes its own, zero-filled.
struct CertProfile {
  int32_t slot = 0;     // 0 ("YAR") or 1 ("01"); its low byte is a record's slot byte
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

// Loads the slot the current id names: exactly "YAR" is slot 0, exactly "01" slot 1.
// False, with `profile` untouched, for any other id.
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
