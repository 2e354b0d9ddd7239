// Smoothing, extremes, marking and coding of integer histograms and profiles.
#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/projection_ops.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"

namespace {

// The entries the caller names must exist.
template <class Array>
void RequireEntries(const Array& Hist, int32_t HistSize) {
  if (HistSize > 0 && size_t(HistSize) > Hist.size()) throw EHalvenmoricException(msgInvalidHistoSize);
}

template <class Array>
void RequireNonEmpty(const Array& Hist, int32_t HistSize) {
  if (HistSize <= 0) throw EHalvenmoricException(msgInvalidHistoSize);
  RequireEntries(Hist, HistSize);
}

// Sums of 32-bit entries are taken in 64 bits: their means always fit, so a smoothing never
// overflows. The result is built apart and stored whole, so a refusal changes nothing.
template <class T>
using SumOf = std::conditional_t<(sizeof(T) < sizeof(int64_t)), int64_t, T>;

template <class T>
void SmoothMean(std::vector<T>& Hist, int32_t HistSize, int32_t SmoothSize) {
  RequireEntries(Hist, HistSize);
  if (HistSize <= 0) return;
  const int64_t Half = std::max(SmoothSize, 2) / 2;
  std::vector<T> Out(Hist.begin(), Hist.begin() + HistSize);
  for (int64_t i = 0; i < HistSize; ++i) {
    SumOf<T> Sum = 0;
    SumOf<T> Count = 0;
    // Only entries strictly inside the array take part.
    for (int64_t k = std::max<int64_t>(i - Half, 1); k <= std::min<int64_t>(i + Half, HistSize - 2); ++k) {
      Sum = chk::add(Sum, SumOf<T>(Hist[size_t(k)]));
      ++Count;
    }
    Out[size_t(i)] = Count > 0 ? T(Sum / Count) : 0;
  }
  std::copy(Out.begin(), Out.end(), Hist.begin());
}

constexpr int64_t GaussWeights[9] = {1, 3, 5, 7, 9, 7, 5, 3, 1};

// Weighted sum and weight total of entry i over the offsets that fall inside the array.
template <class T, class Get>
void GaussTerms(int64_t i, int64_t Size, Get In, T& Sum, T& Weights) {
  Sum = 0;
  Weights = 0;
  for (int64_t o = -4; o <= 4; ++o) {
    if (i + o < 0 || i + o >= Size) continue;
    Sum = chk::add(Sum, chk::mul(T(GaussWeights[o + 4]), T(In(i + o))));
    Weights += T(GaussWeights[o + 4]);
  }
}

template <class T>
void SmoothGauss(std::vector<T>& Hist, int32_t HistSize) {
  RequireEntries(Hist, HistSize);
  if (HistSize <= 0) return;
  std::vector<T> Out(Hist.begin(), Hist.begin() + HistSize);
  for (int64_t i = 0; i < HistSize; ++i) {
    SumOf<T> Sum, Weights;
    GaussTerms(i, HistSize, [&Hist](int64_t k) { return Hist[size_t(k)]; }, Sum, Weights);
    Out[size_t(i)] = Weights > 0 ? T(Sum / Weights) : 0;
  }
  std::copy(Out.begin(), Out.end(), Hist.begin());
}

}  // namespace

void ProjectionOps::DerivateHist(PIntArray& Hist, int32_t HistSize) {
  RequireEntries(Hist, HistSize);
  // A difference that does not fit is refused before the first entry changes.
  for (int64_t i = int64_t(HistSize) - 1; i >= 1; --i) (void)chk::sub(Hist[size_t(i)], Hist[size_t(i - 1)]);
  for (int64_t i = int64_t(HistSize) - 1; i >= 1; --i) Hist[size_t(i)] = Hist[size_t(i)] - Hist[size_t(i - 1)];
}

void ProjectionOps::SmoothHist(PIntArray& Hist, int32_t HistSize, int32_t SmoothSize) {
  SmoothMean(Hist, HistSize, SmoothSize);
}

