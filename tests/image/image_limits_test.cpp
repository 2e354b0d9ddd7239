// Files that declare more pixels than the limit are refused from their headers, before any
// decoder allocates for them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "file_test_helpers.h"
#include "image/dibunit.h"
#include "image/image_limits.h"

namespace {

using TLoad = std::function<void(TDIB&, rtl::TStream&)>;
using TSave = std::function<void(const TDIB&, rtl::TStream&)>;

// TFormat pairs a format's name with a writer and a reader, so each test can loop over every
// format without naming the calls.
struct TFormat {
  const char* Name;
  TSave Save;
  TLoad Load;
};

// Built once on the first call as a function-local static. HugeHeadersAreRefusedAtOnce picks
// formats by position, so BMP must stay at 0, PNG at 1, JPEG at 2 and GIF at 3.
const std::vector<TFormat>& Formats() {
  static const std::vector<TFormat> All = {
      {"BMP", [](const TDIB& D, rtl::TStream& S) { D.SaveBMPToStream(S); },
       [](TDIB& D, rtl::TStream& S) { D.LoadBMPFromStream(S); }},
      {"PNG", [](const TDIB& D, rtl::TStream& S) { D.SavePNGToStream(S); },
       [](TDIB& D, rtl::TStream& S) { D.LoadPNGFromStream(S); }},
      {"JPEG", [](const TDIB& D, rtl::TStream& S) { D.SaveJPEGToStream(S, false, 80); },
       [](TDIB& D, rtl::TStream& S) { D.LoadJPEGFromStream(S); }},
      {"GIF", [](const TDIB& D, rtl::TStream& S) { D.SaveGIFToStream(S); },
       [](TDIB& D, rtl::TStream& S) { D.LoadGIFFromStream(S); }},
  };
  return All;
}

// Reads the current limit from MaxImagePixels, so the text follows whatever LimitGuard has set.
// For example, 21 x 9 under a guard of 188 names 21, 9 and 188.
std::string LimitMessage(int64_t W, int64_t H) {
  return "The image is " + std::to_string(W) + " x " + std::to_string(H) + " pixels, more than the limit of " +
         std::to_string(MaxImagePixels()) + " pixels !";
}

// Passes only when Load throws an rtl::Exception carrying the limit text for W x H. A load that
// succeeds is recorded as a failure, and an exception not derived from rtl::Exception propagates
// to gtest.
void ExpectRefused(const std::vector<uint8_t>& File, const TLoad& Load, int64_t W, int64_t H) {
  rtl::TMemoryStream S = StreamOf(File);
  TDIB D;
  try {
    Load(D, S);
    ADD_FAILURE() << "loaded";
  } catch (const rtl::Exception& E) {
    EXPECT_EQ(E.Message(), LimitMessage(W, H));
  }
}

// Stores V most significant byte first, as the PNG and JPEG headers here hold their sizes. For
// example, 20000 (0x4E20) becomes 0x4E then 0x20.
void PutBig16(std::vector<uint8_t>& F, size_t At, uint16_t V) {
  F[At] = uint8_t(V >> 8);
  F[At + 1] = uint8_t(V);
}

// Byte i takes V shifted right by 24, 16, 8 and then 0 bits, which gives big-endian order.
void PutBig32(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) F[At + size_t(i)] = uint8_t(V >> (24 - 8 * i));
}

// Leaving any guard calls SetMaxImagePixels(0), which DefaultAndReset shows puts the default back.
// An inner guard therefore restores the default, not an outer guard's value.
struct LimitGuard {
  explicit LimitGuard(int64_t Pixels) { SetMaxImagePixels(Pixels); }
  ~LimitGuard() { SetMaxImagePixels(0); }
};

}  // namespace

TEST(ImageLimits, DefaultAndReset) {
  EXPECT_EQ(MaxImagePixels(), 180000000);
  {
    LimitGuard Low(500);
    EXPECT_EQ(MaxImagePixels(), 500);
    EXPECT_NO_THROW(CheckImagePixels(25, 20));
    EXPECT_THROW(CheckImagePixels(25, 21), EHalvenmoricException);
    EXPECT_THROW(CheckImagePixels(100, INT64_MAX), EHalvenmoricException);
    EXPECT_THROW(CheckImagePixels(INT64_MAX, INT64_MAX), EHalvenmoricException);
    {
      const TOwnImagesScope Own;  // the library's own bitmaps
      EXPECT_NO_THROW(CheckImagePixels(1000, 1000));
    }
    EXPECT_THROW(CheckImagePixels(25, 21), EHalvenmoricException);
  }
  EXPECT_EQ(MaxImagePixels(), DefaultMaxImagePixels);
}

