// Row and column projections, geometric moments and the matching of two images' projections.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/projection_ops.h"
#include "platform/global_memory.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

using platform::HGLOBAL;

namespace {

int64_t ProjectionCount(const TDIB& Img, bool Horizontal, double Step) {
  Img.RequireImage();
  if (!(Step >= 1)) throw EHalvenmoricException(msgInvalidProjectionStep);
  return rtl::Round((long double)(Horizontal ? Img.Height() : Img.Width()) / Step);
}

// Writes Count entries of the projection to Out.
void Project(TDIB& Img, bool Horizontal, double Step, bool Cumulative, int64_t* Out, int64_t Count) {
  const int64_t W = Img.Width(), H = Img.Height();
  const int64_t Last = (Horizontal ? H : W) - 1;
  // Entry i belongs to row (column) Round(i x Step); the clamp only guards the rounding.
  auto Sample = [&](int64_t i) { return std::min(rtl::Round((long double)i * Step), Last); };
  switch (Img.PixelFormat()) {
    case pf1bit: {
      const bool BlackIsOne = Img.GetBlackValue() == 1;
      if (Horizontal) Img.BlankUnusedPixel(true);
      for (int64_t i = 0; i < Count; ++i) {
        const int32_t At = int32_t(Sample(i));
        const int64_t Ones = Horizontal ? Img.CountHOnePixel1Bit(At) : Img.CountVOnePixel1Bit(At);
        Out[i] = BlackIsOne ? Ones : (Horizontal ? W : H) - Ones;
      }
      break;
    }
    case pf8bit: {
      const bool BlackIs255 = Img.GetBlackValue() == 255;
      for (int64_t i = 0; i < Count; ++i) {
        const int64_t At = Sample(i);
        int64_t Sum = 0;
        if (Horizontal) {
          const uint8_t* Row = Img.ScanLine(int32_t(At));
          for (int64_t x = 0; x < W; ++x) Sum += Row[x];
        } else {
          for (int64_t y = 0; y < H; ++y) Sum += Img.ScanLine(int32_t(y))[At];
        }
        Out[i] = BlackIs255 ? Sum : 255 * (Horizontal ? W : H) - Sum;
      }
      break;
    }
    default: return;
  }
  if (Cumulative)
    for (int64_t i = 1; i < Count; ++i) Out[i] = chk::add(Out[i], Out[i - 1]);
}

void ProjectIntoBuffer(TDIB& Img, bool Horizontal, double Step, bool Cumulative, PInt64Array& Buffer) {
  const int64_t N = ProjectionCount(Img, Horizontal, Step);
  if (Buffer.size() < size_t(N)) Buffer.resize(size_t(N), 0);
  Project(Img, Horizontal, Step, Cumulative, Buffer.data(), N);
}

HGLOBAL ProjectionBlock(TDIB& Img, bool Horizontal, double Step, bool Cumulative) {
  const int64_t N = ProjectionCount(Img, Horizontal, Step);
  if (N == 0) throw rtl::EOSError(platform::ERROR_NOT_LOCKED);  // an empty block cannot be locked
  const HGLOBAL Handle = platform::GlobalAlloc(platform::GHND, size_t(N) * 8);
  if (Handle == 0) rtl::RaiseLastOSError();
  try {
    auto* Out = static_cast<int64_t*>(platform::GlobalLock(Handle));
    if (Out == nullptr) rtl::RaiseLastOSError();
    try {
      Project(Img, Horizontal, Step, Cumulative, Out, N);
    } catch (...) {
      platform::GlobalUnlock(Handle);
      throw;
    }
    platform::GlobalUnlock(Handle);
  } catch (...) {
    platform::GlobalFree(Handle);
    throw;
  }
  return Handle;
}

// x^e as a single-precision value; 0^0 is 1.
float SinglePower(int64_t x, int32_t e) {
  if (e < 0 && x == 0) throw rtl::EZeroDivide();
  // By squaring: a loop of |e| products takes seconds for exponents in the hundreds of millions.
  long double R = 1, Base = (long double)x;
  for (uint64_t n = uint64_t(std::abs(int64_t(e))); n != 0; n >>= 1) {
    if ((n & 1) != 0) R *= Base;
    if (n > 1) Base *= Base;
  }
  return float(e < 0 ? 1 / R : R);
}

// A projection block locked for the duration of a match.
class TLockedProjection {
public:
  explicit TLockedProjection(HGLOBAL Handle) : FHandle(Handle) {
    const size_t Bytes = platform::GlobalSize(Handle);
    void* P = platform::GlobalLock(Handle);
    if (P == nullptr) rtl::RaiseLastOSError();
    FData = static_cast<const int64_t*>(P);
    FCount = int64_t(Bytes / 8);
    if (FCount == 0) {
      platform::GlobalUnlock(Handle);
      throw EHalvenmoricException(msgEmptyProjection);
    }
  }
  ~TLockedProjection() { platform::GlobalUnlock(FHandle); }
  TLockedProjection(const TLockedProjection&) = delete;
  TLockedProjection& operator=(const TLockedProjection&) = delete;

