// What the system library does when a process loads and unloads it. The hooks themselves
// (DllMain on Windows, a library constructor and destructor on POSIX) are this layer's, and
// the CMake target tavelin_process_hooks compiles them into the shared library alone; they
// call what the library registered here, so this layer calls nothing above it.
#pragma once

namespace tavelin::platform {

struct ProcessHooks {
  void (*attach)() = nullptr;  // once the library is in the process, before any call of it
  void (*detach)() = nullptr;  // as the library leaves the process (unloaded, or the end)
};

// Registers the hooks, replacing any registered before; neither may throw. Made from a static
// initializer of the library: the load hook may run before or after those (POSIX runs both
// in the order the linker placed them), so a registration after the load hook has run calls
// `attach` at once; either way it runs once, while the library loads. No other thread runs
// this library's code then: the loader serialises both.
void SetProcessHooks(ProcessHooks hooks);

}  // namespace tavelin::platform
