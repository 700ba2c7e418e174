// The Windows program names itself: what its properties show is read back through the same
// calls that Explorer makes, from the very executable that the other tests run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads the version block of the built executable afresh for each test and compares its strings
// and its fixed binary header with the project's version macros. SetUp fills info_, and both tests
// query that buffer, so a failed load is fatal and the test body does not run.
class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(STEPHENSEN_PROGRAM, &ignored);
    ASSERT_NE(size, 0u) << "no version resource in " << STEPHENSEN_PROGRAM;
    info_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(STEPHENSEN_PROGRAM, 0, size, info_.data()));
  }

  std::string text(const char* name) {
    // The path selects a single language and code page table; a string stored only under another
    // one counts as missing.
    const std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info_.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
      return "";
    }
    // The pointer leads into info_, so the text is copied out up to its terminator.
    return value;
  }

  std::vector<char> info_;
};

TEST_F(VersionResource, NamesDescribesVersionsAndLicensesTheProgram) {
  EXPECT_EQ(text("ProductName"), "stephensen");
  EXPECT_EQ(text("OriginalFilename"), "stephensen.exe");
  const std::string description = text("FileDescription");
  EXPECT_NE(description.find("Steffensen"), std::string::npos) << description;
  EXPECT_EQ(description.find('\n'), std::string::npos) << "not one line: " << description;
  EXPECT_EQ(text("FileVersion"), STEPHENSEN_VERSION);
  EXPECT_EQ(text("ProductVersion"), STEPHENSEN_VERSION);
  EXPECT_NE(text("LegalCopyright").find("MIT License"), std::string::npos);
}

TEST_F(VersionResource, FixedVersionIsTheProjectVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Guards the field reads below against a block shorter than the structure.
  ASSERT_GE(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major fills the high 16 bits and minor the low: 2.5 gives 0x00020005.
  EXPECT_EQ(fixed->dwFileVersionMS, (STEPHENSEN_VERSION_MAJOR << 16) | STEPHENSEN_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
