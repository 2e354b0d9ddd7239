// The toolkit's hot paths beside Leptonica and OpenCV doing the same work on the same generated
// 300-dpi letter page and cheque, in one run: the median time of each, the ratio of ours to the
// best peer, and whether the outputs agree as far as the work is the same (size, count, level,
// skew). Either peer may be missing; its columns then stay empty.
//
//   peer_bench [--benchmark_filter=REGEX]
//
// Rows are named <operation>/<input>/<who> for the filter, e.g. --benchmark_filter=Sobel.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"

#ifdef HALVE13B_WITH_LEPTONICA
#include <allheaders.h>
#endif
#ifdef HALVE13B_WITH_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Converts the degree constants below to the radians that Leptonica and the trigonometry take.
constexpr double Pi = 3.14159265358979323846;
// The generated page is turned by this angle, and the straightening and skew rows are measured
// against it.
constexpr double PageSkew = 1.0;    // degrees the generated text lines are turned by
constexpr double RotateAngle = 2.5;  // degrees of the rotation rows
constexpr double ColourAngle = 1.5;  // degrees of the colour rotation rows
// Passed to our DetectSkew as its first argument, so both finders search the same range of angles.
constexpr double SkewRange = 7.0;   // the sweep of Leptonica's skew finder, given to ours too

// A linear congruential step that updates Seed in place and returns its top 16 bits, a value in
// 0..65535.
uint32_t NextRandom(uint32_t& Seed) {
  Seed = Seed * 1103515245u + 12345u;
  return Seed >> 16;
}

// ---- Generated inputs ----------------------------------------------------------------------

// Ink of a character-like glyph at (u, v) inside a GW x GH cell: up to five of seven strokes
// (three bars, two uprights, a diagonal, a middle upright), picked by Code.
bool GlyphInk(uint32_t Code, int u, int v, int GW, int GH) {
  // T is the stroke thickness, at least 2: a 20-wide cell gives 20 / 7 = 2, and the 24-wide
  // code-line cell gives 3.
  const int T = std::max(2, GW / 7);
  if ((Code & 1) && v < T) return true;
  // The middle bar always spans T rows centred on GH / 2; for GH 30 and T 2 that is rows 14 and
  // 15.
  if ((Code & 2) && v >= GH / 2 - T / 2 && v < GH / 2 + T - T / 2) return true;
  if ((Code & 4) && v >= GH - T) return true;
  if ((Code & 8) && u < T) return true;
  if ((Code & 16) && u >= GW - T) return true;
  // The diagonal runs from (0, 0) to (GW, GH); a point is inked when it lies within T columns of
  // it. With GW 20, GH 30, T 2, (10, 15) gives 0 and is inked.
  if ((Code & 32) && std::abs(u * GH - v * GW) < T * GH) return true;
  if ((Code & 64) && u >= GW / 2 - T / 2 && u < GW / 2 + T - T / 2) return true;
  return false;
}

// Mixes two coordinates into 32 bits, so each line and cell gets the same glyph on every run
// without any stored state.
uint32_t Hash(int32_t A, int32_t B) {
  uint32_t H = uint32_t(A) * 73856093u ^ uint32_t(B) * 19349663u;
  H ^= H >> 13;
  H *= 0x5bd1e995u;
  return H ^ (H >> 15);
}

// A colour page or cheque at 300 dpi turned by PageSkew degrees: tinted, noisy paper with lines
// of glyphs; a cheque also has a code line of larger glyphs along the bottom.
TDIBPtr MakeColour(int32_t W, int32_t H, bool Cheque) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf24bit, 300, 300);
  // C and S turn pixel coordinates into the frame in which the text is laid out square.
  const double A = PageSkew * Pi / 180, C = std::cos(A), S = std::sin(A);
  const int Pitch = Cheque ? 90 : 50, CellW = 25, GW = 20, GH = Cheque ? 28 : 30;
  const int Top = Cheque ? 120 : 150, Bottom = Cheque ? 640 : H - 150, Left = Cheque ? 150 : 150;
  uint32_t Seed = Cheque ? 1800 : 2550;
  for (int32_t Y = 0; Y < H; ++Y) {
    uint8_t* P = D->ScanLine(Y);
    for (int32_t X = 0; X < W; ++X, P += 3) {
      // (U, V) are the pixel's coordinates in the text's own frame; laying the glyph grid out
      // square in that frame makes it appear turned by PageSkew in the image.
      const double U = X * C + Y * S, V = Y * C - X * S;
      bool Ink = false;
      if (V >= Top && V < Bottom && U >= Left && U < W - Left) {
        // Line and Cell index the glyph grid; v and u place the pixel inside its Pitch-high,
        // CellW-wide cell.
        const int Line = int(V - Top) / Pitch, Cell = int(U - Left) / CellW;
        const int v = int(V - Top) % Pitch, u = int(U - Left) % CellW;
        const uint32_t Code = Hash(Line, Cell);
        // About one cell in nine is left blank (Code % 9 == 0), and the bits above the lowest four
        // choose the strokes.
        Ink = v < GH && u < GW && Code % 9 != 0 && GlyphInk(Code >> 4, u, v, GW, GH);
      }
      // On a cheque, the code line band (V 720..754) uses 38-wide cells from U 200, and its result
      // replaces any body-text ink there.
      if (Cheque && V >= 720 && V < 755 && U >= 200 && U < 1650) {
        const int Cell = int(U - 200) / 38, u = int(U - 200) % 38;
        // int(V) - 720 runs 0..34, which stays inside the 35-row glyph.
        Ink = u < 24 && GlyphInk(Hash(Cell, 13) >> 3, u, int(V) - 720, 24, 35);
      }
      // Drawn for every pixel, ink or paper, so the noise sequence does not depend on the page's
      // content; it adds 0..23 to each channel.
      const int Noise = int(NextRandom(Seed) % 24);
      // Byte 0 is read as blue and byte 2 as red elsewhere, so ink is dark blue and paper a warm
      // tint; a cheque's blue also gets a 19-pixel stripe, topping out at 190 + 23 + 18 = 231.
      P[0] = uint8_t(Ink ? 70 + Noise : 190 + Noise + (Cheque ? X % 19 : 0));
      P[1] = uint8_t(Ink ? 35 + Noise : 205 + Noise);
      P[2] = uint8_t(Ink ? 30 + Noise : 220 + Noise);
    }
  }
  return D;
}

