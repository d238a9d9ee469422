// The quick test that tells a container from any other file (DataIsEncrypt), on a file that
// holds the input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "format/container_layout.h"
#include "fuzz_property.h"
#include "module/protection_check.h"
#include "support/installation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavelin;
  static const std::filesystem::path file =
      testing::MakeScratchFolder("fuzz-protection-check") / "source.bin";
  testing::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  const bool container = size >= format::kHeaderSize && data[0] == format::kMagic;
  fuzzing::Require(DataIsEncrypt(file.u16string().c_str()) == container,
                   "a file is a container when it holds a header and starts with the magic");
  return 0;
}
