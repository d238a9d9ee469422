#include "log/log_channel.h"
#include "platform/libraries.h"

#include <cstdarg>
#include <new>

namespace tavelin {

// Static storage that is never destroyed: the holder lives as long as the library is
// mapped, its output library is never unloaded, and nothing is left on the heap when a
// host unloads the system.
OutputHolder& GetOutputHolder() {
  alignas(OutputHolder) static unsigned char storage[sizeof(OutputHolder)];
  static OutputHolder* const holder = new (storage) OutputHolder();
  return *holder;
}

// The output object comes from a library that may be built by another compiler: it has
// the interface's table of operations but none of this compiler's type information, so
// the sanitizer's check of the object's dynamic type does not apply to calls on it.
#define FOREIGN_OBJECT_CALLS __attribute__((no_sanitize("vptr")))

FOREIGN_OBJECT_CALLS void ConnectOutputLibrary(std::u16string_view libraryPath) {
  OutputHolder& holder = GetOutputHolder();
  if (!holder.module.IsLoaded()) holder.module = platform::Library::LoadByPath(libraryPath);
  if (!holder.module.IsLoaded()) return;

  auto getObject =
      reinterpret_cast<GetOutputObjectFunction>(holder.module.Export(kGetOutputObjectExport));
  if (getObject == nullptr) return;
  if (holder.object == nullptr) holder.object = getObject();
  if (holder.object != nullptr) holder.object->SetModuleName(L"Tavelin");
}

FOREIGN_OBJECT_CALLS void WriteLogA(int level, const char* sourceFile, int line, const char* format, ...) {
  IOutputObject* object = GetOutputHolder().object;
  if (object == nullptr) return;
  va_list args;
  va_start(args, format);
  object->WriteA(level, sourceFile, line, format, args);
  va_end(args);
}

FOREIGN_OBJECT_CALLS void WriteLogW(int level, const char* sourceFile, int line, const wchar_t* format, ...) {
  IOutputObject* object = GetOutputHolder().object;
  if (object == nullptr) return;
  va_list args;
  va_start(args, format);
  object->WriteW(level, sourceFile, line, format, args);
  va_end(args);
}

}  // namespace tavelin
