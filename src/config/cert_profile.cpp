#include "config/cert_profile.h"

#include "platform/build_os.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace tavelin {
namespace {

// Buffer sizes of the lookups: a value holds at most one character less.
constexpr uint32_t kIdBufferSize = 50;
constexpr uint32_t kFileNameBufferSize = 50;
constexpr uint32_t kNameBufferSize = 128;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lookup(const std::string& moduleDirectory, const char* section, const char* key,
                   const char* fallback, uint32_t size) {
  return platform::ReadProfileString(ConfigFilePath(moduleDirectory), section, key, fallback,
                                     size);
}

}  // namespace

std::string CertFolderPath(const std::string& moduleDirectory) {
  return moduleDirectory + platform::kPathSeparator + "cer" + platform::kPathSeparator;
}

std::string ConfigFilePath(const std::string& moduleDirectory) {
  return CertFolderPath(moduleDirectory) + "cer.ini";
}

std::string PinSettingPath(const std::string& moduleDirectory) {
  return CertFolderPath(moduleDirectory) + platform::ProtectedSecretFileName("pin");
}

int SlotOfCurrentId(const std::string& id) {
  for (int slot = 0; slot < 2; ++slot) {
    if (id == kSlots[slot].section) return slot;
  }
  return -1;
}

std::string AcceptedCurrentIds() {
  return std::string(kSlots[0].section) + " or " + kSlots[1].section;
}

std::string ReadCurrentEnterpriseId(const std::string& moduleDirectory) {
  return Lookup(moduleDirectory, "CUR", "id", kSlots[0].section, kIdBufferSize);
}

bool LoadCertProfile(const std::string& moduleDirectory, CertProfile& profile, int slot) {
  if (slot != 0 && slot != 1) return false;
  const SlotDefaults& defaults = kSlots[slot];
  const std::string& dir = moduleDirectory;
  const std::string pks = Lookup(dir, defaults.section, "pks", defaults.pks, kFileNameBufferSize);
  const std::string vkd = Lookup(dir, defaults.section, "vkd", defaults.vkd, kFileNameBufferSize);
  const std::string name = Lookup(dir, defaults.section, "name", defaults.name, kNameBufferSize);

  profile.slot = slot;
  profile.pksPath = CertFolderPath(dir) + pks;
  profile.vkdPath = CertFolderPath(dir) + vkd;
  HexToBytes(name, profile.idBytes);
  profile.idLen = static_cast<uint32_t>(name.size() / 2);
  return platform::PathExistsAnsi(profile.pksPath);
}

bool LoadCurrentProfile(const std::string& moduleDirectory, CertProfile& profile) {
  const int slot = SlotOfCurrentId(ReadCurrentEnterpriseId(moduleDirectory));
  return slot >= 0 && LoadCertProfile(moduleDirectory, profile, slot);
}

void ReleaseCertProfile(CertProfile& profile) {
  profile.pksPath.clear();
  profile.pksPath.shrink_to_fit();
  profile.vkdPath.clear();
  profile.vkdPath.shrink_to_fit();
}

void HexToBytes(const std::string& text, uint8_t* out) {
  for (size_t i = 0; i < text.size() / 2; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0) {
      out[i] = 0;
    } else if (low < 0) {
      out[i] = static_cast<uint8_t>(high);  // one digit, as "%02X" reads it
    } else {
      out[i] = static_cast<uint8_t>(high * 16 + low);
    }
  }
}

}  // namespace tavelin
