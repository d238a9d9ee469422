// The system library's process-attach and process-detach notifications (DllMain on Windows,
// a library constructor/destructor on POSIX).
#pragma once

namespace tavelin::platform {

// Implemented by the module layer; the platform calls them only from the shared library's
// hook unit.
void OnProcessAttach();
void OnProcessDetach();

}  // namespace tavelin::platform