enum TInput { Page, Cheque };

// The generated inputs in the formats the rows take, made once.
const TDIB& Input(TInput Which, TPixelFormat Format) {
  // One cached image per (input, format) pair, living until the program ends; every row reads from
  // here.
  static std::map<std::pair<int, int>, TDIBPtr> Made;
  // The first lookup inserts an empty slot, and std::map keeps this reference valid through the
  // insertion the recursive call below may make.
  auto& Slot = Made[{Which, Format}];
  if (!Slot) {
    if (Format == pf24bit)
      Slot = Which == Page ? MakeColour(2550, 3300, false) : MakeColour(1800, 825, true);
    else {
      // Grey and 1-bit inputs are derived from the cached colour picture, and 1-bit goes through
      // grey first, so every format shows the same page.
      Slot = Input(Which, pf24bit).Duplicate();
      Slot->TrueColorToGray256(gcWeighed, true, true, true);
      if (Format == pf1bit) Slot->Gray256ToMono();
    }
  }
  return *Slot;
}

// These names label the table and, with spaces replaced, form part of each benchmark's name.
const char* InputName(TInput Which, TPixelFormat Format) {
  const bool P = Which == Page;
  switch (Format) {
    case pf1bit: return P ? "1-bit page" : "1-bit cheque";
    case pf8bit: return P ? "8-bit page" : "8-bit cheque";
    // Covers pf24bit and any other format.
    default: return P ? "24-bit page" : "24-bit cheque";
  }
}

// ---- Peer images -------------------------------------------------------------------------------

#ifdef HALVE13B_WITH_LEPTONICA
struct PixFree {
  // pixDestroy takes the pointer's address and nulls only this local copy, which suits a
  // shared_ptr deleter.
  void operator()(PIX* P) const { pixDestroy(&P); }
};
using PixPtr = std::shared_ptr<PIX>;
PixPtr Own(PIX* P) { return PixPtr(P, PixFree()); }

// The same picture as a Leptonica image: 1-bit with ink as 1, 8-bit grey, 24-bit as 32-bit RGB.
PixPtr ToPix(const TDIB& D) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Leptonica's 24-bit colour images are 32 bits per pixel, so colour goes to depth 32.
  const int Depth = D.PixelFormat() == pf1bit ? 1 : D.PixelFormat() == pf8bit ? 8 : 32;
  PixPtr P = Own(pixCreate(W, H, Depth));
  pixSetResolution(P.get(), 300, 300);
  l_uint32* Data = pixGetData(P.get());
  const int32_t Wpl = pixGetWpl(P.get());
  // Leptonica's 1-bit images hold ink as 1; when our black is 0, each byte is inverted with XOR
  // 0xFF.
  const uint8_t Flip = D.PixelFormat() == pf1bit && D.GetBlackValue() == 0 ? 0xFF : 0;
  // Clears the padding bits past the width in the last byte: W 2550 leaves 2550 % 8 = 6 bits, so
  // the mask is 0xFC.
  const uint8_t LastMask = uint8_t(W % 8 == 0 ? 0xFF : 0xFF << (8 - W % 8));
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* S = D.ScanLine(Y);
    // The size_t product keeps the row offset from overflowing int on large images.
    l_uint32* L = Data + size_t(Y) * size_t(Wpl);
    if (Depth == 1) {
      const int32_t Bytes = (W + 7) / 8;
      for (int32_t I = 0; I < Bytes; ++I)
        SET_DATA_BYTE(L, I, uint8_t(S[I] ^ Flip) & (I == Bytes - 1 ? LastMask : 0xFF));
    } else if (Depth == 8) {
      for (int32_t X = 0; X < W; ++X) SET_DATA_BYTE(L, X, S[X]);
    } else {
      // Each source triple is read as blue, green, red; red is passed first as composeRGBPixel
      // expects.
      for (int32_t X = 0; X < W; ++X) composeRGBPixel(S[3 * X + 2], S[3 * X + 1], S[3 * X], L + X);
    }
  }
  return P;
}

// Peer inputs are made once, like ours.
PIX* PixInput(TInput Which, TPixelFormat Format) {
  // A cache like Input's; the PixFree deleters release these images only when the program ends.
  static std::map<std::pair<int, int>, PixPtr> Made;
  auto& Slot = Made[{Which, Format}];
  if (!Slot) Slot = ToPix(Input(Which, Format));
  return Slot.get();
}
#endif

#ifdef HALVE13B_WITH_OPENCV
// Copies rows byte for byte, W times channels per row; it is only called with 8-bit and 24-bit
// inputs, and the 24-bit byte order is kept for OpenCV's BGR.
const cv::Mat& MatInput(TInput Which, TPixelFormat Format) {
  static std::map<std::pair<int, int>, cv::Mat> Made;
  cv::Mat& M = Made[{Which, Format}];
  if (M.empty()) {
    const TDIB& D = Input(Which, Format);
    const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
    const int Channels = Format == pf24bit ? 3 : 1;
    M.create(H, W, Channels == 3 ? CV_8UC3 : CV_8UC1);
    for (int32_t Y = 0; Y < H; ++Y) std::memcpy(M.ptr(Y), D.ScanLine(Y), size_t(W) * size_t(Channels));
  }
  return M;
}
#endif

