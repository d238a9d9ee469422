// Where the system library lives. Every configuration and key file is found from here.
#pragma once

#include <string>

namespace tavelin {

// The library's folder in the ANSI code page, without a trailing separator; empty when the
// module's file name has no separator. Set at process attach, only read afterwards.
const std::string& ModuleDirectory();

}  // namespace tavelin