void ProjectionOps::SmoothHist(PInt64Array& Hist, int32_t HistSize, int32_t SmoothSize) {
  SmoothMean(Hist, HistSize, SmoothSize);
}

void ProjectionOps::SmoothHistGaussian(PIntArray& Hist, int32_t HistSize) { SmoothGauss(Hist, HistSize); }

void ProjectionOps::SmoothHistGaussian(PInt64Array& Hist, int32_t HistSize) { SmoothGauss(Hist, HistSize); }

void ProjectionOps::SmoothHistoGaussian(THistoValues& Histo) {
  const THistoValues In = Histo;
  for (int64_t i = 0; i < 256; ++i) {
    int64_t Sum, Weights;
    GaussTerms(i, 256, [&In](int64_t k) { return In[size_t(k)]; }, Sum, Weights);
    Histo[size_t(i)] = rtl::Round((long double)Sum / (long double)Weights);
  }
}

void ProjectionOps::SaveHist(const PIntArray& Hist, int32_t HistSize, const std::string& FileName) {
  RequireEntries(Hist, HistSize);
  try {
    rtl::TFileStream File(FileName, rtl::fmCreate);
    rtl::TTextWriter Writer(File);
    for (int32_t i = 0; i < HistSize; ++i) Writer.WriteLn(rtl::IntToStr(Hist[size_t(i)]));
  } catch (const rtl::EStreamError& E) {
    throw rtl::EInOutError(E.Message());
  }
}

int32_t ProjectionOps::FindHistMedValue(const PIntArray& Hist, int32_t HistSize) {
  RequireNonEmpty(Hist, HistSize);
  int64_t Sum = 0;
  for (int32_t i = 0; i < HistSize; ++i) Sum += Hist[size_t(i)];
  return int32_t(Sum / HistSize);
}

int32_t ProjectionOps::FindHistMaxValue(const PIntArray& Hist, int32_t HistSize) {
  RequireNonEmpty(Hist, HistSize);
  return *std::max_element(Hist.begin(), Hist.begin() + HistSize);
}

int32_t ProjectionOps::FindHistMinValue(const PIntArray& Hist, int32_t HistSize) {
  RequireNonEmpty(Hist, HistSize);
  return *std::min_element(Hist.begin(), Hist.begin() + HistSize);
}

void ProjectionOps::RasterizeHist(PIntArray& Hist, int32_t HistSize, int32_t Threshold, int32_t LoVal,
                                  int32_t HiVal) {
  RequireEntries(Hist, HistSize);
  for (int32_t i = 0; i < HistSize; ++i) Hist[size_t(i)] = Hist[size_t(i)] > Threshold ? HiVal : LoVal;
}