// ---- Rows --------------------------------------------------------------------------------------

// What an output shows of itself for the comparison: its size and one number.
struct Outcome {
  // -1 and NaN mark fields that were never set.
  int64_t W = -1, H = -1;
  double Value = std::nan("");
};

// How the outputs of a row must agree beside the size.
enum TAgree { agSize, agCount, agSkew, agIdentical };

// One prepared run: Run alone is timed; Result describes what it left, and everything the run
// made is freed with the trial, untimed.
struct Trial {
  // The only part inside the measured span.
  std::function<void()> Run;
  // Called untimed after Run, and only for the first trial of each case.
  std::function<Outcome()> Result;
};

struct Case {
  // Also ends the benchmark name and picks the table column.
  std::string Who;  // "halve13b", "Leptonica", "OpenCV"
  // Shown only in the list of calls under the table.
  std::string Call;
  // Called before every timed run, so its copies and allocations stay outside the time.
  std::function<Trial()> Prepare;
};

struct Row {
  std::string Operation, Input;
  // Chooses which checks Agreement applies to the results.
  TAgree Agree;
  std::vector<Case> Cases;
};

Outcome SizeOf(const TDIB& D, double Value = std::nan("")) { return {D.Width(), D.Height(), Value}; }

// Sums only UsedBytesPerLine of each row, so row padding never enters the sum that the
// identical-output check compares.
double PixelSum(const TDIB& D) {
  double S = 0;
  for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
    for (uint32_t X = 0; X < D.UsedBytesPerLine(); ++X) S += D.ScanLine(Y)[X];
  return S;
}

// Ours in place on a fresh copy of the input.
Case InPlace(TInput Which, TPixelFormat Format, std::string Call, std::function<void(TDIB&)> Op) {
  // The copy is made in Prepare, untimed, and both lambdas hold it, so it lives until the trial is
  // destroyed.
  return {"halve13b", std::move(Call), [=] {
            std::shared_ptr<TDIB> D = Input(Which, Format).Duplicate();
            return Trial{[D, Op] { Op(*D); }, [D] { return SizeOf(*D); }};
          }};
}

// Ours from the 8-bit page into an 8-bit target of its size, made beforehand.
Case IntoTarget(std::string Call, std::function<void(const TDIB&, TDIB&)> Op, bool Sum = false) {
  // The target is allocated in Prepare, so only the operation is timed; D refers to the cached
  // input, which outlives every trial.
  return {"halve13b", std::move(Call), [=] {
            const TDIB& D = Input(Page, pf8bit);
            auto T = std::make_shared<TDIB>();
            T->New(int32_t(D.Width()), int32_t(D.Height()), pf8bit, 300, 300);
            // Sum chooses whether Result also adds up the target's pixels.
            return Trial{[T, &D, Op] { Op(D, *T); },
                         [T, Sum] { return SizeOf(*T, Sum ? PixelSum(*T) : std::nan("")); }};
          }};
}

#ifdef HALVE13B_WITH_LEPTONICA
// A Leptonica call that makes a new image from the input.
Case PixMaker(TInput Which, TPixelFormat Format, std::string Call, std::function<PIX*(PIX*)> Op) {
  return {"Leptonica", std::move(Call), [=] {
            // Run fills Out and Result reads it; the image is freed with the trial, after the
            // clock has stopped.
            auto Out = std::make_shared<PixPtr>();
            PIX* In = PixInput(Which, Format);
            return Trial{[=] { *Out = Own(Op(In)); },
                         [Out] {
                           return Outcome{pixGetWidth(Out->get()), pixGetHeight(Out->get()), std::nan("")};
                         }};
          }};
}
#endif

#ifdef HALVE13B_WITH_OPENCV
// An OpenCV call that writes a matrix from the input. The output is kept from one trial to the
// next, as OpenCV's callers keep theirs, so that its pages are not faulted in again each time.
Case MatMaker(TInput Which, TPixelFormat Format, std::string Call,
              std::function<void(const cv::Mat&, cv::Mat&)> Op, bool Sum = false) {
  // Made once per case, not per trial, so every trial writes into the same matrix, which OpenCV
  // reallocates only when the size or type changes.
  auto Out = std::make_shared<cv::Mat>();
  return {"OpenCV", std::move(Call), [=] {
            const cv::Mat& In = MatInput(Which, Format);
            return Trial{[=, &In] { Op(In, *Out); },
                         [Out, Sum] {
                           // cv::sum returns per-channel totals; index 0 is the whole sum for
                           // these 1-channel outputs.
                           return Outcome{Out->cols, Out->rows, Sum ? cv::sum(*Out)[0] : std::nan("")};
                         }};
          }};
}
#endif

