// The system library's load and unload hooks: the POSIX counterpart of process attach and
// detach.
#include "platform/platform.h"

namespace {

__attribute__((constructor)) void AttachToProcess() { tavelin::platform::OnProcessAttach(); }

__attribute__((destructor)) void DetachFromProcess() { tavelin::platform::OnProcessDetach(); }

}  // namespace
