// The command-line host, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/dibunit.h"

namespace {

struct HostRun {
  int Status;
  std::string Out;  // standard output and standard error, in that order per line written
};

// Redirect follows the capture of standard error, so it may send standard output elsewhere.
HostRun Host(const std::string& Arguments, const std::string& Redirect = "") {
  const std::string Command =
      std::string(HALVE13B_BINARY_DIR) + "/e13b-read " + Arguments + " 2>&1" + Redirect;
  FILE* P = popen(Command.c_str(), "r");
  HostRun R{-1, ""};
  if (P == nullptr) return R;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0) R.Out.append(Buffer, N);
  const int W = pclose(P);
  R.Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
  return R;
}

// Runs e13b-read on arguments that no shell sees, standard output and standard error apart.
struct SplitRun {
  int Status;
  std::string Out, Err;
};

std::string ReadToEnd(int Fd) {
  std::string Text;
  char Buffer[4096];
  ssize_t N;
  while ((N = read(Fd, Buffer, sizeof Buffer)) > 0) Text.append(Buffer, size_t(N));
  close(Fd);
  return Text;
}

SplitRun Exec(const std::vector<std::string>& Arguments) {
  const std::string Binary = std::string(HALVE13B_BINARY_DIR) + "/e13b-read";
  int Out[2], Err[2];
  SplitRun R{-1, "", ""};
  if (pipe(Out) != 0 || pipe(Err) != 0) return R;
  const pid_t Child = fork();
  if (Child == 0) {
    dup2(Out[1], 1);
    dup2(Err[1], 2);
    close(Out[0]), close(Out[1]), close(Err[0]), close(Err[1]);
    std::vector<char*> Argv{const_cast<char*>("e13b-read")};
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Binary.c_str(), Argv.data());
    _exit(127);
  }
  close(Out[1]);
  close(Err[1]);
  R.Out = ReadToEnd(Out[0]);  // the little said on standard error waits in its pipe meanwhile
  R.Err = ReadToEnd(Err[0]);
  int W = 0;
  waitpid(Child, &W, 0);
  R.Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
  return R;
}

class Files : public testing::Test {
protected:
  void SetUp() override {
    char Dir[] = "/tmp/e13breadXXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    Folder = Dir;
    // A blank page: nothing on it for either engine to read.
    TDIB Blank;
    Blank.New(300, 120, pf24bit, 200, 200);
    Blank.BlankAll();
    Blank.SaveBMPToFile(Folder + "/cheque.bmp");
    std::ofstream(Folder + "/broken.bmp", std::ios::binary) << "BM not really";
    std::ofstream(Folder + "/broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
    TDIB Image;
    Image.New(40, 20, pf8bit, 200, 200);
    Image.FillAll(255);
    Image.SavePNGToFile(Folder + "/cheque.png");
    Image.SaveJPEGToFile(Folder + "/cheque.jpg", false, 80);
    Image.SaveGIFToFile(Folder + "/cheque.gif");
  }
  void TearDown() override {
    std::remove((Folder + "/cheque.bmp").c_str());
    for (const char* Name : {"broken.bmp", "broken.png", "cheque.png", "cheque.jpg", "cheque.gif"})
      std::remove((Folder + "/" + Name).c_str());
    rmdir(Folder.c_str());
  }
  std::string Folder;
};

}  // namespace

TEST(E13bRead, HelpAndUsageErrors) {
  const HostRun Help = Host("--help");
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("Usage: e13b-read"), std::string::npos);
  struct Case {
    const char* Arguments;
    const char* Message;
  };
  for (const Case& C : {Case{"", "no image files given"},
                        Case{"--engine fast x.bmp", "--engine is template or matrix"},
                        Case{"--expected many x.bmp", "--expected needs a whole number"},
                        Case{"--symbols ABC x.bmp", "exactly four characters"},
                        Case{"--max-dpi 0 x.bmp", "--max-dpi must be greater than 0"},
                        Case{"--pattern", "--pattern needs a value"},
                        Case{"--pattern '((((' x.bmp", "--pattern: Invalid code-line pattern at 4: missing closing parenthesis"},
                        Case{"--dpi 0 x.bmp", "--dpi must be greater than 0"},
                        Case{"--max-pixels -5 x.bmp", "--max-pixels must be greater than 0"},
                        Case{"--colour x.bmp", "unknown option --colour"}}) {
    const HostRun R = Host(C.Arguments);
    EXPECT_EQ(R.Status, 2) << C.Arguments;
    EXPECT_NE(R.Out.find(C.Message), std::string::npos) << R.Out;
  }
}