  int64_t Count() const { return FCount; }
  int64_t operator[](int64_t i) const { return FData[i]; }

private:
  HGLOBAL FHandle;
  const int64_t* FData = nullptr;
  int64_t FCount = 0;
};

// The source resampled to M entries: entry k is source[Round(k n / M)].
std::vector<int64_t> Resampled(const TLockedProjection& Source, int64_t M) {
  const int64_t N = Source.Count();
  std::vector<int64_t> R(static_cast<size_t>(M));
  for (int64_t k = 0; k < M; ++k) R[size_t(k)] = Source[std::min(rtl::RoundRatio(k * N, M), N - 1)];
  return R;
}

struct TAxisMatch {
  double Score = 2147483647.0;
  int32_t Offset = 0;
  int32_t Stretch = 0;
  // Mass that finds no partner at the best offset and stretch, and the sums it is measured by.
  double SourceOutside = 0, TargetOutside = 0, SourceMass = 0, TargetMass = 0;
};

// Best shift and stretch of Source against Target.
TAxisMatch MatchAxis(const TLockedProjection& Target, const TLockedProjection& Source, int64_t ShiftRange,
                     int64_t StretchRange) {
  const int64_t NT = Target.Count(), NS = Source.Count();
  const int64_t Shorter = std::min(NT, NS);
  if (ShiftRange < 0) ShiftRange = Shorter / 10;
  if (StretchRange < 0) StretchRange = Shorter / 20;
  const int64_t StretchStep = std::max<int64_t>(rtl::Round((long double)Shorter / 400), 1);
  TAxisMatch Best;
  std::vector<int64_t> BestSource;
  for (int64_t s = -StretchRange; s <= StretchRange;) {
    const int64_t M = NS + s;
    if (M >= 1) {  // a stretch that leaves no entry is skipped
      std::vector<int64_t> R = Resampled(Source, M);
      const double Norm = double(std::min(NT, M)) * double(std::min(NT, M));
      // Shifts at or past -NT and M leave every target entry without partner and all score
      // alike; ties keep the shift nearest 0, so the first of them stands for the rest.
      for (int64_t t = std::max(-ShiftRange, -NT); t <= std::min(ShiftRange, M); ++t) {
        double Sum = 0;
        for (int64_t j = 0; j < NT; ++j) {
          const int64_t d = j + t >= 0 && j + t < M ? chk::sub(Target[j], R[size_t(j + t)]) : Target[j];
          Sum += double(chk::mul(d, d));
        }
        const double Score = Sum / Norm;
        if (Score < Best.Score ||
            (Score == Best.Score && (std::abs(t) < std::abs(Best.Offset) || std::abs(s) < std::abs(Best.Stretch)))) {
          Best.Score = Score;
          Best.Offset = int32_t(t);
          Best.Stretch = int32_t(s);
          BestSource = R;
        }
      }
    }
    const int64_t Next = s + StretchStep;
    s = s < 0 && Next > 0 ? 0 : Next;
  }
  // Unmatched mass: source entries that no target entry meets, target entries without partner.
  const int64_t t = Best.Offset, M = int64_t(BestSource.size());
  for (int64_t k = 0; k < M; ++k) {
    Best.SourceMass += double(BestSource[size_t(k)]);
    if (k - t < 0 || k - t >= NT) Best.SourceOutside += double(BestSource[size_t(k)]);
  }
  for (int64_t j = 0; j < NT; ++j) {
    Best.TargetMass += double(Target[j]);
    if (j + t < 0 || j + t >= M) Best.TargetOutside += double(Target[j]);
  }
  return Best;
}

}  // namespace

