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
#include "installation_status.h"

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

// What opening takes: the installation check's findings on the whole installation (a
// folder name, the key device library), then for version 2 a current id that names a
// slot, that slot's public-key file, key container file, the PIN setting and a usable key
// block, for version 1 the signer's slot of 0 or 1 and its public-key file.
struct Requirement {
  Need need = Need::kCurrentId;
  int slot = -1;     // the slot the need belongs to; -1 for the current id, PIN, signer's slot
  std::string what;  // in words for the operator
  std::string path;  // UTF-8; empty when the requirement is no file
  bool present = false;  // it is there: a file exists, a key block is usable
  // What the installation check found wrong with it (installation_status.h): kNone when
  // opening has it.
  Problem problem = Problem::kNone;
  std::string problemWords;  // the finding's words, with its file and its fix
  bool Met() const { return present && problem == Problem::kNone; }
};

// Whether an installation holds what opening the container takes, as the installation
// check (`status`) judges it.
struct InstallationReport {
  bool found = false;
  std::string problem;  // why no installation could be used, in words
  InstallationMiss miss = InstallationMiss::kNotNamed;  // the same for a machine
  fs::path folder;
  std::string currentId;  // version 2: cer.ini's [CUR] id, UTF-8
  std::vector<Requirement> requirements;
  bool holds = false;  // every requirement met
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

// Reads and checks the file, and what `installation` holds of what opening it takes.
Inspection InspectContainer(const fs::path& file, const InstallationLookup& installation);

// The exit status of inspect: 0 intact, 3 not a container, 1 damaged or unreadable.
int InspectionStatus(const Inspection& inspection);

}  // namespace tavelin::cli