TEST_F(Files, OneLinePerFileAndTheOthersStillRead) {
  const std::string Cheque = Folder + "/cheque.bmp";
  const HostRun R = Host("--engine matrix --expected 0 --symbols ABCD --max-dpi 200 --no-colour-channels "
                     "--pattern '[0-9]+' --no-spaces " + Folder + "/missing.bmp " + Folder +
                     "/broken.bmp " + Cheque);
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Out.find(Folder + "/missing.bmp: No such file or directory"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find(Folder + "/broken.bmp: not a BMP file the library can read"), std::string::npos);
  // The readable file still gets its line: code line, lowest confidence, file name.
  EXPECT_NE(R.Out.find("\t" + Cheque + "\n"), std::string::npos) << R.Out;
}

TEST_F(Files, JpegPngAndGifFilesAreRead) {
  const HostRun R = Host("--dpi 200 " + Folder + "/cheque.png " + Folder + "/cheque.jpg " + Folder +
                         "/cheque.gif " + Folder + "/broken.png");
  EXPECT_EQ(R.Status, 1);
  for (const char* Name : {"/cheque.png\n", "/cheque.jpg\n", "/cheque.gif\n"})
    EXPECT_NE(R.Out.find("\t-\t" + Folder + Name), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find(Folder + "/broken.png: "), std::string::npos) << R.Out;
}

TEST_F(Files, JsonObjectPerFile) {
  const std::string Cheque = Folder + "/cheque.bmp";
  const HostRun R = Host("--json -- " + Cheque);
  EXPECT_EQ(R.Status, 4);
  EXPECT_EQ(R.Out, "{\"file\":\"" + Cheque + "\",\"codeline\":\"\",\"min_confidence\":null,\"characters\":[]}\n" +
                       "e13b-read: " + Cheque + ": no code line found\n");
}

// A read that finds no code line is not a certain one: no lowest confidence, a word on standard
// error, and an exit status of its own unless some file failed outright.
TEST_F(Files, AnImageWithoutACodeLineIsToldApart) {
  const std::string Blank = Folder + "/cheque.bmp";
  const std::string Sample = std::string(HALVE13B_SOURCE_DIR) + "/samples/cheque-0001.bmp";
  const HostRun Read = Host(Sample);
  EXPECT_EQ(Read.Status, 0) << Read.Out;
  EXPECT_EQ(Read.Out.find("no code line found"), std::string::npos) << Read.Out;
  const HostRun Empty = Host(Blank);
  EXPECT_EQ(Empty.Status, 4);
  EXPECT_EQ(Empty.Out, "\t-\t" + Blank + "\ne13b-read: " + Blank + ": no code line found\n");
  struct Case {
    std::string Files;
    int Status;
  };
  for (const Case& C : {Case{Sample + " " + Blank, 4}, Case{Blank + " " + Sample, 4},
                        Case{Blank + " " + Folder + "/missing.bmp " + Sample, 1},
                        Case{"--json " + Sample + " " + Blank, 4}}) {
    const HostRun R = Host(C.Files);
    EXPECT_EQ(R.Status, C.Status) << C.Files << "\n" << R.Out;
    // Still one row per file read.
    EXPECT_NE(R.Out.find(Sample + (C.Files.rfind("--json", 0) == 0 ? "\"" : "\n")), std::string::npos) << R.Out;
    EXPECT_NE(R.Out.find(Blank + ": no code line found\n"), std::string::npos) << R.Out;
  }
}

