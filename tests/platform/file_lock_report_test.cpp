/*
 * Checks the file opener that refuses opens which clash with a holder, reporting the holders in
 * that case, plus tick and process-type helpers. Each test holds files through streams opened in
 * this same process. When an open clashes, it must throw EHalvenmoricException with a report of
 * NAME, TYPE and PATH blocks, where PATH matches this executable and the file's contents are left
 * intact. Releasing the holder lets the next open succeed.
 */
#include "platform/file_lock_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "rtl/exceptions.h"

using namespace platform;

namespace {

// The process id in the name keeps concurrent test runs from sharing a file.
std::string TempName(const std::string& Leaf) {
  return (std::filesystem::temp_directory_path() / (Leaf + "_" + std::to_string(::getpid()))).string();
}

std::string ReadAll(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

// readlink adds no terminator, so the returned length bounds the string; a failure yields an empty
// path.
std::string SelfExe() {
  char Path[PATH_MAX];
  const ssize_t N = ::readlink("/proc/self/exe", Path, sizeof(Path));
  return N > 0 ? std::string(Path, size_t(N)) : std::string();
}

}  // namespace

TEST(OpenFileStreamRetry, MissingFileGivesTheStreamsOwnError) {
  // A missing file raises the stream's own EFOpenError, not a holder report.
  EXPECT_THROW(OpenFileStreamRetry(TempName("no_such_file"), rtl::fmOpenRead | rtl::fmShareDenyWrite, 0),
               rtl::EFOpenError);
}

TEST(OpenFileStreamRetry, OnlyRegularFilesAreOpenedForReading) {
  // A directory and a device are both refused with "Not a regular file".
  for (const std::string& Name : {std::filesystem::temp_directory_path().string(), std::string("/dev/null")}) {
    try {
      OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
      ADD_FAILURE() << Name;
    } catch (const rtl::EFOpenError& E) {
      EXPECT_EQ(E.Message(), "Cannot open file \"" + Name + "\". Not a regular file");
    }
  }
}

TEST(OpenFileStreamRetry, ReadersShareAFile) {
  const std::string Name = TempName("shared_read");
  { std::ofstream(Name) << "data"; }
  // Two readers that deny only writing coexist.
  auto A = OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
  auto B = OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
  char C[4];
  EXPECT_EQ(B->Read(C, 4), 4);
  A.reset();
  B.reset();
  std::remove(Name.c_str());
}

TEST(OpenFileStreamRetry, AHeldFileIsReportedWithItsHolderAndNotTruncated) {
  const std::string Name = TempName("held");
  // The writer holds the file for the whole loop. Both a read open and a create open are refused,
  // and "keep" surviving shows the refused create did not truncate the file.
  auto Writer = OpenFileStreamRetry(Name, rtl::fmCreate, 0);
  Writer->WriteBuffer("keep", 4);
  for (const uint16_t Mode : {uint16_t(rtl::fmOpenRead | rtl::fmShareDenyWrite), rtl::fmCreate}) {
    try {
      OpenFileStreamRetry(Name, Mode, 0);
      FAIL() << "opened a held file";
    } catch (const EHalvenmoricException& E) {
      const std::string M = E.Message();
      EXPECT_NE(M.find("\r\nIl file " + Name + " è bloccato da altro processo!\r\n\r\nNAME: "), std::string::npos) << M;
      EXPECT_NE(M.find("\r\nTYPE: "), std::string::npos);
      EXPECT_NE(M.find("\r\nPATH: " + SelfExe()), std::string::npos) << M;
    }
  }
  EXPECT_EQ(ReadAll(Name), "keep");
  // A retry time does not help while the holder stays.
  EXPECT_THROW(OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyWrite, 30), EHalvenmoricException);
  Writer.reset();
  auto Reader = OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
  EXPECT_EQ(Reader->Size(), 4);
  Reader.reset();
  std::remove(Name.c_str());
}

TEST(ListLockingProcesses, NamesEveryHolderOnce) {
  const std::string Name = TempName("listed");
  std::string Report = "old";
  // A missing file returns false and clears any earlier report text.
  EXPECT_FALSE(ListLockingProcesses(Name, Report));  // missing
  EXPECT_EQ(Report, "");
  { std::ofstream(Name) << "x"; }
  // An existing file that no one holds also returns false.
  EXPECT_FALSE(ListLockingProcesses(Name, Report));
  auto A = OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyNone, 0);
  auto B = OpenFileStreamRetry(Name, rtl::fmOpenRead | rtl::fmShareDenyNone, 0);
  // Two handles from one process must produce a single block, with no blank line separating a
  // second one.
  ASSERT_TRUE(ListLockingProcesses(Name, Report));
  EXPECT_EQ(Report.rfind("NAME: ", 0), 0u);
  EXPECT_EQ(Report.find("\r\n\r\n"), std::string::npos) << "one process, one block";
  A.reset();
  B.reset();
  std::remove(Name.c_str());
}

TEST(TicksSince, CountsAcrossTheWrap) {
  // Adding 4294966296 = 2³² − 1000 wraps to subtracting 1000, so TicksSince must count across the
  // 32-bit wrap.
  const uint32_t Start = GetTickCount() + 4294966296u;  // 1000 ms ago, across the wrap
  const uint32_t T = TicksSince(Start);
  EXPECT_GE(T, 1000u);
  EXPECT_LT(T, 60000u);
}

TEST(AppTypeText, KnownAndUnknownTypes) {
  // Codes 5 and 1000 have names; 0 and 7 fall back to the unclassified text.
  EXPECT_EQ(AppTypeText(5), "Console application");
  EXPECT_EQ(AppTypeText(1000), "Critical system process");
  EXPECT_EQ(AppTypeText(0), "Cannot be classified");
  EXPECT_EQ(AppTypeText(7), "Cannot be classified");
}
