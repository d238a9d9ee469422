// What a container says about itself, read without any key or PIN: the format's container
// check of it (header, records, ranges, checksum and the faults a reading operation meets),
// who can open it, what protection its version gives, and whether an installation holds
// what opening it takes. The text and JSON forms (inspection_text.h, inspection_json.h)
// only put this into words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "format/container_check.h"
#include "installation_lookup.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

// The file as read: the container check of its bytes, and what inspect adds to it.
struct ContainerModel {
  // Why a file could not be read: not opened (or not sized), a read of its first bytes
  // failed, or the checksum's read to its end failed.
  enum class ReadFailure { kNone, kOpen, kRead, kReadToEnd };

  bool readable = false;
  ReadFailure readFailure = ReadFailure::kNone;
  uint32_t systemError = 0;  // the platform's error number, for kOpen
  uint64_t size = 0;

  // The checksum is read to the end only for a file whose magic is right, and the layout
  // is the one its version byte names.
  format::ContainerCheck check;
  uint16_t headerReserved = 0;
  // Version 2: every byte of record i's block, read from the file, is zero (an empty block
  // too).
  bool blockAllZero[2] = {};

  bool HasHeader() const { return check.HasHeader(); }
  bool IsContainer() const { return check.IsContainer(); }
  // 2 or 1 as the version byte names a layout; 0 for any other version.
  int LayoutNumber() const;
  bool CrcMatches() const { return check.header.crc == check.checksum; }
};

// A fault as both forms name it: "header", "magic", "length", "checksum", "signer-slot",
// "record", "content".
const char* FaultKindWord(format::ContainerFault kind);

struct Requirement {
  // What opening takes: a current id that names a slot, a slot's public-key file, key
  // container file or usable key block, the PIN setting, a signer's slot of 0 or 1.
  enum class Need { kCurrentId, kPublicKeyFile, kKeyContainerFile, kPinSetting, kKeyBlock,
                    kSignerSlot };

  Need need = Need::kCurrentId;
  int slot = -1;     // the slot the need belongs to; -1 for the current id, PIN, signer's slot
  std::string what;  // in words for the operator
  std::string path;  // UTF-8; empty when the requirement is no file
  bool present = false;
};

// Whether an installation holds what opening the container takes: the current id and the
// files of its slot for version 2, the signer's public-key file for version 1. Only files
// are looked at; no key is loaded and no PIN asked for.
struct InstallationReport {
  bool found = false;
  std::string problem;  // why no installation could be used, in words
  InstallationMiss miss = InstallationMiss::kNotNamed;  // the same for a machine
  fs::path folder;
  std::string currentId;  // version 2: cer.ini's [CUR] id, UTF-8
  std::vector<Requirement> requirements;
  bool holds = false;  // every requirement present
};

struct Inspection {
  ContainerModel container;
  // Only for a readable container:
  // The slots whose key can open it (version 2: each usable key block) or whose public-key
  // file reads it (version 1: the signer's).
  std::vector<int> openers;
  std::string protection;  // in words for the operator
  InstallationReport installation;

  std::span<const format::Fault> Faults() const;
  bool Intact() const {
    return container.readable && container.IsContainer() && Faults().empty();
  }
};

// Reads and checks the file. `installation` may be empty when none could be found;
// `installationProblem` and `miss` then say why.
Inspection InspectContainer(const fs::path& file, const fs::path& installation,
                            const std::string& installationProblem, InstallationMiss miss);

// The exit status of inspect: 0 intact, 3 not a container, 1 damaged or unreadable.
int InspectionStatus(const Inspection& inspection);

}  // namespace tavelin::cli