void ProjectionOps::FindHistPicksAndValley(const PIntArray& Hist, int32_t HistSize, PIntArray& PicksAndValley,
                                           bool GlobalOnly) {
  RequireEntries(Hist, HistSize);
  const int64_t N = std::max(HistSize, 0);
  PIntArray M(size_t(N), 0);
  if (N >= 3) {
    auto h = [&Hist](int64_t i) { return Hist[size_t(i)]; };
    auto Mark = [&M](int64_t i, bool Valley, bool Peak) { M[size_t(i)] = Valley ? -1 : Peak ? 1 : 0; };
    Mark(0, h(0) <= h(1) && h(0) < h(2), h(0) >= h(1) && h(0) > h(2));
    Mark(N - 1, h(N - 1) <= h(N - 2) && h(N - 1) < h(N - 3), h(N - 1) >= h(N - 2) && h(N - 1) > h(N - 3));
    if (N == 3) {
      // The middle entry has no entry two places away on either side: it is marked against its
      // two neighbours, and a flat triple gets no mark.
      const bool NotFlat = h(1) != h(0) || h(1) != h(2);
      Mark(1, h(1) <= h(0) && h(1) <= h(2) && NotFlat, h(1) >= h(0) && h(1) >= h(2) && NotFlat);
    } else {
      Mark(1, h(1) <= h(0) && h(1) <= h(2) && h(1) < h(3), h(1) >= h(0) && h(1) >= h(2) && h(1) > h(3));
      const int64_t e = N - 2;
      Mark(e, h(e) <= h(e + 1) && h(e) <= h(e - 1) && h(e) < h(e - 2),
           h(e) >= h(e + 1) && h(e) >= h(e - 1) && h(e) > h(e - 2));
    }
    for (int64_t j = 2; j <= N - 3; ++j)
      Mark(j, h(j) <= h(j - 1) && h(j) <= h(j + 1) && h(j) < h(j - 2) && h(j) < h(j + 2),
           h(j) >= h(j - 1) && h(j) >= h(j + 1) && h(j) > h(j - 2) && h(j) > h(j + 2));

    if (GlobalOnly) {
      const int32_t Mean = FindHistMedValue(Hist, HistSize);
      for (int64_t k = 0; k < N; ++k)
        if ((M[size_t(k)] == -1 && h(k) > Mean) || (M[size_t(k)] == 1 && h(k) < Mean)) M[size_t(k)] = 0;
    }

    // Neighbouring twins: the deeper valley or the higher peak stays, the later one on a tie.
    for (int64_t k = 0; k + 1 < N; ++k) {
      const int32_t a = M[size_t(k)];
      if (a == 0 || a != M[size_t(k + 1)]) continue;
      const bool KeepLater = a == -1 ? h(k + 1) <= h(k) : h(k + 1) >= h(k);
      M[size_t(KeepLater ? k : k + 1)] = 0;
    }

    // Alternation: between two marks of one kind a mark of the other kind is added, or the
    // weaker of the two goes.
    // The remembered mark keeps its kind even when it is cleared later.
    int64_t Last = -1;
    int32_t LastKind = 0;
    for (int64_t k = 0; k < N; ++k) {
      const int32_t a = M[size_t(k)];
      if (a == 0) continue;
      if (Last < 0 || a != LastKind) {
        Last = k;
        LastKind = a;
        continue;
      }
      const bool Peaks = a == 1;
      int64_t Best = -1;  // first smallest (two peaks) or first largest (two valleys) between
      for (int64_t i = Last + 1; i < k; ++i)
        if (Best < 0 || (Peaks ? h(i) < h(Best) : h(i) > h(Best))) Best = i;
      if (Best >= 0 && (Peaks ? h(Best) < h(Last) && h(Best) < h(k) : h(Best) > h(Last) && h(Best) > h(k))) {
        M[size_t(Best)] = -a;
      } else {
        const bool ClearLater = Peaks ? h(k) <= h(Last) : h(k) >= h(Last);
        M[size_t(ClearLater ? k : Last)] = 0;
      }
    }
  }
  PicksAndValley = std::move(M);
}

void ProjectionOps::HistoFrequencies(const PIntArray& Hist, int32_t HistSize, PIntArray& FrequenciesHist,
                                     int32_t& FrequenciesCount) {
  if (FindHistMinValue(Hist, HistSize) < 0) throw EHalvenmoricException(msgNegativeHistoValue);
  const int32_t Count = chk::add(FindHistMaxValue(Hist, HistSize), 1);
  PIntArray F(size_t(Count), 0);
  for (int32_t i = 0; i < HistSize; ++i) ++F[size_t(Hist[size_t(i)])];
  FrequenciesHist = std::move(F);
  FrequenciesCount = Count;
}

void ProjectionOps::QuantizeBiLevelHist(const PIntArray& Hist, int32_t HistSize, PIntArray& OBuf, int32_t& OLen) {
  RequireEntries(Hist, HistSize);
  PIntArray Runs;
  for (int32_t i = 0; i < HistSize;) {
    int32_t j = i + 1;
    while (j < HistSize && Hist[size_t(j)] == Hist[size_t(i)]) ++j;
    Runs.push_back(Hist[size_t(i)] == 0 ? -(j - i) : j - i);
    i = j;
  }
  OLen = int32_t(Runs.size());
  OBuf = std::move(Runs);
}
