// The system library's load and unload hooks: the POSIX counterpart of process attach and
// detach.
#include "platform/process_hooks.h"

namespace {

__attribute__((constructor)) void AttachToProcess() { tavelin::platform::OnProcessAttach(); }

__attribute__((destructor)) void DetachFromProcess() { tavelin::platform::OnProcessDetach(); }

}  // namespace