std::string TempDir() {
  static const std::string Dir = [] {
    // The process id keeps two runs at once from sharing files.
    auto P = std::filesystem::temp_directory_path() / ("peer_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(P);
    return P.string();
  }();
  return Dir;
}

// std::filesystem::file_size throws when the file is missing.
double FileSize(const std::string& Name) { return double(std::filesystem::file_size(Name)); }

// The 24-bit page as a BMP file for the load row, written once by our writer.
std::string PageFile() {
  // Written on the first call, which comes from a trial's Prepare, so the writing is never timed.
  static const std::string Name = [] {
    const std::string N = TempDir() + "/page24.bmp";
    Input(Page, pf24bit).SaveBMPToFile(N);
    return N;
  }();
  return Name;
}

std::vector<Row> Rows() {
  std::vector<Row> R;
  // The returned reference is only good until the next Add, since push_back may move the vector;
  // each row finishes its cases first.
  auto Add = [&](std::string Op, TInput Which, TPixelFormat F, TAgree Agree) -> Row& {
    R.push_back({std::move(Op), InputName(Which, F), Agree, {}});
    return R.back();
  };

  // Rotation by nearest neighbour, same size, white brought in.
  for (TPixelFormat F : {pf8bit, pf1bit}) {
    Row& Rw = Add("Rotate nearest", Page, F, agSize);
    // GetWhiteValue gives the fill that is white for the image's own format.
    Rw.Cases.push_back(InPlace(Page, F, "Rotate(2.5, false, white)", [](TDIB& D) {
      D.Rotate(RotateAngle, false, D.GetWhiteValue());
    }));
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back(PixMaker(Page, F, "pixRotate shear", [](PIX* P) {
      // Leptonica takes radians where ours takes degrees.
      return pixRotate(P, float(RotateAngle * Pi / 180), L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
    }));
#endif
#ifdef HALVE13B_WITH_OPENCV
    // Only the 8-bit input has an OpenCV case: MatInput copies one byte per pixel.
    if (F == pf8bit)
      Rw.Cases.push_back(MatMaker(Page, F, "cv::warpAffine nearest", [](const cv::Mat& In, cv::Mat& Out) {
        // Turns about the image centre at scale 1, keeping the input's size and filling with 255;
        // the angle's sign is flipped from the one given the other libraries.
        const cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(In.cols / 2.0f, In.rows / 2.0f), -RotateAngle, 1.0);
        cv::warpAffine(In, Out, M, In.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(255));
      }));
#endif
  }

  // Colour rotation by nearest neighbour, same size, white brought in.
  for (TInput Which : {Page, Cheque}) {
    Row& Rw = Add("Rotate nearest", Which, pf24bit, agSize);
    Rw.Cases.push_back(InPlace(Which, pf24bit, "Rotate(1.5, false, white)", [](TDIB& D) {
      // 0xFFFFFF is white in 24-bit.
      D.Rotate(ColourAngle, false, 0xFFFFFF);
    }));
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back(PixMaker(Which, pf24bit, "pixRotate shear", [](PIX* P) {
      return pixRotate(P, float(ColourAngle * Pi / 180), L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
    }));
#endif
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(Which, pf24bit, "cv::warpAffine nearest", [](const cv::Mat& In, cv::Mat& Out) {
      const cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(In.cols / 2.0f, In.rows / 2.0f), -ColourAngle, 1.0);
      cv::warpAffine(In, Out, M, In.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    }));
#endif
  }

  // Two shears straightening the page, same size.
  for (TPixelFormat F : {pf1bit, pf8bit}) {
    Row& Rw = Add("CorrectSkew two shears", Page, F, agSize);
    Rw.Cases.push_back(InPlace(Page, F, "CorrectSkew(1, 1, white, true, false)", [](TDIB& D) {
      // Both angles are the known turn of the generated text, so the outputs can be compared at
      // equal work.
      D.CorrectSkew(PageSkew, PageSkew, D.GetWhiteValue(), true, false);
    }));
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back(PixMaker(Page, F, "pixRotate shear", [](PIX* P) {
      // The same work as one shear rotation through the page's angle.
      return pixRotate(P, float(PageSkew * Pi / 180), L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
    }));
#endif
  }

  // Box-average halving.
  {
    Row& Rw = Add("Scale 1/2 box average", Page, pf8bit, agSize);
    Rw.Cases.push_back(InPlace(Page, pf8bit, "Scale(W/2, H/2, true)", [](TDIB& D) {
      // In place, the 8-bit page drops to 1275 x 1650.
      D.Scale(int32_t(D.Width() / 2), int32_t(D.Height() / 2), true);
    }));
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(Page, pf8bit, "cv::resize INTER_AREA", [](const cv::Mat& In, cv::Mat& Out) {
      // INTER_AREA averages whole 2 x 2 boxes for an exact halving.
      cv::resize(In, Out, cv::Size(In.cols / 2, In.rows / 2), 0, 0, cv::INTER_AREA);
    }));
#endif
  }
  {
    Row& Rw = Add("Scale 1/2 box average", Page, pf24bit, agSize);
    // The 24-bit row uses ScaledCopy, which leaves the input as it was, so the cached page is used
    // without a copy and the new image is kept in Out.
    Rw.Cases.push_back({"halve13b", "ScaledCopy(W/2, H/2)", [] {
                          auto Out = std::make_shared<TDIBPtr>();
                          const TDIB& D = Input(Page, pf24bit);
                          return Trial{[Out, &D] { *Out = D.ScaledCopy(int32_t(D.Width() / 2), int32_t(D.Height() / 2)); },
                                       [Out] { return SizeOf(**Out); }};
                        }});
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(Page, pf24bit, "cv::resize INTER_AREA", [](const cv::Mat& In, cv::Mat& Out) {
      cv::resize(In, Out, cv::Size(In.cols / 2, In.rows / 2), 0, 0, cv::INTER_AREA);
    }));
#endif
  }
  {
    Row& Rw = Add("Scale 1/2 box average", Page, pf1bit, agSize);
    Rw.Cases.push_back(InPlace(Page, pf1bit, "Scale(W/2, H/2, true)", [](TDIB& D) {
      D.Scale(int32_t(D.Width() / 2), int32_t(D.Height() / 2), true);
    }));
#ifdef HALVE13B_WITH_LEPTONICA
    // Rank level 2 sets an output pixel when at least 2 of its 4 source pixels are ink.
    Rw.Cases.push_back(PixMaker(Page, pf1bit, "pixReduceRankBinary2 level 2",
                                [](PIX* P) { return pixReduceRankBinary2(P, 2, nullptr); }));
#endif
  }
  // Leptonica samples a 1-bit image at any factor; ours both averages and samples.
  for (const bool Interpolate : {true, false}) {
    Row& Rw = Add(Interpolate ? "Scale 2/3 box average" : "Scale 2/3 nearest", Page, pf1bit, agSize);
    Rw.Cases.push_back(InPlace(Page, pf1bit, Interpolate ? "Scale(2W/3, 2H/3, true)" : "Scale(2W/3, 2H/3, false)",
                               [Interpolate](TDIB& D) {
                                 // For 2550 x 3300 the target is 1700 x 2200.
                                 D.Scale(int32_t(D.Width() * 2 / 3), int32_t(D.Height() * 2 / 3), Interpolate);
                               }));
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back(PixMaker(Page, pf1bit, "pixScale 2/3",
                                [](PIX* P) { return pixScale(P, 2.0f / 3, 2.0f / 3); }));
#endif
  }

  // Colour to grey.
  for (TInput Which : {Page, Cheque}) {
    Row& Rw = Add("TrueColorToGray256", Which, pf24bit, agSize);
    Rw.Cases.push_back(InPlace(Which, pf24bit, "TrueColorToGray256(gcWeighed)", [](TDIB& D) {
      // The same flags Input uses to make the grey inputs.
      D.TrueColorToGray256(gcWeighed, true, true, true);
    }));
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(Which, pf24bit, "cv::cvtColor BGR2GRAY", [](const cv::Mat& In, cv::Mat& Out) {
      // BGR order matches the 24-bit byte order copied by MatInput.
      cv::cvtColor(In, Out, cv::COLOR_BGR2GRAY);
    }));
#endif
  }

  // Skew detection: the magnitudes of the angles found must agree.
  for (TPixelFormat F : {pf1bit, pf8bit}) {
    // agSkew compares absolute angles, allowing 0.2 degrees between ours and each peer.
    Row& Rw = Add("DetectSkew", Page, F, agSkew);
    // Detection only reads the image, so the cached input is used without a copy.
    Rw.Cases.push_back({"halve13b", "DetectSkew(7, 0, 0, 0)", [F] {
                          auto Angle = std::make_shared<double>(0);
                          const TDIB& D = Input(Page, F);
                          return Trial{[Angle, &D] { *Angle = D.DetectSkew(SkewRange, 0.0, 0, 0); },
                                       [Angle, &D] { return SizeOf(D, std::fabs(*Angle)); }};
                        }});
#ifdef HALVE13B_WITH_LEPTONICA
    // For 8-bit input Leptonica first thresholds at 128 inside the timed run, so its time includes
    // binarisation.
    Rw.Cases.push_back({"Leptonica", F == pf1bit ? "pixFindSkew" : "pixThresholdToBinary + pixFindSkew", [F] {
                          auto Angle = std::make_shared<float>(0);
                          PIX* P = PixInput(Page, F);
                          return Trial{[Angle, P, F] {
                                         float Conf = 0;
                                         if (F == pf1bit) {
                                           pixFindSkew(P, Angle.get(), &Conf);
                                         } else {
                                           // B releases the binary image when it goes out of scope
                                           // inside Run, so the release is timed too.
                                           PixPtr B = Own(pixThresholdToBinary(P, 128));
                                           pixFindSkew(B.get(), Angle.get(), &Conf);
                                         }
                                       },
                                       [Angle, P] {
                                         // No image is produced, so the size reported is the
                                         // input's.
                                         return Outcome{pixGetWidth(P), pixGetHeight(P), std::fabs(*Angle)};
                                       }};
                        }});
#endif
  }

  // 8-connected components: the counts must agree.
  for (TInput Which : {Page, Cheque}) {
    Row& Rw = Add("SegmentBlob 8-connected", Which, pf1bit, agCount);
    // SegmentBlob fills the list; its count is the number compared.
    Rw.Cases.push_back({"halve13b", "SegmentBlob(ctFull, 0, 0, 0)", [Which] {
                          auto L = std::make_shared<TBlobList>();
                          const TDIB& D = Input(Which, pf1bit);
                          return Trial{[L, &D] { D.SegmentBlob(ctFull, 0, 0, 0, L.get(), -1); },
                                       [L, &D] { return SizeOf(D, L->Count()); }};
                        }});
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back({"Leptonica", "pixConnComp 8", [Which] {
                          // Result reads the count from the box array and then destroys it.
                          auto B = std::make_shared<BOXA*>(nullptr);
                          PIX* P = PixInput(Which, pf1bit);
                          // With a null PIXA only the boxes are built.
                          return Trial{[B, P] { *B = pixConnComp(P, nullptr, 8); },
                                       [B, P] {
                                         const Outcome O{pixGetWidth(P), pixGetHeight(P), double(boxaGetCount(*B))};
                                         boxaDestroy(B.get());
                                         return O;
                                       }};
                        }});
#endif
  }

  // Thinning to 8-connected skeletons. Leptonica thins by other rules, so its skeleton differs:
  // the times compare, the outputs only in size.
  struct Thinning {
    const char* Operation;
    const char* Call;
    // Captureless lambdas convert to this plain function pointer.
    void (*Op)(TDIB&);
  };
  for (const Thinning& T : {Thinning{"Thin 8-connected", "Thin(true)", [](TDIB& D) { D.Thin(true); }},
                            Thinning{"ThinCHR", "ThinCHR(nullptr)", [](TDIB& D) { D.ThinCHR(nullptr); }}})
    for (TInput Which : {Page, Cheque}) {
      Row& Rw = Add(T.Operation, Which, pf1bit, agSize);
      // The function pointer is wrapped in InPlace's std::function.
      Rw.Cases.push_back(InPlace(Which, pf1bit, T.Call, T.Op));
#ifdef HALVE13B_WITH_LEPTONICA
      // Both of our thinning rows are compared with this one Leptonica call.
      Rw.Cases.push_back(PixMaker(Which, pf1bit, "pixThinConnected(L_THIN_FG, 8, 0), another skeleton",
                                  [](PIX* P) { return pixThinConnected(P, L_THIN_FG, 8, 0); }));
#endif
    }

  // Box mean over a 7 x 7 window (5 reaches 3 pixels to each side).
  {
    Row& Rw = Add("CalcMeanArea8Bit", Page, pf8bit, agSize);
    // Writes into a separate target made in Prepare, so only the averaging is timed.
    Rw.Cases.push_back(IntoTarget("CalcMeanArea8Bit(T, 5, 5)", [](const TDIB& D, TDIB& T) {
      D.CalcMeanArea8Bit(T, 5, 5);
    }));
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(Page, pf8bit, "cv::blur 7x7", [](const cv::Mat& In, cv::Mat& Out) {
      cv::blur(In, Out, cv::Size(7, 7));
    }));
