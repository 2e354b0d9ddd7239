#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "numerics/memory_watch.h"

using namespace platform;

namespace {

// An 8-bit packed bitmap of W x H with a grey colour table after a header of HeaderSize bytes;
// stored row r (from the bottom) holds r + 1.
struct TPacked {
  std::vector<uint8_t> Info, Bits;
  TPacked(int32_t W, int32_t H, uint32_t HeaderSize = 40) : Info(HeaderSize + 1024, 0) {
    const size_t Stride = (size_t(W) + 3) / 4 * 4;
    Header() = BITMAPINFOHEADER{HeaderSize, W, H, 1, 8, BI_RGB, uint32_t(Stride * H), 0, 0, 0, 0};
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t c = 0; c < 3; ++c) Info[HeaderSize + 4 * i + c] = uint8_t(i);
    Bits.resize(Stride * size_t(H));
    for (int32_t r = 0; r < H; ++r)
      for (int32_t x = 0; x < W; ++x) Bits[size_t(r) * Stride + size_t(x)] = uint8_t(r + 1);
  }
  BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(Info.data()); }
  BITMAPINFO* Bitmap() { return reinterpret_cast<BITMAPINFO*>(Info.data()); }
};

COLORREF Grey(uint8_t V) { return RGB(V, V, V); }

}  // namespace

TEST(Gdi, UnknownHandlesFailCleanly) {
  const uintptr_t Bad = 0xBAD0;
  BITMAP B{};
  EXPECT_EQ(GetObject(Bad, sizeof(B), &B), 0);
  EXPECT_FALSE(DeleteObject(Bad));
  EXPECT_FALSE(DeleteDC(Bad));
  EXPECT_EQ(SelectObject(Bad, Bad), 0u);
  EXPECT_EQ(GetPixel(Bad, 0, 0), CLR_INVALID);
  EXPECT_EQ(SetStretchBltMode(Bad, HALFTONE), 0);
  EXPECT_EQ(GetDIBits(Bad, Bad, 0, 1, nullptr, nullptr, DIB_RGB_COLORS), 0);
  EXPECT_EQ(CreateDIBSection(0, nullptr, DIB_RGB_COLORS, nullptr, 0, 0), 0u);
  EXPECT_EQ(CreateBitmap(0, 5, 1, 8, nullptr), 0u);
  EXPECT_EQ(CreateBitmap(5, 5, 1, 3, nullptr), 0u);
}

TEST(Gdi, ASelectedBitmapCannotBeDeleted) {
  const size_t Before = GdiObjectCount();
  const HDC DC = CreateCompatibleDC(0);
  const HBITMAP B = CreateBitmap(3, 3, 1, 32, nullptr);
  const HGDIOBJ Old = SelectObject(DC, B);
  ASSERT_NE(Old, 0u);
  const HDC Other = CreateCompatibleDC(0);
  EXPECT_EQ(SelectObject(Other, B), 0u) << "one context at a time";
  EXPECT_TRUE(DeleteDC(Other));
  EXPECT_FALSE(DeleteObject(B));
  EXPECT_EQ(SelectObject(DC, Old), B);
  EXPECT_TRUE(DeleteObject(B));
  EXPECT_TRUE(DeleteDC(DC));
  EXPECT_EQ(GdiObjectCount(), Before);
}

