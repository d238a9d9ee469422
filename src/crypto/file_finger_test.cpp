// Fingerprints of files with contents that a short formula describes, against values
// computed with Python's hashlib from the same formulas (see Dense and Sparse below), so
// no expected value comes from the code under test.
#include "crypto/file_finger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/files.h"
#include "support/common.h"

namespace tavelin::crypto {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// Opens a file into the fingerprinter the way GetFileInfo would, so GetMyMd5 can be given
// a size that the file no longer has.
class OpenedFinger : public CFileFinger {
 public:
  bool Open(const std::string& path) {
    file_ = platform::File::OpenForReadAnsi(path);
    return file_.IsOpen();
  }
  bool HasOpenFile() const { return file_.IsOpen(); }
};

void PutLittle64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Dense content: the 32-bit word at offset 4w is w * 2654435761 + 0x01234567 (mod 2^32),
// little-endian, cut to `size` bytes. In Python:
//   array.array('I', ((w * 2654435761 + 0x01234567) & 0xFFFFFFFF
//                     for w in range((size + 3) // 4))).tobytes()[:size]
void WriteDense(const fs::path& path, uint64_t size) {
  platform::File file = platform::File::CreateReplacing(path.u16string());
  ASSERT_TRUE(file.IsOpen()) << path;
  std::vector<uint8_t> piece(kMiB);
  for (uint64_t offset = 0; offset < size; offset += piece.size()) {
    for (size_t i = 0; i < piece.size(); i += 4) {
      const uint32_t word = static_cast<uint32_t>((offset + i) / 4 * 2654435761u + 0x01234567u);
      for (int b = 0; b < 4; ++b) piece[i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(piece.size(), size - offset));
    ASSERT_TRUE(file.Write(piece.data(), length));
  }
  ASSERT_TRUE(file.Close());
}

// Sparse content: zeros, with the 8-byte little-endian marker (k + 1) * 0x9E3779B97F4A7C15
// (mod 2^64) at k MiB + 512 for every k whose marker ends at least 8 bytes before the end,
// and 0x0123456789ABCDEF in the last 8 bytes. Every 1 MiB sample then differs from every
// other, so a sample taken from the wrong place or in the wrong order changes the result.
// Only the markers are written: the file system keeps the rest as holes.
void WriteSparse(const fs::path& path, uint64_t size) {
  platform::File file = platform::File::CreateReplacing(path.u16string());
  ASSERT_TRUE(file.IsOpen()) << path;
  uint8_t marker[8];
  for (uint64_t k = 0; k * kMiB + 520 <= size - 8; ++k) {
    PutLittle64(marker, (k + 1) * 0x9E3779B97F4A7C15ull);
    ASSERT_TRUE(file.Seek(k * kMiB + 512));
    ASSERT_TRUE(file.Write(marker, sizeof marker));
  }
  PutLittle64(marker, 0x0123456789ABCDEFull);
  ASSERT_TRUE(file.Seek(size - 8));
  ASSERT_TRUE(file.Write(marker, sizeof marker));
  ASSERT_TRUE(file.Close());
}

class FileFingerTest : public ::testing::Test {
 protected:
  fs::path PathOf(const char* name) const { return folder_ / name; }
  // The narrow path the fingerprint is given, in the ANSI code page.
  static std::string Narrow(const fs::path& path) { return platform::WideToAnsi(path.u16string()); }

  // The fingerprint of the file as GetFileInfo gives it, or "failed" with the output
  // checked to be untouched.
  static std::string Fingerprint(const fs::path& path) {
    uint8_t out[kFingerprintSize];
    std::memset(out, 0xA5, sizeof out);
    CFileFinger finger;
    if (!finger.GetFileInfo(Narrow(path).c_str(), out)) {
      for (uint8_t byte : out) EXPECT_EQ(byte, 0xA5) << "output written on failure";
      return "failed";
    }
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
  }

  testing::ScratchFolder folder_{"finger"};
};

// Up to 20 MiB the fingerprint is the MD5 of the whole file; below 512 bytes there is
// none. Expected: hashlib.md5(dense(size)).hexdigest().
TEST_F(FileFingerTest, WholeFileUpTo20MiB) {
  struct Case {
    uint64_t size;
    const char* fingerprint;
  };
  const Case cases[] = {
      {0, "failed"},
      {511, "failed"},  // one byte under the minimum
      {512, "fdca8652085e2f11bfb381a5382f5d35"},
      {513, "bf391660fc328ea8837ff98c991f99bc"},
      {4095, "7284ecfa61644a424b7f938918986a09"},  // read buffer boundary
      {4096, "f6173e97d1143f8014451ce5759f6d4c"},
      {4097, "a7108156f226ae884557817937abf634"},
      {kMiB + 3, "fbe66124582bd470632d35f97a3448b8"},
      {20 * kMiB, "3fb79f7b7205098e36bb0c1ef68e8ace"},  // the largest file hashed whole
  };
  for (const Case& c : cases) {
    const fs::path path = PathOf("dense.bin");
    WriteDense(path, c.size);
    EXPECT_EQ(Fingerprint(path), c.fingerprint) << "size " << c.size;
  }
}

// Above 20 MiB: the first MiB, the last MiB, then i * step MiB for i = 1..18 with
// step = (size / 1 MiB) / 20, hashed in that order. Expected, in Python:
//   step = (size // MiB) // 20
//   offsets = [0, size - MiB] + [i * step * MiB for i in range(1, 19)]
//   h = hashlib.md5(); [h.update(data[o:o + MiB]) for o in offsets]; h.hexdigest()
TEST_F(FileFingerTest, SamplesAbove20MiB) {
  struct Case {
    uint64_t size;
    bool sparse;
    const char* fingerprint;
    const char* note;
  };
  const Case cases[] = {
      {.size = 20 * kMiB + 1, .sparse = false,
       .fingerprint = "3ba4598dc89fe9ecd6bf5bb0f850b3a4",
       .note = "first sampled size: step 1, inner samples at 1..18 MiB, last MiB at 19 MiB + 1"},
      {.size = 100 * kMiB, .sparse = true,
       .fingerprint = "c69c6f7c574930ecd50e4c7af373711d",
       .note = "samples at 0, 99, 5, 10, ..., 90 MiB"},
      {.size = 77 * kMiB + 3, .sparse = true,
       .fingerprint = "f43d07e38c63c1a17c7e0f231f3f7cae",
       .note = "step 3; the last MiB does not start on a MiB boundary"},
      {.size = 41 * kMiB - 1, .sparse = true,
       .fingerprint = "d07a83ef7b1026535a273738396f96d5",
       .note = "m = 40 (rounded down), step 2; inner samples end at 37 MiB, the last near 39"},
      {.size = 5 * 1024 * kMiB + 12345, .sparse = true,
       .fingerprint = "89b8cf2141fb0cdab5510639b6dd01b1",
       .note = "over 4 GiB: step 256, inner offsets up to 4.5 GiB need 64 bits"},
  };
  for (const Case& c : cases) {
    const fs::path path = PathOf("sampled.bin");
    if (c.sparse) {
      WriteSparse(path, c.size);
    } else {
      WriteDense(path, c.size);
    }
    EXPECT_EQ(Fingerprint(path), c.fingerprint) << "size " << c.size << ": " << c.note;
    fs::remove(path);
  }
}

TEST_F(FileFingerTest, NoPathOrNoFileFails) {
  uint8_t out[kFingerprintSize];
  std::memset(out, 0xA5, sizeof out);
  CFileFinger finger;
  EXPECT_FALSE(finger.GetFileInfo("", out));
  EXPECT_FALSE(finger.GetFileInfo(nullptr, out));
  EXPECT_FALSE(finger.GetFileInfo(Narrow(PathOf("missing.bin")).c_str(), out));
  EXPECT_FALSE(finger.GetFileInfo(Narrow(folder_.Path()).c_str(), out)) << "a folder";
  for (uint8_t byte : out) EXPECT_EQ(byte, 0xA5);
}

// A file that is shorter than the size taken for it (it shrank in between): a read that
// comes back empty fails the fingerprint, and the result is not set.
TEST_F(FileFingerTest, FileShorterThanItsSizeFails) {
  struct Case {
    uint64_t actual;
    uint64_t claimed;
    bool sparse;
    const char* note;
  };
  const Case cases[] = {
      {.actual = 600, .claimed = 601, .sparse = false,
       .note = "one byte short, whole-file range"},
      {.actual = 600, .claimed = 5000, .sparse = false,
       .note = "short within the first read piece"},
      {.actual = 8192, .claimed = 20 * kMiB, .sparse = false,
       .note = "short after whole pieces"},
      {.actual = 2 * kMiB, .claimed = 100 * kMiB, .sparse = true,
       .note = "last MiB lies past the end"},
      {.actual = 99 * kMiB + 10, .claimed = 100 * kMiB, .sparse = true,
       .note = "last MiB only partly there"},
      {.actual = 85 * kMiB, .claimed = 100 * kMiB, .sparse = true,
       .note = "the inner samples at 85 and 90 MiB are missing"},
  };
  for (const Case& c : cases) {
    const fs::path path = PathOf("short.bin");
    if (c.sparse) {
      WriteSparse(path, c.actual);
    } else {
      WriteDense(path, c.actual);
    }
    {
      OpenedFinger finger;
      ASSERT_TRUE(finger.Open(Narrow(path)));
      std::string hex = "untouched";
      EXPECT_FALSE(finger.GetMyMd5(hex, c.claimed)) << c.note;
      EXPECT_EQ(hex, "untouched") << c.note;

      // The same object still fingerprints correctly afterwards: each run starts afresh.
      EXPECT_TRUE(finger.GetMyMd5(hex, c.actual)) << c.note;
      EXPECT_EQ(hex.size(), kFingerprintSize) << c.note;
    }  // GetMyMd5 leaves the file open; the object closes it as it goes.
    fs::remove(path);
  }
}

TEST_F(FileFingerTest, SizeUnderMinimumEmptiesResult) {
  const fs::path path = PathOf("dense.bin");
  WriteDense(path, 4096);
  OpenedFinger finger;
  ASSERT_TRUE(finger.Open(Narrow(path)));
  std::string hex = "previous";
  EXPECT_FALSE(finger.GetMyMd5(hex, 511));
  EXPECT_EQ(hex, "");
}

TEST_F(FileFingerTest, ReadRangeNeedsAnOpenFile) {
  CFileFinger finger;
  std::vector<uint8_t> buffer(kFingerReadBufferSize);
  EXPECT_FALSE(finger.ReadRange(buffer.data(), 512, 0));
}

// A file already open in the object is fingerprinted whatever the path says, and it is
// closed on return, after success and after failure alike.
TEST_F(FileFingerTest, OpenFileIsUsedAndAlwaysClosed) {
  const fs::path path = PathOf("dense.bin");
  WriteDense(path, 512);
  uint8_t out[kFingerprintSize] = {};

  OpenedFinger finger;
  ASSERT_TRUE(finger.Open(Narrow(path)));
  ASSERT_TRUE(finger.GetFileInfo("", out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), sizeof out),
            "fdca8652085e2f11bfb381a5382f5d35");
  EXPECT_FALSE(finger.HasOpenFile());
  EXPECT_FALSE(finger.GetFileInfo("", out)) << "nothing open any more, and no path";

  const fs::path small = PathOf("small.bin");
  WriteDense(small, 100);
  ASSERT_TRUE(finger.Open(Narrow(small)));
  EXPECT_FALSE(finger.GetFileInfo("", out));
  EXPECT_FALSE(finger.HasOpenFile());

  // The file is not held: it can be replaced at once (Windows refuses while it is open).
  WriteDense(path, 513);
  EXPECT_TRUE(fs::remove(path));
}

// A file its caller opened is fingerprinted as the path would have been, whatever the path
// says, and closed on return; a file that is not open gives no fingerprint, and the path
// is not opened in its place.
TEST_F(FileFingerTest, ACallersOpenFileIsFingerprintedAndClosed) {
  const fs::path path = PathOf("dense.bin");
  WriteDense(path, 512);
  uint8_t out[kFingerprintSize] = {};

  CFileFinger finger;
  ASSERT_TRUE(finger.GetFileInfo(platform::File::OpenForRead(path.u16string()), "a.cer", out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), sizeof out),
            "fdca8652085e2f11bfb381a5382f5d35");

