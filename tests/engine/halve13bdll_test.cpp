// The exported functions, called as a host calls them.
#include "engine/halve13bdll.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "image/dibunit.h"
#include "platform/gdi.h"
#include "platform/global_memory.h"
#include "platform/resources.h"

namespace {

// A packed bitmap in a new block: header of HeaderSize bytes, a grey palette for 8 bits, rows
// filled with a pattern.
E13B_IMAGE MakeBlock(int32_t Width, int32_t Height, uint16_t Bits, uint32_t HeaderSize = 40,
                     uint32_t Compression = 0) {
  // The palette has 2, 16 or 256 entries for 1, 4 or 8 bits and none above 8 bits, so 12 bits also
  // gets none.
  const uint32_t Colors = Bits <= 8 ? 1u << Bits : 0;
  // Rows are padded to whole 32-bit words: 13 pixels at 24 bits take 39 bytes, rounded up to 40.
  const uint32_t RowBytes = ((uint32_t(Width) * Bits + 31) / 32) * 4;
  // The block holds header, palette and rows, with no file header in front, as E13B_Read expects.
  const size_t Size = HeaderSize + 4 * Colors + size_t(RowBytes) * uint32_t(Height);
  const E13B_IMAGE Block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Size);
  auto* P = static_cast<uint8_t*>(GlobalLock(Block));
  BITMAPINFOHEADER H{};
  // biSize records HeaderSize even when it differs from the struct's 40 bytes; the space past 40
  // bytes in a longer header stays zero from GMEM_ZEROINIT.
  H.biSize = HeaderSize;
  H.biWidth = Width;
  H.biHeight = Height;
  H.biPlanes = 1;
  H.biBitCount = Bits;
  H.biCompression = Compression;
  H.biXPelsPerMeter = H.biYPelsPerMeter = 7874;  // 200 dpi
  std::memcpy(P, &H, sizeof H);
  for (uint32_t i = 0; i < Colors; ++i) {
    // A grey ramp from 0 to 255: at 8 bits entry i is i, and at 1 bit the two entries are 0 and
    // 255.
    const uint8_t G = uint8_t(i * 255 / (Colors - 1));
    const uint8_t Entry[4] = {G, G, G, 0};
    std::memcpy(P + HeaderSize + 4 * i, Entry, 4);
  }
  // Each pixel byte is its block offset times 7, wrapped to 8 bits, so any rewrite of the rows
  // shows in a byte comparison.
  for (size_t i = HeaderSize + 4 * Colors; i < Size; ++i) P[i] = uint8_t(i * 7);
  GlobalUnlock(Block);
  return Block;
}

// Copies all GlobalSize bytes under a lock that is released again, so the block's lock count ends
// where it started.
std::vector<uint8_t> BlockBytes(E13B_IMAGE Block) {
  const size_t Size = GlobalSize(Block);
  const auto* P = static_cast<const uint8_t*>(GlobalLock(Block));
  std::vector<uint8_t> Bytes(P, P + Size);
  GlobalUnlock(Block);
  return Bytes;
}

// Each test gets a fresh session from E13B_Init, which E13B_Done closes afterwards. Info reaches
// the session's state through FindSession, so tests can fill result lists directly.
class Session : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(E13B_Init(nullptr, nullptr, &S), E13B_OK); }
  void TearDown() override { E13B_Done(S); }
  TSessionInfo& Info() { return *FindSession(S); }
  std::string Chars() {
    int32_t Length = -1;
    EXPECT_EQ(E13B_ResultLineLength(S, 0, &Length), E13B_OK);
    std::string Text(size_t(Length) + 1, 'x');
    EXPECT_EQ(E13B_ResultLineChars(S, 0, Text.data()), E13B_OK);
    EXPECT_EQ(Text.back(), '\0');
    Text.pop_back();
    return Text;
  }
  E13B_SESSION S = nullptr;
};

}  // namespace

