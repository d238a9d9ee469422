#include "devkit/installation_check.h"

#include <cstdint>

#include "config/cert_profile.h"
#include "devkit/provisioning.h"
#include "keydevice/ipk2qzt_errors.h"
#include "keydevice/provisioning.h"
#include "platform/ansi_text.h"
#include "platform/host_services.h"
#include "platform/profile.h"

namespace tavelin::devkit {
namespace fs = std::filesystem;
namespace {

// What a refusal of the device means for a key file, in the operator's words.
std::string Refusal(int32_t code) {
  switch (code) {
    case IPK_ERR_FILE_MISSING:
      return "cannot be opened";
    case IPK_ERR_FILE_UNREADABLE:
      return "is no regular file (a folder, a pipe, a device), or reading it failed";
    case IPK_ERR_FILE_MALFORMED:
      return "does not follow its format (damaged, truncated or too large)";
    case IPK_ERR_FILE_SIGNATURE_BAD:
      return "its self-signature does not verify: the file was edited or damaged";
    case IPK_ERR_CRYPTO_FAILURE:
      return "the key device's cryptography could not start";
    default:
      return "refused";
  }
}

std::string HexIdentity(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text.empty() ? "empty" : text;
}

struct Checked {
  std::string line;
  bool finding = false;
};

Checked CheckPublicKeys(const std::string& shown, const fs::path& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) return {shown + ": not there (not checked)"};
  ipk2qzt::PublicKeyFileInfo info;
  const int32_t r =
      ipk2qzt::CheckPublicKeyFile(platform::WideToAnsi(path.u16string()).c_str(), info);
  if (r != IPK_OK) {
    return {shown + ": refused: " + Refusal(r) + " (" + ipk2qzt::ResultName(r) + ")", true};
  }
  return {shown + ": good (identity " + HexIdentity(info.identity) + ", made " + info.created +
          ")"};
}

Checked CheckContainer(const std::string& shown, const fs::path& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) return {shown + ": not there (not checked)"};
  const int32_t r = ipk2qzt::CheckKeyContainerFile(platform::WideToAnsi(path.u16string()).c_str());
  if (r != IPK_OK) {
    return {shown + ": refused: " + Refusal(r) + " (" + ipk2qzt::ResultName(r) + ")", true};
  }
  return {shown + ": good layout (the PIN is not tried)"};
}

}  // namespace

InstallationCheck CheckInstallation(const fs::path& folder) {
  InstallationCheck check;
  const fs::path cer = folder / "cer";
  std::error_code error;
  if (!fs::is_regular_file(cer / "cer.ini", error)) {
    check.installation = false;
    return check;
  }
  const std::u16string ini = (cer / "cer.ini").u16string();
  for (const SlotDefaults& enterprise : kSlots) {
    // The names as cer.ini gives them, in the ANSI code page, as the system reads them.
    const std::string pks =
        platform::ReadProfileString(ini, enterprise.section, "pks", enterprise.pks, 50);
    const std::string vkd =
        platform::ReadProfileString(ini, enterprise.section, "vkd", enterprise.vkd, 50);
    const std::u16string pksName = platform::AnsiToWide(pks), vkdName = platform::AnsiToWide(vkd);
    const std::string who = std::string(enterprise.section) + " ";
    for (const Checked& checked :
         {CheckPublicKeys(who + "public-key file cer/" + platform::WideToUtf8(pksName),
                          cer / pksName),
          CheckContainer(who + "key container cer/" + platform::WideToUtf8(vkdName),
                         cer / vkdName)}) {
      check.lines.push_back(checked.line);
      if (checked.finding) ++check.findings;
    }
  }
  return check;
}

}  // namespace tavelin::devkit