  uint8_t untouched[kFingerprintSize] = {};
  EXPECT_FALSE(finger.GetFileInfo(platform::File(), Narrow(path).c_str(), untouched));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(untouched), sizeof untouched),
            std::string(kFingerprintSize, '\0'));

  // Not held: it can be replaced at once (Windows refuses while it is open).
  WriteDense(path, 513);
  EXPECT_TRUE(fs::remove(path));
}

TEST_F(FileFingerTest, DebugLineIsCutTo299Characters) {
  const std::string hex = "fdca8652085e2f11bfb381a5382f5d35";
  EXPECT_EQ(FingerprintDebugLine("C:\\cer\\a.cer", hex),
            "[rlk][demo][GetFileInfo][file :C:\\cer\\a.cer][md5:"
            "fdca8652085e2f11bfb381a5382f5d35][sucess]\n");

  const std::string longPath(400, 'p');
  const std::string line = FingerprintDebugLine(longPath.c_str(), hex);
  EXPECT_EQ(line.size(), 299u);
  EXPECT_EQ(line, "[rlk][demo][GetFileInfo][file :" + longPath.substr(0, 299 - 31));
}

// On Windows the answer is the machine's; under Wine's 32-bit prefix, whatever Wine says.
// Where Windows is absent it is false.
TEST(Is64BitWindows, AnswerIsStableAndGuardFollowsIt) {
  const bool first = Is64BitWindows();
  RecordProperty("Is64BitWindows", first ? "true" : "false");
  EXPECT_EQ(Is64BitWindows(), first);
  if (!platform::kWindows) {
    EXPECT_FALSE(first);
  }

  CWow64FsGuard guard;
  EXPECT_EQ(guard.IsDisabled(), first) << "redirection is switched off exactly on 64-bit";
}

}  // namespace
}  // namespace tavelin::crypto