TEST_F(Session, FreshSessionHasOneEmptyLine) {
  int32_t Count = 0, Length = -1;
  EXPECT_EQ(E13B_ResultLinesCount(S, &Count), E13B_OK);
  // A new session reports one result line before any read, and that line has length 0.
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(E13B_ResultLineLength(S, 0, &Length), E13B_OK);
  EXPECT_EQ(Length, 0);
  EXPECT_EQ(Chars(), "");
  // Engine 0, the template recognizer, is active. Init sets its codeline pattern and loads 14
  // prototypes of 7 columns into the matrix recognizer.
  EXPECT_EQ(Info().FEngineIndex, 0);
  EXPECT_EQ(Info().Template().RegExp(), "<[0-9]{7}<[0-9]{3}=[0-9]{4}:(([0-9]{16})|([0-9]{12}))<");
  EXPECT_EQ(Info().Matrix().Prototypes().Count(), 14);
  EXPECT_EQ(Info().Matrix().Prototypes().Columns(), 7);
}

TEST(Sessions, InitExAndDone) {
  E13B_SESSION A = nullptr, B = nullptr;
  // Whatever the two strings and the extra argument hold, they are accepted; only a null
  // out-pointer is refused, with E13B_ERROR_INIT.
  EXPECT_EQ(E13B_InitEx("x", "y", &A, 7), E13B_OK);
  EXPECT_EQ(E13B_InitEx(nullptr, nullptr, &B, 0), E13B_OK);
  EXPECT_NE(A, B);
  EXPECT_EQ(E13B_InitEx(nullptr, nullptr, nullptr, 0), E13B_ERROR_INIT);
  EXPECT_EQ(E13B_Init(nullptr, nullptr, nullptr), E13B_ERROR_INIT);
  EXPECT_EQ(E13B_Done(A), E13B_OK);
  // Closing a session twice returns E13B_ERROR_FAILED the second time, and the other session stays
  // registered.
  EXPECT_EQ(E13B_Done(A), E13B_ERROR_FAILED);  // twice: harmless
  EXPECT_NE(FindSession(B), nullptr);
  EXPECT_EQ(E13B_Done(B), E13B_OK);
}

TEST(Sessions, NullUnknownAndClosedSessionsAreRefused) {
  E13B_SESSION Closed = nullptr;
  ASSERT_EQ(E13B_Init(nullptr, nullptr, &Closed), E13B_OK);
  ASSERT_EQ(E13B_Done(Closed), E13B_OK);
  int32_t Dummy = 0;
  char Buffer[4] = "ab";
  float Confidence[1];
  E13B_RECT Rect[1];
  const E13B_IMAGE Image = MakeBlock(8, 8, 8);
  // A null value, an address never handed out and a closed session must all be refused. Calls with
  // an output buffer leave it untouched, as the Buffer check below shows.
  for (E13B_SESSION Bad : {E13B_SESSION(nullptr), reinterpret_cast<E13B_SESSION>(uintptr_t(0x1234)), Closed}) {
    EXPECT_EQ(E13B_Done(Bad), E13B_ERROR_FAILED);
    // Read reports E13B_ERROR_READ, where the other calls report E13B_ERROR_FAILED.
    EXPECT_EQ(E13B_Read(Bad, Image, 0), E13B_ERROR_READ);
    EXPECT_EQ(E13B_ResultLinesCount(Bad, &Dummy), E13B_ERROR_FAILED);
    EXPECT_EQ(E13B_ResultLineLength(Bad, 0, &Dummy), E13B_ERROR_FAILED);
    EXPECT_EQ(E13B_ResultLineChars(Bad, 0, Buffer), E13B_ERROR_FAILED);
    EXPECT_EQ(E13B_ResultLineConfidences(Bad, 0, Confidence), E13B_ERROR_FAILED);
    EXPECT_EQ(E13B_ResultLineRects(Bad, 0, Rect), E13B_ERROR_FAILED);
    EXPECT_EQ(E13B_SetParameter(Bad, E13B_PARAM_ENGINE, 1), E13B_ERROR_FAILED);
    EXPECT_EQ(E13B_SetParameter(Bad, 0, 1), E13B_ERROR_FAILED);
  }
  EXPECT_STREQ(Buffer, "ab");
  // The image is freed without a session, with nullptr as the first argument.
  E13B_FreeImage(nullptr, Image);
}