#endif
  }

  // Local-mean binarisation.
  {
    Row& Rw = Add("DynamicThresholdAverage", Page, pf8bit, agSize);
    Rw.Cases.push_back(InPlace(Page, pf8bit, "DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255)", [](TDIB& D) {
      // The final false is passed beyond what the Call text shows.
      D.DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
    }));
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(Page, pf8bit, "cv::adaptiveThreshold mean 7", [](const cv::Mat& In, cv::Mat& Out) {
      // Block size 7; the threshold is the local mean minus 10.
      cv::adaptiveThreshold(In, Out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 7, 10);
    }));
#endif
  }

  // Sobel magnitude min(|gx| + |gy|, 255) with the edge repeated: the outputs are identical.
  {
    // agIdentical needs exactly equal pixel sums.
    Row& Rw = Add("Sobel magnitude", Page, pf8bit, agIdentical);
    // true makes Result compute PixelSum of the target.
    Rw.Cases.push_back(IntoTarget(
        "Sobel(&M, nullptr, nullptr)", [](const TDIB& D, TDIB& M) { D.Sobel(&M, nullptr, nullptr); }, true));
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back(MatMaker(
        Page, pf8bit, "2 cv::Sobel + |gx| + |gy|",
        [](const cv::Mat& In, cv::Mat& Out) {
          // Static, so these buffers are reused from trial to trial.
          static cv::Mat Gx, Gy, Ax, Ay;  // kept, as the output is
          cv::Sobel(In, Gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
          cv::Sobel(In, Gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
          // Each magnitude saturates at 255 and cv::add saturates again, giving min(|gx| + |gy|,
          // 255): gx 300 and gy 10 give 255 + 10, clipped to 255.
          cv::convertScaleAbs(Gx, Ax);
          cv::convertScaleAbs(Gy, Ay);
          cv::add(Ax, Ay, Out);
        },
        true));
#endif
  }

  // Gaussian blur with the edge repeated; OpenCV picks its kernel size from sigma as ours does.
  for (const int Sigma : {1, 2, 3})
    for (TInput Which : {Page, Cheque}) {
      Row& Rw = Add("GaussianBlur sigma " + std::to_string(Sigma), Which, pf8bit, agSize);
      Rw.Cases.push_back(InPlace(Which, pf8bit, "GaussianBlur(sigma)", [Sigma](TDIB& D) { D.GaussianBlur(Sigma); }));
#ifdef HALVE13B_WITH_OPENCV
      Rw.Cases.push_back(MatMaker(Which, pf8bit, "cv::GaussianBlur sigma, replicated edge",
                                  [Sigma](const cv::Mat& In, cv::Mat& Out) {
                                    // Size(0, 0) makes OpenCV derive the kernel size from sigma.
                                    cv::GaussianBlur(In, Out, cv::Size(0, 0), Sigma, Sigma, cv::BORDER_REPLICATE);
                                  }));
#endif
    }

  // Convolution with the edge repeated: a sharpening kernel of whole numbers (centre 9, rim -1)
  // and Gaussian weights of standard deviation size / 4, divided by their sum.
  struct KernelCase {
    const char* Name;
    int Size;
    bool Whole;
  };
  for (const KernelCase& KC : {KernelCase{"Convolve 3x3 whole", 3, true}, KernelCase{"Convolve 3x3 fractional", 3, false},
                               KernelCase{"Convolve 7x7 fractional", 7, false}})
    for (TInput Which : {Page, Cheque}) {
      // Shared by our case's lambda, so the kernel lives as long as the row.
      auto K = std::make_shared<TKernel>();
      CreateKernel(*K, KC.Size, KC.Size, 0);
      // h is the centre index: 1 for size 3, 3 for size 7.
      const int h = KC.Size / 2;
      double Sum = 0;
      for (int i = 0; i < KC.Size; ++i)
        for (int j = 0; j < KC.Size; ++j) {
          // s is the standard deviation: 0.75 for size 3, 1.75 for size 7.
          const double s = KC.Size / 4.0, dx = i - h, dy = j - h;
          // The whole kernel's 9 centre and eight -1 rims sum to 1; Gaussian weights peak at 1 in
          // the centre and are divided by Sum later.
          const double v = KC.Whole ? (i == h && j == h ? KC.Size * KC.Size : -1)
                                    : std::exp(-(dx * dx + dy * dy) / (2 * s * s));
          K->Values[size_t(i)][size_t(j)] = v;
          Sum += v;
        }
      Row& Rw = Add(KC.Name, Which, pf8bit, agSize);
      Rw.Cases.push_back(InPlace(Which, pf8bit, "Convolve(K, sum of K, 0, false)",
                                 [K, Sum](TDIB& D) { D.Convolve(*K, Sum, 0, false); }));
#ifdef HALVE13B_WITH_OPENCV
      cv::Mat Kernel(KC.Size, KC.Size, CV_32F);
      for (int i = 0; i < KC.Size; ++i)
        for (int j = 0; j < KC.Size; ++j) Kernel.at<float>(j, i) = float(K->Values[size_t(i)][size_t(j)] / Sum);
      Rw.Cases.push_back(MatMaker(Which, pf8bit, "cv::filter2D K / sum, replicated edge",
                                  [Kernel](const cv::Mat& In, cv::Mat& Out) {
                                    // Depth -1 keeps 8-bit output, the anchor is the centre and
                                    // nothing is added.
                                    cv::filter2D(In, Out, -1, Kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
                                  }));
#endif
    }

  // BMP files: the sizes of the files must agree.
  for (TPixelFormat F : {pf8bit, pf1bit}) {
    // agCount here compares the written file sizes exactly.
    Row& Rw = Add("BMP save", Page, F, agCount);
    // Each format and library writes its own file, which each trial overwrites.
    const std::string Base = TempDir() + "/save" + (F == pf1bit ? "1" : "8");
    Rw.Cases.push_back({"halve13b", "SaveBMPToFile", [F, Base] {
                          const std::string N = Base + "-ours.bmp";
                          const TDIB& D = Input(Page, F);
                          // The file size is read after the run, untimed.
                          return Trial{[N, &D] { D.SaveBMPToFile(N); }, [N, &D] { return SizeOf(D, FileSize(N)); }};
                        }});
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back({"Leptonica", "pixWrite IFF_BMP", [F, Base] {
                          const std::string N = Base + "-lept.bmp";
                          PIX* P = PixInput(Page, F);
                          return Trial{[N, P] { pixWrite(N.c_str(), P, IFF_BMP); },
                                       [N, P] { return Outcome{pixGetWidth(P), pixGetHeight(P), FileSize(N)}; }};
                        }});
#endif
#ifdef HALVE13B_WITH_OPENCV
    // Only the 8-bit input, as MatInput has no 1-bit form.
    if (F == pf8bit)
      Rw.Cases.push_back({"OpenCV", "cv::imwrite .bmp", [F, Base] {
                            const std::string N = Base + "-cv.bmp";
                            const cv::Mat& M = MatInput(Page, F);
                            return Trial{[N, &M] { cv::imwrite(N, M); },
                                         [N, &M] { return Outcome{M.cols, M.rows, FileSize(N)}; }};
                          }});
#endif
  }
  {
    Row& Rw = Add("BMP load", Page, pf24bit, agSize);
    Rw.Cases.push_back({"halve13b", "LoadFromFile", [] {
                          auto D = std::make_shared<TDIB>();
                          // The first call writes the file, untimed, in Prepare.
                          const std::string N = PageFile();
                          return Trial{[D, N] { D->LoadFromFile(N); }, [D] { return SizeOf(*D); }};
                        }});
#ifdef HALVE13B_WITH_LEPTONICA
    Rw.Cases.push_back({"Leptonica", "pixRead", [] {
                          auto P = std::make_shared<PixPtr>();
                          const std::string N = PageFile();
                          return Trial{[P, N] { *P = Own(pixRead(N.c_str())); },
                                       [P] {
                                         return Outcome{pixGetWidth(P->get()), pixGetHeight(P->get()), std::nan("")};
                                       }};
                        }});
#endif
#ifdef HALVE13B_WITH_OPENCV
    Rw.Cases.push_back({"OpenCV", "cv::imread", [] {
                          auto M = std::make_shared<cv::Mat>();
                          const std::string N = PageFile();
                          // IMREAD_UNCHANGED keeps the file's channels as they are.
                          return Trial{[M, N] { *M = cv::imread(N, cv::IMREAD_UNCHANGED); },
                                       [M] { return Outcome{M->cols, M->rows, std::nan("")}; }};
                        }});
#endif
  }
  return R;
}

// ---- Timing and the table ----------------------------------------------------------------------

struct Measured {
  // One entry per timed iteration across all repetitions; the table takes their median.
  std::vector<double> Seconds;
  Outcome Result;
  // Set by the first trial, so later trials' outputs are never inspected.
  bool HasResult = false;
};

// A function-local static, so the registered benchmarks and PrintTable share one map.
std::map<std::string, Measured>& Measures() {
  static std::map<std::string, Measured> M;
  return M;
}

// Spaces become underscores, so "Sobel magnitude", "8-bit page" and "halve13b" give
// Sobel_magnitude/8-bit_page/halve13b, which a filter can match.
std::string Key(const Row& R, const std::string& Who) {
  std::string K = R.Operation + "/" + R.Input + "/" + Who;
  std::replace(K.begin(), K.end(), ' ', '_');
  return K;
}

void TimeCase(benchmark::State& State, const Case& C, const std::string& Name) {
  // The entry is created as soon as a case runs; PrintTable treats an empty Seconds as not run.
  Measured& M = Measures()[Name];
  for (auto _ : State) {
    // Prepare, and the trial's destruction at the end of the iteration, fall outside T0..T1; with
    // manual time only SetIterationTime counts.
    Trial T = C.Prepare();
    const auto T0 = std::chrono::steady_clock::now();
    T.Run();
    const auto T1 = std::chrono::steady_clock::now();
    const double S = std::chrono::duration<double>(T1 - T0).count();
    State.SetIterationTime(S);
    M.Seconds.push_back(S);
    if (!M.HasResult) {
      M.Result = T.Result();
      M.HasResult = true;
    }
  }
}

// V must not be empty; callers skip empty entries. An even count averages the middle two: {1, 2,
// 3, 4} gives 2.5.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// Says on stderr which case runs, and nothing else: the table is the report.
class ProgressReporter : public benchmark::BenchmarkReporter {
public:
  // Returning true lets the run go on without printing the context.
  bool ReportContext(const Context&) override { return true; }
  // Prints only the first repetition's iteration run, one line per benchmark; other repetitions
  // and aggregates stay silent.
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && R.repetition_index == 0)
        std::fprintf(stderr, "  timed %s\n", R.run_name.function_name.c_str());
  }
};