// GIF has no resolution, and other files may carry 0: such a file is not read at a guessed
// resolution unless --dpi gives one.
TEST_F(Files, FilesWithoutResolutionNeedDpi) {
  TDIB Image;
  Image.New(40, 20, pf8bit, 0, 0);
  Image.FillAll(255);
  const std::string Png = Folder + "/nodpi.png", Bmp = Folder + "/nodpi.bmp";
  Image.SavePNGToFile(Png);
  Image.SaveBMPToFile(Bmp);
  const std::string Gif = Folder + "/cheque.gif", Jpeg = Folder + "/cheque.jpg";
  const HostRun Without = Host(Gif + " " + Png + " " + Bmp + " " + Jpeg);
  EXPECT_EQ(Without.Status, 1);
  for (const std::string& Name : {Gif, Png, Bmp})
    EXPECT_NE(Without.Out.find(Name + ": the file carries no resolution; give it with --dpi N"), std::string::npos)
        << Without.Out;
  EXPECT_NE(Without.Out.find("\t-\t" + Jpeg + "\n"), std::string::npos) << Without.Out;
  const HostRun With = Host("--dpi 200 " + Gif + " " + Png + " " + Bmp);
  EXPECT_EQ(With.Status, 4) << With.Out;
  EXPECT_EQ(With.Out.find("carries no resolution"), std::string::npos) << With.Out;
  std::remove(Png.c_str());
  std::remove(Bmp.c_str());
}

TEST_F(Files, OnlyRegularFilesAreOpened) {
  const std::string Fifo = Folder + "/pipe.bmp";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // Nobody writes to the pipe: opening it would block for ever.
  const HostRun R = Host(Fifo + " " + Folder + " " + Folder + "/cheque.bmp");
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Out.find(Fifo + ": is not a regular file"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find(Folder + ": is a directory, not an image file"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("\t" + Folder + "/cheque.bmp\n"), std::string::npos) << R.Out;
  std::remove(Fifo.c_str());
}

TEST_F(Files, PixelLimitRefusesLargeImagesBeforeDecoding) {
  const HostRun R = Host("--dpi 200 --max-pixels 799 " + Folder + "/cheque.png " + Folder + "/cheque.gif");
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Out.find("cheque.png: The image is 40 x 20 pixels, more than the limit of 799 pixels !"),
            std::string::npos)
      << R.Out;
  const HostRun Exact = Host("--dpi 200 --max-pixels 800 " + Folder + "/cheque.png");
  EXPECT_EQ(Exact.Status, 4) << Exact.Out;
  EXPECT_EQ(Exact.Out.find("more than the limit"), std::string::npos) << Exact.Out;
}

