// The interface of the object that the output library hands out through its export
// "GetOutputObject". Its layout is a contract with a library built by another compiler:
// a table of exactly six virtual operations in this order, called as member calls (on
// 32-bit Windows, thiscall: the object in ECX, the callee removes the arguments, which is
// g++'s default for member functions there).
//
// No virtual destructor: g++ would give it two slots and shift WriteW and WriteA. The
// protected non-virtual destructor keeps anyone from deleting the object through it.
#pragma once

#include <cstdarg>

namespace tavelin {

class IOutputObject {
 public:
  // Slots 1, 3 and 4 belong to the output library; the system never calls them.
  virtual int Reserved1() = 0;
  virtual int SetModuleName(const wchar_t* moduleName) = 0;
  virtual int Reserved3() = 0;
  virtual int Reserved4() = 0;
  virtual int WriteW(int level, const char* sourceFile, int line, const wchar_t* format,
                     va_list args) = 0;
  virtual int WriteA(int level, const char* sourceFile, int line, const char* format,
                     va_list args) = 0;

 protected:
  ~IOutputObject() = default;
};

// The export's shape: no arguments, the object or null. Plain C calling convention.
extern "C" {
typedef IOutputObject* (*GetOutputObjectFunction)();
}

inline constexpr char kGetOutputObjectExport[] = "GetOutputObject";

}  // namespace tavelin