// Done holds ours first, then each peer that ran, and every result is compared with ours.
std::string Agreement(const Row& R, const std::vector<const Measured*>& Done) {
  const Outcome& O = Done.front()->Result;
  for (const Measured* M : Done)
    if (M->Result.W != O.W || M->Result.H != O.H) return "SIZES DIFFER";
  char Buf[96];
  switch (R.Agree) {
    // An empty cell when only ours ran and there is nothing to compare.
    case agSize: return Done.size() > 1 ? "same size" : "";
    case agCount:
      for (const Measured* M : Done)
        if (M->Result.Value != O.Value) return "COUNTS DIFFER";
      std::snprintf(Buf, sizeof Buf, "same size, same count %.0f", O.Value);
      return Buf;
    case agSkew: {
      std::string S = "same size, |skew|";
      for (const Measured* M : Done) {
        std::snprintf(Buf, sizeof Buf, " %.2f", M->Result.Value);
        S += Buf;
        // Within 0.2 degrees passes: 1.00 against 1.15 does, 1.00 against 1.25 is flagged.
        if (std::fabs(M->Result.Value - O.Value) > 0.2) S += " (DIFFERS)";
      }
      return S;
    }
    case agIdentical:
      for (const Measured* M : Done)
        if (M->Result.Value != O.Value) return "PIXEL SUMS DIFFER";
      return Done.size() > 1 ? "same size, same pixel sum" : "";
  }
  return "";
}

