/*
 * Simulates what a scanner does to a printed page. Scan may rotate the page onto a darker bordered
 * canvas, blur each channel, quantise to 8-bit samples with noise, round-trip them through JPEG,
 * and pack them into a TDIB. Every random choice is drawn from the caller's Rng in a fixed order,
 * so reordering or adding a draw shifts every later one. Page values are reflectances from 0 to 1,
 * and Samples are 8-bit levels in R, G, B order until ToDib writes them out.
 */
#include "scan.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <stdexcept>

#include "image/dibunit.h"

namespace cheques {

// The canvas grows by the margins: a page 1000 pixels wide with left and right margins of 30 and
// 60 becomes 1090 wide.
Page Rotate(const Page& Src, double Degrees, const int Margin[4], float Fill) {
  Page Out(Src.W() + Margin[0] + Margin[2], Src.H() + Margin[1] + Margin[3], Src.Dpi,
           {Fill, Fill, Fill});
  const double a = Degrees * 3.141592653589793 / 180, c = std::cos(a), s = std::sin(a);
  const double cx = Src.W() / 2.0, cy = Src.H() / 2.0;
  const Plane* In[3] = {&Src.R, &Src.G, &Src.B};
  Plane* Dst[3] = {&Out.R, &Out.G, &Out.B};
  for (int y = 0; y < Out.H(); ++y)
    for (int x = 0; x < Out.W(); ++x) {
      // Inverse map of the pixel centre; y grows downwards, so a counter-clockwise turn on
      // paper is clockwise in these coordinates.
      const double dx = x + 0.5 - Margin[0] - cx, dy = y + 0.5 - Margin[1] - cy;
      // Subtracting 0.5 turns centre coordinates into sample indices, so the bilinear weights fx
      // and fy fall in [0, 1). At 0 degrees with no margin, sx equals x and fx is 0, so each pixel
      // is copied exactly.
      const double sx = c * dx - s * dy + cx - 0.5, sy = s * dx + c * dy + cy - 0.5;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      for (int k = 0; k < 3; ++k) {
        // Neighbours outside the source read Fill, so the margins and the corners a turn exposes
        // take the background value, and the page edges blend into it.
        auto Get = [&](int px, int py) {
          return px < 0 || py < 0 || px >= Src.W() || py >= Src.H() ? Fill : In[k]->At(px, py);
        };
        Dst[k]->At(x, y) = float((1 - fy) * ((1 - fx) * Get(x0, y0) + fx * Get(x0 + 1, y0)) +
                                 fy * ((1 - fx) * Get(x0, y0 + 1) + fx * Get(x0 + 1, y0 + 1)));
      }
    }
  return Out;
}

void GaussianBlur(Plane& P, double Sigma) {
  // The radius covers three sigmas and is at least 1. Sigma 0.5 gives r = 2 and 5 taps, normalised
  // to sum 1 so flat areas keep their value.
  const int r = std::max(1, int(std::ceil(3 * Sigma)));
  std::vector<double> K(size_t(2 * r + 1));
  double Sum = 0;
  for (int i = -r; i <= r; ++i) Sum += K[size_t(i + r)] = std::exp(-i * i / (2 * Sigma * Sigma));
  for (double& k : K) k /= Sum;
  std::vector<float> Line;
  // Rows, then columns; edges repeat the outermost pixel.
  for (int pass = 0; pass < 2; ++pass) {
    const int N = pass == 0 ? P.W : P.H, M = pass == 0 ? P.H : P.W;
    // Each row or column is copied first because writing back in place would feed already-blurred
    // values into later taps.
    Line.resize(size_t(N));
    for (int m = 0; m < M; ++m) {
      for (int n = 0; n < N; ++n) Line[size_t(n)] = pass == 0 ? P.At(n, m) : P.At(m, n);
      for (int n = 0; n < N; ++n) {
        double v = 0;
        for (int i = -r; i <= r; ++i) v += K[size_t(i + r)] * Line[size_t(std::clamp(n + i, 0, N - 1))];
        (pass == 0 ? P.At(n, m) : P.At(m, n)) = float(v);
      }
    }
  }
}

namespace {

// Mgr is the first member, so the jpeg_error_mgr pointer libjpeg passes back can be cast to
// JpegError to reach Jump.
struct JpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

// error_exit must not return into libjpeg, so it jumps back to the active setjmp in JpegRoundTrip.
void OnJpegError(j_common_ptr Info) { std::longjmp(reinterpret_cast<JpegError*>(Info->err)->Jump, 1); }

}  // namespace

Samples JpegRoundTrip(const Samples& S, int Quality) {
  Samples Out = S;
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  JpegError Err;
  jpeg_compress_struct C;
  C.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = OnJpegError;
  // A nonzero return means OnJpegError jumped here. The compressor is destroyed and the memory
  // buffer is freed before throwing.
  if (setjmp(Err.Jump)) {
    jpeg_destroy_compress(&C);
    std::free(Buffer);
    throw std::runtime_error("JPEG compression failed");
  }
  jpeg_create_compress(&C);
  jpeg_mem_dest(&C, &Buffer, &Size);
  C.image_width = JDIMENSION(S.W);
  C.image_height = JDIMENSION(S.H);
  C.input_components = S.Channels;
  C.in_color_space = S.Channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, Quality, TRUE);
  jpeg_start_compress(&C, TRUE);
  while (C.next_scanline < C.image_height) {
    // libjpeg's row type is non-const. Each row starts at scanline times W times Channels bytes.
    JSAMPROW Row = const_cast<JSAMPROW>(&S.V[size_t(C.next_scanline) * size_t(S.W * S.Channels)]);
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);

