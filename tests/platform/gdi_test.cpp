#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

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