// Each format's 21 x 9 file must be refused when the limit is 188, one pixel short, and must load
// at exactly 189. This means every reader refuses only counts above the limit.
TEST(ImageLimits, EveryDecoderAsksTheLimit) {
  TDIB D;
  D.New(21, 9, pf8bit, 200, 200);
  FillPattern(D);
  for (const TFormat& F : Formats()) {
    SCOPED_TRACE(F.Name);
    rtl::TMemoryStream S;
    F.Save(D, S);
    const std::vector<uint8_t> File = Bytes(S);
    {
      // The inner block makes Low's destructor reset the limit before Exact sets 189.
      LimitGuard Low(21 * 9 - 1);
      ExpectRefused(File, F.Load, 21, 9);
    }
    LimitGuard Exact(21 * 9);
    rtl::TMemoryStream In = StreamOf(File);
    TDIB E;
    EXPECT_NO_THROW(F.Load(E, In));
  }
}

// A few header bytes that promise a huge picture; the refusal comes before the data, which
// these files do not hold.
TEST(ImageLimits, HugeHeadersAreRefusedAtOnce) {
  TDIB D;
  D.New(8, 8, pf8bit, 200, 200);
  FillPattern(D);
  // Writes D in one format and returns the bytes, which serve as a template whose header fields
  // are then overwritten.
  auto Saved = [&](const TFormat& F) {
    rtl::TMemoryStream S;
    F.Save(D, S);
    return Bytes(S);
  };
  const std::vector<TFormat>& Fs = Formats();

  // The BMP is cut to its 54 header bytes plus the 1024 palette bytes, so no pixel rows remain.
  // Width at offset 18 and height at 22 both become 40000.
  std::vector<uint8_t> Bmp = Cut(Saved(Fs[0]), 54 + 1024);
  Put<int32_t>(Bmp, 18, 40000);
  Put<int32_t>(Bmp, 22, 40000);
  ExpectRefused(Bmp, Fs[0].Load, 40000, 40000);

  std::vector<uint8_t> Png = Saved(Fs[1]);
  // Width at 16 and height at 20 of the PNG header chunk are rewritten. The CRC over the chunk's
  // type and data, 17 bytes from offset 12, is then recomputed at 29, so the reader reaches the
  // size check instead of a checksum error.
  PutBig32(Png, 16, 20000);
  PutBig32(Png, 20, 10000);
  PutBig32(Png, 29, uint32_t(crc32(0, Png.data() + 12, 17)));
  ExpectRefused(Png, Fs[1].Load, 20000, 10000);
  // Under the limit, but far more rows than the file's bytes can unpack to.
  PutBig32(Png, 20, 8000);
  PutBig32(Png, 29, uint32_t(crc32(0, Png.data() + 12, 17)));
  rtl::TMemoryStream S = StreamOf(Png);
  TDIB E;
  try {
    E.LoadPNGFromStream(S);
    ADD_FAILURE() << "loaded";
  } catch (const rtl::Exception& Ex) {
    EXPECT_EQ(Ex.Message(), "PNG error: the file is too short for its image !");
  }

  std::vector<uint8_t> Jpeg = Saved(Fs[2]);
  // Finds the FF C0 start-of-frame marker. Height and width follow at offsets 5 and 7 from it, two
  // big-endian bytes each.
  size_t Sof = 0;
  while (Sof + 1 < Jpeg.size() && !(Jpeg[Sof] == 0xFF && Jpeg[Sof + 1] == 0xC0)) ++Sof;
  ASSERT_LT(Sof, Jpeg.size());
  PutBig16(Jpeg, Sof + 5, 20000);
  PutBig16(Jpeg, Sof + 7, 20000);
  ExpectRefused(Jpeg, Fs[2].Load, 20000, 20000);

  // 35 bytes: a 40000 x 40000 screen with a two-colour table and a 1 x 1 picture on it.
  const std::vector<uint8_t> Gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x9C, 0x40, 0x9C, 0x80, 0, 0,
                                    0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,
                                    2, 2, 0x4C, 0x01, 0, ';'};
  // Guards the hand-written GIF bytes against an edit that adds or drops a byte.
  ASSERT_EQ(Gif.size(), 35u);
  ExpectRefused(Gif, Fs[3].Load, 40000, 40000);
}