void PrintTable(const std::vector<Row>& All) {
  // Fixed column order of the peers.
  const char* Peers[] = {"Leptonica", "OpenCV"};
  std::printf("\n%-26s %-14s %10s %10s %10s %7s  %s\n", "operation", "input", "halve13b", "Leptonica",
              "OpenCV", "ratio", "outputs");
  std::printf("%-26s %-14s %10s %10s %10s %7s\n", "", "", "ms", "ms", "ms", "");
  for (const Row& R : All) {
    auto Find = [&](const std::string& Who) -> const Measured* {
      auto It = Measures().find(Key(R, Who));
      return It == Measures().end() || It->second.Seconds.empty() ? nullptr : &It->second;
    };
    const Measured* Ours = Find("halve13b");
    // Rows whose own case was filtered out are left out of the table.
    if (!Ours) continue;
    std::vector<const Measured*> Done{Ours};
    double Best = 0;
    std::string Cols;
    char Buf[64];
    for (const char* P : Peers) {
      const Measured* M = Find(P);
      if (M) {
        const double Ms = Median(M->Seconds) * 1e3;
        // Best is the lowest peer median; 0 means no peer has been seen yet.
        Best = Best == 0 ? Ms : std::min(Best, Ms);
        Done.push_back(M);
        std::snprintf(Buf, sizeof Buf, " %10.2f", Ms);
      } else {
        std::snprintf(Buf, sizeof Buf, " %10s", "-");
      }
      Cols += Buf;
    }
    const double OursMs = Median(Ours->Seconds) * 1e3;
    // Stays "-" when no peer ran.
    char Ratio[16] = "      -";
    // Above 1 ours is slower: 12 ms against a best of 8 ms prints 1.50.
    if (Best > 0) std::snprintf(Ratio, sizeof Ratio, "%7.2f", OursMs / Best);
    std::printf("%-26s %-14s %10.2f%s %s  %s\n", R.Operation.c_str(), R.Input.c_str(), OursMs, Cols.c_str(), Ratio,
                Agreement(R, Done).c_str());
  }
  std::printf("\nratio = halve13b / best peer (medians, single thread); calls:\n");
  for (const Row& R : All) {
    // Only rows whose own case ran get a line in the list of calls.
    if (!Measures().count(Key(R, "halve13b"))) continue;
    std::string Calls;
    for (const Case& C : R.Cases) Calls += (Calls.empty() ? "" : "; ") + C.Who + ": " + C.Call;
    std::printf("  %s, %s: %s\n", R.Operation.c_str(), R.Input.c_str(), Calls.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef HALVE13B_WITH_OPENCV
  // 0 turns off OpenCV's own threads.
  cv::setNumThreads(0);  // single thread, as ours
#endif
#ifdef HALVE13B_WITH_LEPTONICA
  // Only errors from Leptonica are printed.
  setMsgSeverity(L_SEVERITY_ERROR);
#endif
  benchmark::Initialize(&argc, argv);
  // An unknown argument ends the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The registered lambdas hold references into All, so it must outlive RunSpecifiedBenchmarks.
  const std::vector<Row> All = Rows();
  for (const Row& R : All)
    for (const Case& C : R.Cases) {
      const std::string Name = Key(R, C.Who);
      // Each case runs for at least 0.05 s per repetition, five repetitions, all adding to the
      // same Measured entry.
      benchmark::RegisterBenchmark(Name.c_str(), [&C, Name](benchmark::State& S) { TimeCase(S, C, Name); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.05)
          ->Repetitions(5);
    }
  ProgressReporter Progress;
  // The progress reporter replaces the console output; the table follows.
  benchmark::RunSpecifiedBenchmarks(&Progress);
  benchmark::Shutdown();
  PrintTable(All);
  // Removes the BMP files written during the run.
  std::filesystem::remove_all(TempDir());
  return 0;
}