// Four threads each run 20 rounds of Init, engine choice, Read, length query and Done on a session
// and image of their own, alternating engines 0 and 1. Any failing step counts against its thread.
TEST(Sessions, ThreadsEachWithTheirOwnSession) {
  std::vector<std::thread> Threads;
  std::vector<int> Failures(4, 0);
  for (size_t t = 0; t < Failures.size(); ++t)
    Threads.emplace_back([&Failures, t] {
      for (int i = 0; i < 20; ++i) {
        E13B_SESSION S = nullptr;
        const E13B_IMAGE Image = MakeBlock(32, 16, 8);
        int32_t Length = -1;
        if (E13B_Init(nullptr, nullptr, &S) != E13B_OK ||
            E13B_SetParameter(S, E13B_PARAM_ENGINE, i & 1) != E13B_OK ||
            E13B_Read(S, Image, 0) != E13B_OK ||
            E13B_ResultLineLength(S, 0, &Length) != E13B_OK || E13B_Done(S) != E13B_OK)
          ++Failures[t];
        E13B_FreeImage(nullptr, Image);
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Failures, std::vector<int>(4, 0));
}

TEST_F(Session, OtherLinesAndNullPointers) {
  int32_t Length = 99;
  EXPECT_EQ(E13B_ResultLineLength(S, 1, &Length), E13B_ERROR_LINE);
  EXPECT_EQ(Length, 0);
  char Buffer[4] = "ab";
  EXPECT_EQ(E13B_ResultLineChars(S, 1, Buffer), E13B_ERROR_LINE);
  // For a line other than 0, Chars leaves the buffer as it was.
  EXPECT_STREQ(Buffer, "ab");
  float Confidence[1];
  E13B_RECT Rect[1];
  EXPECT_EQ(E13B_ResultLineConfidences(S, -1, Confidence), E13B_ERROR_LINE);
  EXPECT_EQ(E13B_ResultLineRects(S, 1, Rect), E13B_ERROR_LINE);

  EXPECT_EQ(E13B_ResultLinesCount(S, nullptr), E13B_ERROR_FAILED);
  EXPECT_EQ(E13B_ResultLineLength(S, 0, nullptr), E13B_ERROR_FAILED);
  EXPECT_EQ(E13B_ResultLineChars(S, 0, nullptr), E13B_ERROR_FAILED);
  EXPECT_EQ(E13B_ResultLineConfidences(S, 0, nullptr), E13B_ERROR_FAILED);
  EXPECT_EQ(E13B_ResultLineRects(S, 0, nullptr), E13B_ERROR_FAILED);

  // Another line is refused as such before the buffer is looked at.
  EXPECT_EQ(E13B_ResultLineChars(S, 1, nullptr), E13B_ERROR_LINE);
  EXPECT_EQ(E13B_ResultLineConfidences(S, 2, nullptr), E13B_ERROR_LINE);
  EXPECT_EQ(E13B_ResultLineRects(S, -1, nullptr), E13B_ERROR_LINE);
}

TEST_F(Session, ResultsReachTheHostOneByteACharacter) {
  // Results go straight into the template recognizer's list, the active one in a fresh session, so
  // no read is needed.
  TRecognizerResult& R = Info().Template().Result();
  R.Add("1", TRect{10, 20, 30, 40}, 97.25);
  R.Add("12", TRect{40, 20, 60, 40}, 50);  // not one character: one "?" keeps the length
  // An empty code likewise becomes one '?'.
  R.Add("", TRect{70, 20, 90, 40}, 0);
  R.Add("\xE9", TRect{100, 20, 120, 40}, 100);
  char Buffer[6];
  std::memset(Buffer, '#', sizeof Buffer);
  ASSERT_EQ(E13B_ResultLineChars(S, 0, Buffer), E13B_OK);
  // Four characters, a NUL after the fourth and a sixth byte still '#': the call writes exactly
  // Count + 1 bytes.
  EXPECT_EQ(std::string(Buffer, 6), std::string("1??\xE9\0#", 6));
  float Confidence[4];
  E13B_RECT Rect[4];
  ASSERT_EQ(E13B_ResultLineConfidences(S, 0, Confidence), E13B_OK);
  ASSERT_EQ(E13B_ResultLineRects(S, 0, Rect), E13B_OK);
  // Confidences reach the host as float; 97.25 and 100 are exact in float, so equality holds.
  EXPECT_EQ(Confidence[0], 97.25f);
  EXPECT_EQ(Confidence[3], 100.0f);
  EXPECT_EQ(Rect[1].Left, 40);
  EXPECT_EQ(Rect[1].Top, 20);
  EXPECT_EQ(Rect[1].Right, 60);
  EXPECT_EQ(Rect[1].Bottom, 40);
}

TEST_F(Session, GettersShowTheActiveRecognizersLastResult) {
  Info().Template().Result().Add("0", TRect{}, 90);
  Info().Matrix().Result().Add("1", TRect{}, 80);
  Info().Matrix().Result().Add("2", TRect{}, 70);
  EXPECT_EQ(Chars(), "0");
  // Engine value 5 switches the getters to the matrix recognizer's list and 0 switches them back;
  // neither list needs a read to show.
  ASSERT_EQ(E13B_SetParameter(S, E13B_PARAM_ENGINE, 5), E13B_OK);
  EXPECT_EQ(Chars(), "12");
  ASSERT_EQ(E13B_SetParameter(S, E13B_PARAM_ENGINE, 0), E13B_OK);
  EXPECT_EQ(Chars(), "0");
}

TEST_F(Session, ReadClearsTheActiveListOnly) {
  Info().Template().Result().Add("0", TRect{}, 90);
  Info().Matrix().Result().Add("1", TRect{}, 80);
  const E13B_IMAGE Image = MakeBlock(16, 8, 8);
  // The blank 16x8 image is read by engine 0. Only the template list is emptied, and the matrix
  // list keeps its "1".
  EXPECT_EQ(E13B_Read(S, Image, 0), E13B_OK);
  EXPECT_EQ(Info().Template().Result().Count(), 0);
  EXPECT_EQ(Info().Matrix().Result().Count(), 1);
  E13B_FreeImage(S, Image);
}

TEST_F(Session, ReadKeepsTheHostsBlockAndItsLocks) {
  // At every bit depth the host's own lock is still the only one after Read, and the bytes are
  // unchanged. Read therefore pairs its locks and unlocks and writes nothing into a block with a
  // 40-byte header.
  for (uint16_t Bits : {1, 4, 8, 16, 24, 32}) {
    const E13B_IMAGE Image = MakeBlock(13, 5, Bits);
    const auto Before = BlockBytes(Image);
    ASSERT_NE(GlobalLock(Image), nullptr);  // the host holds a lock of its own
    EXPECT_EQ(E13B_Read(S, Image, 0), E13B_OK) << Bits;
    EXPECT_EQ(platform::GlobalLockCount(platform::HGLOBAL(Image)), 1);
    GlobalUnlock(Image);
    EXPECT_EQ(BlockBytes(Image), Before);
    E13B_FreeImage(S, Image);
    // E13B_FreeImage releases the block, so the value is no longer a handle.
    EXPECT_FALSE(platform::GlobalIsHandle(platform::HGLOBAL(Image)));
  }
}

TEST_F(Session, RefusedHeadersGiveMinus4AndLeaveTheBlockToTheHost) {
  Info().Template().Result().Add("7", TRect{}, 90);
  struct Case {
    uint32_t HeaderSize, Compression;
    uint16_t Bits;
  };
  // The refused cases are a 36-byte header, compression 1 at 8 bits, compression 3 at 24 bits, and
  // 12 bits per pixel. Each leaves the block's bytes, its zero lock count and the earlier "7"
  // result in place.
  for (Case C : {Case{36, 0, 8}, Case{40, 1, 8}, Case{40, 3, 24}, Case{40, 0, 12}}) {
    const E13B_IMAGE Image = MakeBlock(8, 4, C.Bits, C.HeaderSize, C.Compression);
    const auto Before = BlockBytes(Image);
    EXPECT_EQ(E13B_Read(S, Image, 0), E13B_ERROR_READ);
    EXPECT_EQ(BlockBytes(Image), Before);
    EXPECT_EQ(platform::GlobalLockCount(platform::HGLOBAL(Image)), 0);
    E13B_FreeImage(S, Image);  // released although its header is refused
    EXPECT_FALSE(platform::GlobalIsHandle(platform::HGLOBAL(Image)));
  }
  // Rows whose size overflows 64 bits must not pass for rows that fit the block.
  const E13B_IMAGE Overflow = MakeBlock(1, 1, 32);
  auto* H = static_cast<BITMAPINFOHEADER*>(GlobalLock(Overflow));
  // A row of 0x7FFFFFFF 32-bit pixels takes 2^33 - 4 bytes, and 0x40000001 rows make 2^63 + 2^32 -
  // 4 bytes. That is past the largest signed 64-bit value, against a 44-byte block.
  H->biWidth = 0x7FFFFFFF;
  H->biHeight = 0x40000001;
  GlobalUnlock(Overflow);
  const auto Before = BlockBytes(Overflow);
  EXPECT_EQ(E13B_Read(S, Overflow, 0), E13B_ERROR_READ);
  EXPECT_EQ(BlockBytes(Overflow), Before);
  E13B_FreeImage(S, Overflow);
  EXPECT_EQ(Chars(), "7");  // a refused image leaves the previous result
}

TEST_F(Session, LongHeaderIsRewrittenInPlaceTo40Bytes) {
  // With a 124-byte header, Read moves the pixels down to follow a 40-byte header and shrinks the
  // block by 84 bytes. It keeps header bytes 4 to 39 and sets only biSize to 40.
  const E13B_IMAGE Image = MakeBlock(5, 3, 24, 124);
  const auto Before = BlockBytes(Image);
  EXPECT_EQ(E13B_Read(S, Image, 0), E13B_OK);
  const auto After = BlockBytes(Image);
  ASSERT_EQ(After.size(), Before.size() - 84);
  uint32_t HeaderSize;
  std::memcpy(&HeaderSize, After.data(), 4);
  EXPECT_EQ(HeaderSize, 40u);
  EXPECT_TRUE(std::equal(After.begin() + 4, After.begin() + 40, Before.begin() + 4));
  EXPECT_TRUE(std::equal(After.begin() + 40, After.end(), Before.begin() + 124));
  E13B_FreeImage(S, Image);
}

TEST_F(Session, ValuesThatAreNotLiveImagesAreHarmless) {
  Info().Template().Result().Add("5", TRect{}, 90);
  const E13B_IMAGE Freed = MakeBlock(4, 4, 8);
  E13B_FreeImage(S, Freed);
  // The zero handle, the error value E13B_LoadImage returns, a freed block and an arbitrary number
  // are each refused by Read with E13B_ERROR_READ, and FreeImage ignores each one.
  for (E13B_IMAGE Bad : {E13B_IMAGE(0), E13B_IMAGE(E13B_ERROR_LOAD), Freed, E13B_IMAGE(0x12345)}) {
    EXPECT_EQ(E13B_Read(S, Bad, 0), E13B_ERROR_READ);
    E13B_FreeImage(S, Bad);
  }
  EXPECT_EQ(Chars(), "5");
}

TEST_F(Session, ParametersReachTheirRecognizers) {
  TE13BNewRecognizer& T = Info().Template();
  TMatrixRecognizer& M = Info().Matrix();
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_RECOGNIZE_SPACES, 256), E13B_OK);
  EXPECT_FALSE(M.RecognizeSpaces());  // only the low byte counts
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_RECOGNIZE_SPACES, 1), E13B_OK);
  EXPECT_TRUE(M.RecognizeSpaces());
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_EXPECTED_CHARS, 0), E13B_OK);
  EXPECT_EQ(T.ExpectedCharacters(), 0);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_SYMBOL_TRANSIT, 0x41), E13B_OK);
  EXPECT_EQ(T.OutputCode(":"), "A");
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_SYMBOL_AMOUNT, 0x10042), E13B_OK);
  // Symbols travel in the low 16 bits of the value: 0x10042 gives 'B'.
  EXPECT_EQ(T.Symbol2(), u'B');  // the low 16 bits
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_SYMBOL_ONUS, 'C'), E13B_OK);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_SYMBOL_DASH, 'D'), E13B_OK);
  EXPECT_EQ(T.Symbol3(), u'C');
  EXPECT_EQ(T.Symbol4(), u'D');
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_MAX_RESOLUTION, 300), E13B_OK);
  EXPECT_EQ(T.MaxResolution(), 300);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_COLOUR_CHANNELS, 0), E13B_OK);
  EXPECT_FALSE(T.MultiSpectralAnalysis());
  const char* Pattern = "[0-9]+";
  // The pattern arrives as the address of a NUL-terminated string in the intptr_t value; 0 sets it
  // to empty.
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_PATTERN, intptr_t(Pattern)), E13B_OK);
  EXPECT_EQ(T.RegExp(), "[0-9]+");
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_PATTERN, 0), E13B_OK);
  EXPECT_EQ(T.RegExp(), "");

  // Codes 3 to 7 follow the active recogniser; 8, 9 and 10 stay with the template recogniser.
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_ENGINE, 1), E13B_OK);
  // With engine 1, expected characters and the transit symbol go to the matrix recognizer. Max
  // resolution still reaches the template recognizer, which keeps its 0 and 'A' from above.
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_EXPECTED_CHARS, 12), E13B_OK);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_SYMBOL_TRANSIT, 'T'), E13B_OK);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_MAX_RESOLUTION, 120), E13B_OK);
  EXPECT_EQ(M.ExpectedCharacters(), 12);
  EXPECT_EQ(M.Symbol1(), u'T');
  EXPECT_EQ(T.ExpectedCharacters(), 0);
  EXPECT_EQ(T.Symbol1(), u'A');
  EXPECT_EQ(T.MaxResolution(), 120);
}