// The read's memory stays within a few times its working image: a made 1-bit page of 6 MB at
// the working resolution (48 MB once grey) is read under a limit that the full-resolution side
// tables of four-byte cells went far past. Under AddressSanitizer, which reserves its shadow
// memory up front, the limit is its own resident-size watch instead of the address space.
TEST_F(Files, LargePageReadsWithinBoundedMemory) {
  TDIB Page;
  Page.New(8000, 6000, pf1bit, 150, 150);
  Page.FillAll(Page.GetWhiteValue() != 0 ? 0xFF : 0x00);
  const uint8_t Ink = Page.GetBlackValue() != 0 ? 0xFF : 0x00;
  for (int32_t y = 0; y < 6000; ++y)
    if ((y / 40) % 3 == 0)
      for (int32_t x = 200; x + 200 < 8000; x += 300)
        if ((x / 300 + y / 120) % 5 != 0) std::memset(Page.ScanLine(y) + x / 8, Ink, 25);
  const std::string File = Folder + "/page.bmp";
  Page.SaveBMPToFile(File);
  const std::string Host = std::string(HALVE13B_BINARY_DIR) + "/e13b-read";
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
#if defined(__SANITIZE_ADDRESS__)
    setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0:allocator_may_return_null=1:hard_rss_limit_mb=340", 1);
#else
    const rlimit Limit{rlim_t(320) << 20, rlim_t(320) << 20};
    setrlimit(RLIMIT_AS, &Limit);
#endif
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execl(Host.c_str(), "e13b-read", File.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
  std::remove(File.c_str());
}

// Output that never arrives is a failure, told on standard error.
TEST_F(Files, LostOutputFailsTheRun) {
  const std::string Sample = std::string(HALVE13B_SOURCE_DIR) + "/samples/cheque-0001.bmp";
  for (const std::string& Arguments : {Sample, "--json " + Sample, std::string("--help")}) {
    const HostRun R = Host(Arguments, " >/dev/full");
    EXPECT_EQ(R.Status, 1) << Arguments;
    EXPECT_EQ(R.Out, "e13b-read: write error: No space left on device\n") << Arguments;
  }
  const HostRun Closed = Host(Sample, " >&-");
  EXPECT_EQ(Closed.Status, 1);
  EXPECT_EQ(Closed.Out, "e13b-read: write error: Bad file descriptor\n");
}

// Whatever bytes a name holds, the row keeps its three fields and the JSON stays valid: control
// characters and bytes that are not UTF-8 are written as \xHH, the same in both outputs.
TEST_F(Files, NamesThatWouldBreakARowAreEscaped) {
  struct Case {
    std::string Leaf, Shown;
  };
  const std::vector<Case> Cases = {{"tab\there.bmp", "tab\\x09here.bmp"},
                                   {"two\nlines.bmp", "two\\x0alines.bmp"},
                                   {"cr\r.bmp", "cr\\x0d.bmp"},
                                   {"latin\xe9.bmp", "latin\\xe9.bmp"},
                                   {"cut\xc3.bmp", "cut\\xc3.bmp"},
                                   {"caf\xc3\xa9 \\ \"q\".bmp", "caf\xc3\xa9 \\ \"q\".bmp"}};
  std::vector<std::string> Names;
  for (const Case& C : Cases) {
    Names.push_back(Folder + "/" + C.Leaf);
    std::filesystem::copy_file(Folder + "/cheque.bmp", Names.back());
  }
  const SplitRun Rows = Exec(Names);
  EXPECT_EQ(Rows.Status, 4);
  std::string Expected;
  for (const Case& C : Cases) Expected += "\t-\t" + Folder + "/" + C.Shown + "\n";
  EXPECT_EQ(Rows.Out, Expected);

  std::vector<std::string> JsonArguments{"--json"};
  JsonArguments.insert(JsonArguments.end(), Names.begin(), Names.end());
  const SplitRun Json = Exec(JsonArguments);
  EXPECT_EQ(Json.Status, 4);
  Expected.clear();
  for (const Case& C : Cases) {
    std::string Shown;  // the same text as a JSON string
    for (const char Ch : C.Shown) Shown += (Ch == '\\' || Ch == '"') ? std::string{'\\', Ch} : std::string{Ch};
    Expected += "{\"file\":\"" + Folder + "/" + Shown +
                "\",\"codeline\":\"\",\"min_confidence\":null,\"characters\":[]}\n";
  }
  EXPECT_EQ(Json.Out, Expected);
  for (const std::string& Name : Names) std::remove(Name.c_str());
}

// A BMP file that another process holds under an exclusive lock is told as such.
TEST_F(Files, AFileLockedByAnotherProcessIsToldSo) {
  const std::string Cheque = Folder + "/cheque.bmp";
  int Ready[2], Release[2];
  ASSERT_EQ(pipe(Ready), 0);
  ASSERT_EQ(pipe(Release), 0);
  const pid_t Holder = fork();
  ASSERT_GE(Holder, 0);
  if (Holder == 0) {
    close(Ready[0]);
    close(Release[1]);
    const int Fd = open(Cheque.c_str(), O_RDONLY);
    const char Done = (Fd >= 0 && flock(Fd, LOCK_EX) == 0) ? 1 : 0;
    if (write(Ready[1], &Done, 1) != 1) _exit(1);
    char Byte;
    while (read(Release[0], &Byte, 1) > 0) {
    }
    _exit(0);
  }
  close(Ready[1]);
  close(Release[0]);
  char Locked = 0;
  ASSERT_EQ(read(Ready[0], &Locked, 1), 1);
  ASSERT_EQ(Locked, 1);
  const HostRun R = Host(Cheque);
  close(Release[1]);
  close(Ready[0]);
  int Status = 0;
  waitpid(Holder, &Status, 0);
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Out.find(Cheque + ": the file is locked by another process"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("NAME: tools_tests"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Out.find("not a BMP file"), std::string::npos) << R.Out;
  EXPECT_EQ(std::count(R.Out.begin(), R.Out.end(), '\n'), 1) << R.Out;
  const HostRun After = Host(Cheque);
  EXPECT_EQ(After.Status, 4) << After.Out;
}
