// Who can open a container and what protection its version gives, from its model alone:
// no installation is looked at.
#pragma once

#include <string>
#include <vector>

#include "container_model.h"

namespace tavelin::cli {

// The slots whose key can open it (version 2: each usable key block) or whose public-key
// file reads it (version 1: the signer's).
std::vector<int> OpenersOf(const ContainerModel& model);

// In words for the operator.
std::string ProtectionOf(const ContainerModel& model);

}  // namespace tavelin::cli