TEST_F(Session, UnknownCodesAndRefusedValuesChangeNothing) {
  TE13BNewRecognizer& T = Info().Template();
  // 0, 11, -1 and 1000 are unknown codes: each gives E13B_ERROR_PARAMETER and the engine stays at
  // 0.
  for (int32_t Code : {0, 11, -1, 1000}) EXPECT_EQ(E13B_SetParameter(S, Code, 1), E13B_ERROR_PARAMETER);
  EXPECT_EQ(Info().FEngineIndex, 0);
  // Resolution 0 or less would divide by zero in the read.
  for (intptr_t Bad : {intptr_t(0), intptr_t(-150), intptr_t(1) << 40}) {
    // 1 << 40 is refused like 0 and -150, and the resolution stays at 150.
    EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_MAX_RESOLUTION, Bad), E13B_ERROR_FAILED);
    EXPECT_EQ(T.MaxResolution(), 150);
  }
  // A count of 1 << 40 is refused too, and the default 35 stays.
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_EXPECTED_CHARS, intptr_t(1) << 40), E13B_ERROR_FAILED);
  EXPECT_EQ(T.ExpectedCharacters(), 35);
  // A pattern address that cannot be read.
  const long Page = sysconf(_SC_PAGESIZE);
  // A page with no access and the address 16 both give E13B_ERROR_FAILED instead of a fault, and
  // the default pattern stays.
  void* NoAccess = mmap(nullptr, size_t(Page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(NoAccess, MAP_FAILED);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_PATTERN, intptr_t(NoAccess)), E13B_ERROR_FAILED);
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_PATTERN, 16), E13B_ERROR_FAILED);
  EXPECT_EQ(T.RegExp(), DefaultCodelinePattern);
  munmap(NoAccess, size_t(Page));
  // A pattern that does not compile is refused when set, not at every later read.
  const char* Broken = "((((";
  EXPECT_EQ(E13B_SetParameter(S, E13B_PARAM_PATTERN, intptr_t(Broken)), E13B_ERROR_FAILED);
  EXPECT_EQ(T.RegExp(), DefaultCodelinePattern);
}

