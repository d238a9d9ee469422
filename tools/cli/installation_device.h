// The key device library of an installation, loaded by path as the system library finds it
// beside itself, with the calls the installation check asks it (crypto/key_device_link.h).
// It stays loaded for the rest of the process, as the system library does.
#pragma once

#include <filesystem>
#include <string>

#include "crypto/key_device_link.h"

namespace tavelin::cli {

// Loads the library at `file`; false, with the loader's words or the missing export in
// `problem`, when it does not load or lacks a call.
bool LoadInstallationDevice(const std::filesystem::path& file, crypto::KeyDeviceCalls* calls,
                            std::string* problem);

}  // namespace tavelin::cli
