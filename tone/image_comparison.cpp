// How alike two images are: nearest-match distance, Pearson correlations and grey similarity.
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "tone/messages.h"

namespace {

// Target must hold the Width by Height window of Source whose top left is (XT, YT).
void RequireWindow(const TDIB& Source, const TDIB& Target, int32_t XT, int32_t YT) {
  Source.RequireImage();
  Target.RequireImage();
  if (XT < 0 || YT < 0 || int64_t(XT) + Source.Width() > Target.Width() ||
      int64_t(YT) + Source.Height() > Target.Height())
    throw EHalvenmoricException(msgSameSize);
}

std::vector<uint8_t> WeighedGreys(const TDIB& D, int32_t W, int32_t H) {
  std::vector<uint8_t> G(size_t(W) * size_t(H));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) G[size_t(y) * size_t(W) + size_t(x)] = D.GetPixelGray(x, y, gcWeighed);
  return G;
}

double Scale(const TDIB& D) { return D.PixelFormat() == pf1bit ? 1.0 : 255.0; }

// The mean of Count pixel values from their exact integer sum, kept as whole part and remainder,
// so that a uniform image's deviations are exactly 0 rather than a rounding error.
class TExactMean {
public:
  TExactMean(int64_t Sum, int64_t Count) : FWhole(Sum / Count), FRest(Sum % Count), FCount(Count) {}
  double Deviation(int32_t v) const { return double(v - FWhole) - double(FRest) / double(FCount); }

private:
  int64_t FWhole, FRest, FCount;
};

// Pearson correlation of Source with the window of Target at (XT, YT): means over all pixels,
// the sums of the second pass over the black pixels of Mask (all pixels without one).
double CorrelationOver(const TDIB& Source, const TDIB& Target, int32_t XT, int32_t YT, const TDIB* Mask) {
  const int32_t W = int32_t(Source.Width()), H = int32_t(Source.Height());
  const double ScaleS = Scale(Source), ScaleT = Scale(Target);
  int64_t SumS = 0, SumT = 0;
  for (int32_t j = 0; j < H; ++j)
    for (int32_t i = 0; i < W; ++i) {
      SumS += Source.GetPixelValue(i, j);
      SumT += Target.GetPixelValue(XT + i, YT + j);
    }
  const int64_t Count = int64_t(W) * H;
  const TExactMean ms(SumS, Count), mt(SumT, Count);
  const int32_t Black = Mask ? Mask->GetBlackValue() : 0;
  double Stt = 0, Sss = 0, Sst = 0;
  for (int32_t j = 0; j < H; ++j)
    for (int32_t i = 0; i < W; ++i) {
      if (Mask && Mask->GetPixelValue(i, j) != Black) continue;
      const double s = ms.Deviation(Source.GetPixelValue(i, j)) / ScaleS;
      const double t = mt.Deviation(Target.GetPixelValue(XT + i, YT + j)) / ScaleT;
      Stt += t * t;
      Sss += s * s;
      Sst += s * t;
    }
  if (Stt == 0 || Sss == 0) return 0;
  return Sst / std::sqrt(Stt * Sss);
}

bool SameSize(const TDIB& A, const TDIB& B) { return A.Width() == B.Width() && A.Height() == B.Height(); }

}  // namespace

int32_t FilterOps::Distance(const TDIB& ATargetDIB) const {
  const TDIB& S = self();
  RequireWindow(S, ATargetDIB, 0, 0);
  const int32_t W = int32_t(S.Width()), H = int32_t(S.Height());
  const std::vector<uint8_t> Gs = WeighedGreys(S, W, H), Gt = WeighedGreys(ATargetDIB, W, H);
  auto At = [W](int32_t x, int32_t y) { return size_t(y) * size_t(W) + size_t(x); };
  const int32_t R = (W / 2 + H / 2) / 2;
  int32_t Sum = 0;
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t g = Gs[At(x, y)];
      if (g == Gt[At(x, y)]) continue;
      int32_t Add = -1;
      // Square r holds no match nearer than its border, so only its border is read.
      for (int32_t r = 1; r <= R; ++r) {
        int32_t Best = -1;
        auto Try = [&](int32_t xx, int32_t yy) {
          if (xx < 0 || xx >= W || Gt[At(xx, yy)] != g) return;
          const int32_t d = (x - xx) * (x - xx) + (y - yy) * (y - yy);
          if (Best < 0 || d < Best) Best = d;
        };
        for (int32_t yy = std::max(0, y - r); yy <= std::min(H - 1, y + r); ++yy) {
          if (yy == y - r || yy == y + r) {
            for (int32_t xx = x - r; xx <= x + r; ++xx) Try(xx, yy);
          } else {
            Try(x - r, yy);
            Try(x + r, yy);
          }
        }
        if (Best >= 0) {
          Add = Best;
          break;
        }
      }
      // 2 R^2 may not fit on extreme shapes; only a pixel without a match needs it.
      if (Add < 0) Add = chk::mul(2, chk::mul(R, R));
      Sum = chk::add(Sum, Add);
    }
  return Sum;
}

double FilterOps::Correlation(const TDIB& ATargetDIB) const {
  const TDIB& S = self();
  S.RequireImage();
  ATargetDIB.RequireImage();
  if (!SameSize(S, ATargetDIB)) throw EHalvenmoricException(msgCorrelationSameSize);
  return CorrelationOver(S, ATargetDIB, 0, 0, nullptr);
}

double FilterOps::CorrelationAt(const TDIB& ATargetDIB, int32_t XT, int32_t YT) const {
  RequireWindow(self(), ATargetDIB, XT, YT);
  return CorrelationOver(self(), ATargetDIB, XT, YT, nullptr);
}

double FilterOps::CorrelationWithMask(const TDIB& ATargetDIB, const TDIB& AMask) const {
  const TDIB& S = self();
  S.RequireImage();
  ATargetDIB.RequireImage();
  AMask.RequireImage();
  if (!SameSize(S, ATargetDIB)) throw EHalvenmoricException(msgCorrelationSameSize);
  if (!SameSize(S, AMask)) throw EHalvenmoricException(msgCorrelationMaskSize);
  if (AMask.PixelFormat() != pf1bit) throw EHalvenmoricException(msgCorrelationMask1Bit);
  return CorrelationOver(S, ATargetDIB, 0, 0, &AMask);
}

double FilterOps::GraySimilarity(const TDIB& Template) const {
  const TDIB& S = self();
  S.RequireFormat(pf8bit);
  Template.RequireFormat(pf8bit);
  RequireWindow(S, Template, 0, 0);
  const int32_t W = int32_t(S.Width()), H = int32_t(S.Height());
  std::vector<uint8_t> d(size_t(W) * size_t(H));
  int64_t Sum = 0;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* A = S.ScanLine(y);
    const uint8_t* B = Template.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t v = uint8_t(std::clamp(A[x] - B[x] + 128, 0, 255));
      d[size_t(y) * size_t(W) + size_t(x)] = v;
      Sum += v;
    }
  }
  const int64_t Count = int64_t(W) * H;
  const int64_t m = Sum / Count;
  int64_t V = 0;
  for (const uint8_t v : d) V += (v - m) * (v - m);
  const int64_t N = std::max(Count * m * m, Count * (128 - m) * (128 - m));
  return double(100.0L - static_cast<long double>(V) / static_cast<long double>(N) * 100.0L);
}