TEST(HostText, ReadsAcrossPagesUpToTheNul) {
  const long Page = sysconf(_SC_PAGESIZE);
  auto* Two = static_cast<char*>(
      mmap(nullptr, size_t(2 * Page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(Two, MAP_FAILED);
  // The six letters start three bytes before a page boundary, so the text and its NUL run into the
  // second page.
  char* Start = Two + Page - 3;
  std::memcpy(Start, "abcdef", 7);
  std::string Text;
  EXPECT_TRUE(ReadHostText(Start, Text));
  EXPECT_EQ(Text, "abcdef");
  // Text running into a page that cannot be read.
  std::memset(Two, 'z', size_t(Page));
  // The first page is now all 'z' with no NUL, and the second cannot be read, so ReadHostText
  // returns false rather than faulting; a null pointer also gives false.
  mprotect(Two + Page, size_t(Page), PROT_NONE);
  EXPECT_FALSE(ReadHostText(Two + 10, Text));
  EXPECT_FALSE(ReadHostText(nullptr, Text));
  munmap(Two, size_t(2 * Page));
}

TEST(ImageHandles, LoadReadAndFreeABitmapFile) {
  // A bitmap file from the built-in resources is written to a temporary file and loaded from
  // there.
  const auto* Glyph = platform::FindResource("E13B_8", "USERDATA");
  char Name[] = "/tmp/glyphXXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(write(Fd, Glyph->Data, Glyph->Size), ssize_t(Glyph->Size));
  close(Fd);
  const E13B_IMAGE Image = E13B_LoadImage(nullptr, Name);
  std::remove(Name);
  ASSERT_GT(Image, 0);
  // The block holds the file without its 14-byte file header: header, palette and pixels as they
  // follow it in the file.
  EXPECT_EQ(GlobalSize(Image), Glyph->Size - 14);
  EXPECT_EQ(BlockBytes(Image), std::vector<uint8_t>(Glyph->Data + 14, Glyph->Data + Glyph->Size));
  E13B_SESSION S = nullptr;
  ASSERT_EQ(E13B_Init(nullptr, nullptr, &S), E13B_OK);
  EXPECT_EQ(E13B_Read(S, Image, 0), E13B_OK);
  EXPECT_EQ(E13B_Done(S), E13B_OK);
  E13B_FreeImage(nullptr, Image);
  EXPECT_FALSE(platform::GlobalIsHandle(platform::HGLOBAL(Image)));
}

TEST(ImageHandles, LoadFailuresGiveMinus7) {
  EXPECT_EQ(E13B_LoadImage(nullptr, "/nonexistent/cheque.bmp"), E13B_ERROR_LOAD);
  EXPECT_EQ(E13B_LoadImage(nullptr, nullptr), E13B_ERROR_LOAD);
  char Name[] = "/tmp/notbmpXXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(write(Fd, "GIF89a....", 10), 10);
  close(Fd);
  EXPECT_EQ(E13B_LoadImage(nullptr, Name), E13B_ERROR_LOAD);
  std::remove(Name);
}

TEST(ImageHandles, ImportOfADeviceBitmap) {
  EXPECT_EQ(E13B_ImportImage(nullptr, 0, 0), 0);
  EXPECT_EQ(E13B_ImportImage(nullptr, 0x1234, 0x5678), 0);  // not a bitmap: no image
  const uint8_t Rows[4] = {0xF0, 0, 0x0F, 0};  // 8 x 2, one bit a pixel, rows padded to 2 bytes
  const platform::HBITMAP Bitmap = platform::CreateBitmap(8, 2, 1, 1, Rows);
  ASSERT_NE(Bitmap, 0u);
  const E13B_IMAGE Image = E13B_ImportImage(nullptr, intptr_t(Bitmap), 0);
  ASSERT_GT(Image, 0);
  TDIB View;
  // The view borrows the block. SetFreeMemory(false) keeps it from freeing the handle, and
  // SetHandle(0) detaches it before the block goes to Read and is freed.
  View.SetFreeMemory(false);
  View.SetHandle(HGLOBAL(Image));
  EXPECT_EQ(View.PixelFormat(), pf1bit);
  EXPECT_EQ(View.Width(), 8u);
  EXPECT_EQ(View.Height(), 2u);
  View.SetHandle(0);
  E13B_SESSION S = nullptr;
  ASSERT_EQ(E13B_Init(nullptr, nullptr, &S), E13B_OK);
  EXPECT_EQ(E13B_Read(S, Image, 0), E13B_OK);
  E13B_Done(S);
  E13B_FreeImage(nullptr, Image);
  EXPECT_FALSE(platform::GlobalIsHandle(HGLOBAL(Image)));
  platform::DeleteObject(Bitmap);
}

// Four threads each import 500 times: an invalid value must give 0, and their own bitmap must give
// a positive handle, which is freed at once.
TEST(ImageHandles, ImportsInSeveralThreads) {
  std::vector<std::thread> Threads;
  std::vector<int> Failures(4, 0);
  for (size_t t = 0; t < Failures.size(); ++t)
    Threads.emplace_back([&Failures, t] {
      E13B_SESSION S = nullptr;
      if (E13B_Init(nullptr, nullptr, &S) != E13B_OK) ++Failures[t];
      const uint8_t Rows[4] = {uint8_t(t), 0, 0xFF, 0};
      const platform::HBITMAP Bitmap = platform::CreateBitmap(8, 2, 1, 1, Rows);
      for (int i = 0; i < 500; ++i) {
        if (E13B_ImportImage(S, 0x777, 0) != 0) ++Failures[t];
        const E13B_IMAGE Image = E13B_ImportImage(S, intptr_t(Bitmap), 0);
        if (Image <= 0) ++Failures[t];
        E13B_FreeImage(S, Image);
      }
      platform::DeleteObject(Bitmap);
      E13B_Done(S);
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Failures, std::vector<int>(4, 0));
}

TEST(ImageHandles, GlobalMemoryForHosts) {
  // These are the global-memory calls hosts use. Allocation is zero-filled, and growing keeps both
  // the handle and the contents.
  const intptr_t Block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ASSERT_NE(Block, 0);
  EXPECT_EQ(GlobalSize(Block), 10u);
  auto* P = static_cast<uint8_t*>(GlobalLock(Block));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P[9], 0);
  P[0] = 42;
  EXPECT_EQ(GlobalUnlock(Block), 0);
  EXPECT_EQ(GlobalReAlloc(Block, 20, GMEM_MOVEABLE), Block);
  EXPECT_EQ(GlobalSize(Block), 20u);
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(Block))[0], 42);
  GlobalUnlock(Block);
  EXPECT_EQ(GlobalFree(Block), 0);
  // A first GlobalFree returns 0; on the freed value it returns the value itself, after which lock
  // gives null and size gives 0.
  EXPECT_EQ(GlobalFree(Block), Block);
  EXPECT_EQ(GlobalLock(Block), nullptr);
  EXPECT_EQ(GlobalSize(Block), 0u);
}
