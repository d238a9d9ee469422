// The reasons a reading operation refuses a container, found in its model. Kinds:
// "header" (shorter than the 12-byte header), "magic", "length" (shorter than the
// version's fixed part), "checksum", "record" (a block outside the file), "content"
// (dataOffset beyond the end), "signer-slot" (version 1: a slot other than 0 or 1).
#pragma once

#include <string>
#include <vector>

#include "container_model.h"

namespace tavelin::cli {

struct Fault {
  std::string kind;
  std::string detail;  // in words for the operator
  int record = -1;     // "record": the position of its record in the model's records
};

// In the order a reader meets them; none for a file that could not be read.
std::vector<Fault> FaultsOf(const ContainerModel& model);

}  // namespace tavelin::cli