  jpeg_decompress_struct D;
  D.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = OnJpegError;
  // Re-arms the jump target for the decompression stage.
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&D);
    std::free(Buffer);
    throw std::runtime_error("JPEG decompression failed");
  }
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Buffer, Size);
  jpeg_read_header(&D, TRUE);
  // The output colour space is forced to match the input, so rows fit Out, which has the same
  // layout as S.
  D.out_color_space = S.Channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&D);
  while (D.output_scanline < D.output_height) {
    JSAMPROW Row = &Out.V[size_t(D.output_scanline) * size_t(S.W * S.Channels)];
    jpeg_read_scanlines(&D, &Row, 1);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  std::free(Buffer);
  return Out;
}

Samples Quantise(const Page& Pg, Format Pixels, double NoiseSigma, Rng& R) {
  Samples S;
  S.W = Pg.W();
  S.H = Pg.H();
  S.Channels = Pixels == Format::Colour ? 3 : 1;
  S.V.resize(size_t(S.W) * size_t(S.H) * size_t(S.Channels));
  auto Level = [&](double v) {
    // v = 0.5 with no noise gives lround(127.5) = 128; noise is added in level units before
    // clamping.
    return uint8_t(std::clamp(std::lround(v * 255 + (NoiseSigma > 0 ? NoiseSigma * R.Normal() : 0)), 0L, 255L));
  };
  for (size_t i = 0, n = size_t(S.W) * size_t(S.H); i < n; ++i) {
    if (S.Channels == 3) {
      S.V[3 * i] = Level(Pg.R.V[i]);
      S.V[3 * i + 1] = Level(Pg.G.V[i]);
      S.V[3 * i + 2] = Level(Pg.B.V[i]);
    } else {
      S.V[i] = Level(0.299 * Pg.R.V[i] + 0.587 * Pg.G.V[i] + 0.114 * Pg.B.V[i]);
    }
  }
  return S;
}

std::unique_ptr<TDIB> ToDib(const Samples& S, Format Pixels, int Dpi, int Threshold) {
  auto Dib = std::make_unique<TDIB>();
  // Any format other than Colour or Grey is packed as 1 bit per pixel.
  const TPixelFormat Fmt = Pixels == Format::Colour ? pf24bit : Pixels == Format::Grey ? pf8bit : pf1bit;
  Dib->New(S.W, S.H, Fmt, Dpi, Dpi);
  for (int y = 0; y < S.H; ++y) {
    uint8_t* Row = Dib->ScanLine(y);
    const uint8_t* In = &S.V[size_t(y) * size_t(S.W * S.Channels)];
    for (int x = 0; x < S.W; ++x) {
      if (Fmt == pf24bit) {
        // DIB rows store blue, green, red, so the channels are swapped.
        Row[3 * x] = In[3 * x + 2];
        Row[3 * x + 1] = In[3 * x + 1];
        Row[3 * x + 2] = In[3 * x];
      } else if (Fmt == pf8bit) {
        Row[x] = In[x];
      } else if (In[x] >= Threshold) {
        // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
        Row[x / 8] = uint8_t(Row[x / 8] | (0x80 >> (x % 8)));  // palette entry 1 is white
      }
    }
  }
  return Dib;
}

std::unique_ptr<TDIB> Scan(const Page& Printed, const Conditions& C, Rng& R) {
  int Margin[4] = {0, 0, 0, 0};
  float Fill = 1.0f;
  if (C.Border) {
    // Each side gets a margin with chance 0.75, of 0.03 to 0.15 inch; at 200 dpi that is 6 to 30
    // pixels.
    for (int& m : Margin) m = R.Chance(0.75) ? int(R.Uniform(0.03, 0.15) * C.Dpi) : 0;
    Fill = float(R.Uniform(0.05, 0.25));
  }
  Page Pg = C.Rotation != 0 || C.Border ? Rotate(Printed, C.Rotation, Margin, Fill) : Printed;
  if (C.Blur) {
    const double Sigma = R.Uniform(0.5, 1.1);
    for (Plane* P : {&Pg.R, &Pg.G, &Pg.B}) GaussianBlur(*P, Sigma);
  }
  const double NoiseSigma = C.Noise ? R.Uniform(3, 10) : 0;
  Samples S = Quantise(Pg, C.Pixels, NoiseSigma, R);
  if (C.Jpeg) S = JpegRoundTrip(S, R.Int(30, 80));
  // The threshold is drawn even for colour and grey output.
  return ToDib(S, C.Pixels, C.Dpi, R.Int(120, 150));
}

}  // namespace cheques