TEST(Gdi, BitmapDescriptionFromTheBitsQuery) {
  const HDC Screen = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(Screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(Screen, RASTERCAPS) & RC_PALETTE, 0);
  const uint8_t Rows[] = {0x80, 0};
  const HBITMAP B = CreateBitmap(1, 1, 1, 1, Rows);
  std::vector<uint8_t> Buffer(40 + 8);
  auto* Info = reinterpret_cast<BITMAPINFO*>(Buffer.data());
  Info->bmiHeader = BITMAPINFOHEADER{40, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetDIBits(Screen, B, 0, 1, nullptr, Info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(Info->bmiHeader.biSizeImage, 4u);
  EXPECT_EQ(Buffer[44], 255);  // entry 1 white
  uint32_t Pixels = 0;
  EXPECT_EQ(GetDIBits(Screen, B, 0, 1, &Pixels, Info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(Pixels, 0x80u);
  DeleteObject(B);
  EXPECT_EQ(ReleaseDC(0, Screen), 1);
}

TEST(Gdi, ThreadsShareTheTableSafely) {
  const size_t Before = GdiObjectCount();
  std::vector<std::thread> Threads;
  std::vector<int> Failures(4, 0);
  for (size_t t = 0; t < Failures.size(); ++t)
    Threads.emplace_back([&Failures, t] {
      for (int i = 0; i < 2000; ++i) {
        // A bitmap through the screen and a memory context and back, as export and import do.
        const uint8_t Rows[] = {uint8_t(i), 0, uint8_t(t), 0};
        const HBITMAP B = CreateBitmap(8, 2, 1, 1, Rows);
        const HDC Screen = GetDC(0);
        const HDC Memory = CreateCompatibleDC(Screen);
        std::vector<uint8_t> Buffer(40 + 8);
        auto* Info = reinterpret_cast<BITMAPINFO*>(Buffer.data());
        Info->bmiHeader = BITMAPINFOHEADER{40, 8, 2, 1, 1, 0, 0, 0, 0, 0, 0};
        uint32_t Pixels[2] = {0, 0};
        BITMAP Description{};
        const HGDIOBJ Old = SelectObject(Memory, B);
        const bool Drawn = SetPixel(Memory, 7, 0, RGB(255, 255, 255)) != CLR_INVALID;
        SelectObject(Memory, Old);
        if (B == 0 || Screen == 0 || Memory == 0 || !Drawn || GetObject(B, sizeof(Description), &Description) == 0 ||
            GetDIBits(Screen, B, 0, 2, Pixels, Info, DIB_RGB_COLORS) != 2 || Pixels[1] != (uint8_t(i) | 1u) ||
            !DeleteObject(B) || !DeleteDC(Memory) || ReleaseDC(0, Screen) != 1)
          ++Failures[t];
        GetObject(0x777, sizeof(Description), &Description);  // an unknown handle, as hosts pass
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Failures, std::vector<int>(4, 0));
  EXPECT_EQ(GdiObjectCount(), Before);
}

TEST(Gdi, DrawingWorksOnlyOnThePixelsItWrites) {
  // Areas of billions of pixels around a 64 x 64 target and a source of one column: only what
  // lands in both is walked, so every call ends at once.
  const int Exit = memory_watch::ExitOfChild(0, [] {
    TPacked Source(1, 64);
    const HBITMAP Target = CreateBitmap(64, 64, 1, 8, nullptr);
    const HDC DC = CreateCompatibleDC(0);
    SelectObject(DC, Target);
    bool Right = SetDIBitsToDevice(DC, 0, 0, 0xFFFFFFFF, 64, 0, 0, 0, 64, Source.Bits.data(), Source.Bitmap(),
                                   DIB_RGB_COLORS) == 64;
    Right = Right && GetPixel(DC, 0, 0) == Grey(64) && GetPixel(DC, 0, 63) == Grey(1) && GetPixel(DC, 1, 0) == Grey(0);
    // Rows so far down that none reaches the target.
    Right = Right && SetDIBitsToDevice(DC, 1, 0, 1, 0xFFFFFFFF, 0, 0, 0, 64, Source.Bits.data(), Source.Bitmap(),
                                       DIB_RGB_COLORS) == 64;
    Right = Right && GetPixel(DC, 1, 0) == Grey(0) && GetPixel(DC, 1, 63) == Grey(0);
    // One new pixel from a source rectangle of INT_MAX x INT_MAX: the first pixel it holds.
    SetStretchBltMode(DC, COLORONCOLOR);
    Right = Right && StretchDIBits(DC, 5, 0, 1, 1, 0, 0, INT_MAX, INT_MAX, Source.Bits.data(), Source.Bitmap(),
                                   DIB_RGB_COLORS, SRCCOPY) == 1;
    Right = Right && GetPixel(DC, 5, 0) == Grey(64) && GetPixel(DC, 5, 1) == Grey(0);
    // The source's top pixel spread over INT_MAX x INT_MAX new pixels.
    SetStretchBltMode(DC, HALFTONE);
    Right = Right && StretchDIBits(DC, 0, 0, INT_MAX, INT_MAX, 0, 0, 1, 64, Source.Bits.data(), Source.Bitmap(),
                                   DIB_RGB_COLORS, SRCCOPY) == INT_MAX;
    return Right && GetPixel(DC, 0, 0) == Grey(64) && GetPixel(DC, 63, 63) == Grey(64);
  }, 60);
  EXPECT_EQ(Exit, 0) << "4: a wrong result, 142: still running after 60 s";
}

TEST(Gdi, HeaderSizesNoVersionHasAreRefused) {
  // The colour table lies biSize bytes in: a header claiming 100000 bytes in a 1064-byte buffer
  // would send every reader of the table far past it.
  const size_t Before = GdiObjectCount();
  TPacked Long(4, 4);
  Long.Header().biSize = 100000;
  const HDC Screen = GetDC(0);
  const HBITMAP Target = CreateBitmap(4, 4, 1, 8, nullptr);
  const HDC DC = CreateCompatibleDC(0);
  SelectObject(DC, Target);
  void* Bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(0, Long.Bitmap(), DIB_RGB_COLORS, &Bits, 0, 0), 0u);
  EXPECT_EQ(Bits, nullptr);
  EXPECT_EQ(CreateDIBitmap(Screen, &Long.Header(), CBM_INIT, Long.Bits.data(), Long.Bitmap(), DIB_RGB_COLORS), 0u);
  EXPECT_EQ(SetDIBitsToDevice(DC, 0, 0, 4, 4, 0, 0, 0, 4, Long.Bits.data(), Long.Bitmap(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(StretchDIBits(DC, 0, 0, 4, 4, 0, 0, 4, 4, Long.Bits.data(), Long.Bitmap(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(GetDIBits(Screen, Target, 0, 4, nullptr, Long.Bitmap(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(Screen, Target, 0, 4, Long.Bits.data(), Long.Bitmap(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetPixel(DC, 0, 0), Grey(0));

  // The later header versions keep their colour table after them.
  for (const uint32_t Size : {52u, 56u, 108u, 124u}) {
    TPacked Later(4, 4, Size);
    Later.Info[Size + 4 * 4] = 200;  // entry 4, blue
    const HBITMAP Section = CreateDIBSection(0, Later.Bitmap(), DIB_RGB_COLORS, &Bits, 0, 0);
    ASSERT_NE(Section, 0u) << Size;
    const HDC Memory = CreateCompatibleDC(0);
    const HGDIOBJ Old = SelectObject(Memory, Section);
    SetPixel(Memory, 0, 0, RGB(4, 4, 200));
    EXPECT_EQ(static_cast<uint8_t*>(Bits)[12], 4) << Size;  // the top row, written as entry 4
    SelectObject(Memory, Old);
    DeleteDC(Memory);
    DeleteObject(Section);
  }
  DeleteDC(DC);
  DeleteObject(Target);
  ReleaseDC(0, Screen);
  EXPECT_EQ(GdiObjectCount(), Before);
}