void ProjectionOps::CalcHorzProjectionsIntoBuffer(double Step, bool Cumulative, PInt64Array& ProiezioniOrizzontali) {
  ProjectIntoBuffer(self(), true, Step, Cumulative, ProiezioniOrizzontali);
}

void ProjectionOps::CalcVertProjectionsIntoBuffer(double Step, bool Cumulative, PInt64Array& ProiezioniVerticali) {
  ProjectIntoBuffer(self(), false, Step, Cumulative, ProiezioniVerticali);
}

HGLOBAL ProjectionOps::CalcHorzProjections(double Step, bool Cumulative) {
  return ProjectionBlock(self(), true, Step, Cumulative);
}

HGLOBAL ProjectionOps::CalcVertProjections(double Step, bool Cumulative) {
  return ProjectionBlock(self(), false, Step, Cumulative);
}

void ProjectionOps::CalcProjections(HGLOBAL& HandleProiezioneHorz, HGLOBAL& HandleProiezioneVert, double HorzStep,
                                    double VertStep, bool Cumulative) {
  HandleProiezioneHorz = CalcHorzProjections(HorzStep, Cumulative);
  try {
    HandleProiezioneVert = CalcVertProjections(VertStep, Cumulative);
  } catch (...) {
    platform::GlobalFree(HandleProiezioneHorz);
    HandleProiezioneHorz = 0;
    throw;
  }
}

long double ProjectionOps::CalcGeometricMoment(int32_t P, int32_t q) const {
  const TDIB& Img = self();
  Img.RequireImage();
  const int64_t W = Img.Width(), H = Img.Height();
  std::vector<float> YPowers(static_cast<size_t>(H));
  for (int64_t y = 0; y < H; ++y) YPowers[size_t(y)] = SinglePower(y, q);
  long double Sum = 0;
  for (int64_t x = 0; x < W; ++x) {
    const long double XPower = SinglePower(x, P);
    for (int64_t y = 0; y < H; ++y)
      Sum += XPower * (long double)YPowers[size_t(y)] * (long double)uint32_t(Img.GetPixelValue(int32_t(x), int32_t(y)));
  }
  return Sum;
}

double MatchProjections(HGLOBAL TargetHorz, HGLOBAL TargetVert, HGLOBAL SourceHorz, HGLOBAL SourceVert,
                        int32_t& HorzOffset, int32_t& VertOffset, int32_t& HorzStretch, int32_t& VertStretch,
                        int32_t HorzShiftRange, int32_t VertShiftRange, int32_t HorzStretchRange,
                        int32_t VertStretchRange) {
  const TLockedProjection TH(TargetHorz), TV(TargetVert), SH(SourceHorz), SV(SourceVert);
  // A stretch longer than the source would resample it to more than twice its entries, one
  // buffer a step.
  if (int64_t(HorzStretchRange) > SV.Count() || int64_t(VertStretchRange) > SH.Count())
    throw EHalvenmoricException(msgStretchBeyondProjection);
  HorzOffset = VertOffset = HorzStretch = VertStretch = 0;
  const TAxisMatch Horz = MatchAxis(TV, SV, HorzShiftRange, HorzStretchRange);
  HorzOffset = Horz.Offset;
  HorzStretch = Horz.Stretch;
  const TAxisMatch Vert = MatchAxis(TH, SH, VertShiftRange, VertStretchRange);
  VertOffset = Vert.Offset;
  VertStretch = Vert.Stretch;
  // Mass without partner from both searches, measured against the vertical projections.
  double Score = (Horz.Score + Vert.Score) / 2;
  if (Horz.SourceMass > 0) Score += 100 * (Horz.SourceOutside + Vert.SourceOutside) / Horz.SourceMass;
  if (Horz.TargetMass > 0) Score += 100 * (Horz.TargetOutside + Vert.TargetOutside) / Horz.TargetMass;
  return Score;
}
