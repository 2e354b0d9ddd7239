// Automatic global levels of a histogram or of an 8-bit image.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

// Count and first moment of the bins First..Last (empty when First > Last).
struct TClassSums {
  int64_t N = 0;
  int64_t S = 0;
  int64_t Q = 0;
};

// Gives the count (N), the sum of level times count (S) and the sum of squared level times count
// (Q) of the bins First..Last. The bounds are clipped to 0..255 first, so callers may pass T - 1 =
// -1 or T + 1 = 256 and get an empty class.
TClassSums SumBins(const THistoValues& H, int32_t First, int32_t Last) {
  TClassSums R;
  First = std::max(First, 0);
  Last = std::min(Last, 255);
  for (int32_t i = First; i <= Last; ++i) {
    const int64_t h = H[size_t(i)];
    R.N = chk::add(R.N, h);
    R.S = chk::add(R.S, chk::mul(h, int64_t(i)));
    R.Q = chk::add(R.Q, chk::mul(h, int64_t(i) * i));
  }
  return R;
}

// A level that ended at either end of the range says nothing.
int32_t MiddleForEnds(int32_t T) { return T == 0 || T == 255 ? 127 : T; }

// Total counted as the 32-bit integer the routines keep it in.
int32_t Total32(const THistoValues& H) { return chk::narrow<int32_t>(SumBins(H, 0, 255).N); }

}  // namespace

// Scores each split level i by (Ci x Mean - Mi)² / (Ci (N - Ci)), which is the between-class
// variance scaled by N². Margin keeps the search away from both ends: Margin 0.25 gives A = 64, so
// only the levels 64..191 are tried.
int32_t CalcThresholdOtsu(const THistoValues& Histo, double Margin) {
  if (!(Margin >= 0)) Margin = 0;  // also a margin that is not a number
  if (Margin > 1) Margin = 1;
  const int64_t A = rtl::Round(static_cast<long double>(Margin) * 255);
  std::array<int64_t, 256> C{};
  std::array<double, 256> M{};
  int64_t Count = 0;
  double Moment = 0;
  for (size_t i = 0; i < 256; ++i) {
    Count = chk::add(Count, Histo[i]);
    Moment += double(i) * double(Histo[i]);
    C[i] = Count;
    M[i] = Moment;
  }
  // The total is kept as a 32-bit integer, as the level search compares with it.
  const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(C[255]));
  // An empty histogram gives 128, while a histogram that has no usable split keeps 127 below.
  if (N == 0) return 128;
  const double Mean = M[255] / N;
  double Best = 0;
  int32_t Result = 127;
  for (int64_t i = A; i <= 255 - A; ++i) {
    const int64_t Ci = C[size_t(i)];
    // A split that leaves one class empty has no between-class variance. For a histogram with a
    // single level, every split is skipped this way, so the result stays 127.
    if (Ci == 0 || Ci == N) continue;
    const double D = double(Ci) * Mean - M[size_t(i)];
    const int64_t Q = chk::mul(Ci, chk::sub(int64_t(N), Ci));
    const double S = double(static_cast<long double>(D) / Q * D);
    // The strict comparison keeps the lowest of equally scoring levels.
    if (S > Best) {
      Best = S;
      Result = int32_t(i);
    }
  }
  return Result;
}

// Starts at the rounded mean. Each pass splits the bins into 0..T and T+1..255 and moves to the
// midpoint of the two class means. When both classes have pixels, it adds the pooled variance
// times ln(light count / dark count), divided by the sum of the means. The loop stops when the
// level repeats or after 257 passes.
int32_t CalcThresholdLloyd(const THistoValues& Histo) {
  const TClassSums All = SumBins(Histo, 0, 255);
  if (All.N == 0) return 127;
  int64_t T = rtl::Round(static_cast<long double>(All.S) / All.N);
  for (int Pass = 0; Pass < 257; ++Pass) {
    const TClassSums D = SumBins(Histo, 0, int32_t(std::clamp<int64_t>(T, -1, 255)));
    const TClassSums L = SumBins(Histo, int32_t(std::clamp<int64_t>(T + 1, 0, 256)), 255);
    const double MeanD = D.N > 0 ? double(D.S) / double(D.N) : double(T);
    const double MeanL = L.N > 0 ? double(L.S) / double(L.N) : double(T);
    const long double Mid = (static_cast<long double>(MeanD) + MeanL) / 2;
    long double Next = Mid;
    if (D.N > 0 && L.N > 0) {
      const double VarD = double(D.Q) / double(D.N) - MeanD * MeanD;
      const double VarL = double(L.Q) / double(L.N) - MeanL * MeanL;
      const double Var = (double(D.N) * VarD + double(L.N) * VarL) / double(D.N + L.N);
      const long double MeanSum = static_cast<long double>(MeanD) + MeanL;
      // The correction divides by the sum of the class means; a pass that cannot form it
      // keeps the current level.
      Next = MeanSum != 0 ? Mid + Var * std::log(static_cast<long double>(L.N) / D.N) / MeanSum
                          : static_cast<long double>(T);
    }
    // A step that is not finite or is too large to round keeps T, which ends the loop at the next
    // check.
    const int64_t T2 = std::isfinite(Next) && std::fabs(Next) < 1e15L ? rtl::Round(Next) : T;
    if (T2 == T) break;
    T = T2;
  }
  return MiddleForEnds(chk::narrow<int32_t>(T));
}

// Repeatedly sets the level to the rounded midpoint of the dark (0..T) and light (T+1..255) class
// means. For example, 10 pixels at 50 and 10 at 200 start at 125; the class means 50 and 200 give
// 125 again, so the loop stops there.
int32_t CalcThresholdRidlerCalvard(const THistoValues& Histo) {
  const TClassSums All = SumBins(Histo, 0, 255);
  if (All.N == 0) return 127;
  int64_t T = rtl::Round(static_cast<long double>(All.S) / All.N);
  for (int Pass = 0; Pass < 256; ++Pass) {
    const TClassSums D = SumBins(Histo, 0, int32_t(T));
    const TClassSums L = SumBins(Histo, int32_t(T) + 1, 255);
    const double MeanD = D.N > 0 ? double(D.S) / double(D.N) : double(T);
    const double MeanL = L.N > 0 ? double(L.S) / double(L.N) : double(T);
    const int64_t T2 = rtl::Round((static_cast<long double>(MeanD) + MeanL) / 2);
    if (T2 == T) break;
    T = T2;
  }
  return MiddleForEnds(int32_t(T));
}

// Returns the mean plus X standard deviations, truncated. For half the pixels at 100 and half at
// 200 with X = 1, that is 150 + 50 = 200. With X = 0 it is the truncated mean.
int32_t CalcThresholdSigma(const THistoValues& Histo, double X) {
  const int32_t N = Total32(Histo);
  if (N == 0) return 127;
  std::array<double, 256> P{};
  double Mean = 0;
  for (size_t i = 0; i < 256; ++i) {
    P[i] = double(Histo[i]) / N;
    Mean += double(i) * P[i];
  }
  double Variance = 0;
  for (size_t i = 0; i < 256; ++i) Variance += (double(i) - Mean) * (double(i) - Mean) * P[i];
  const double Sigma = std::sqrt(Variance);
  return chk::narrow<int32_t>(rtl::Trunc(static_cast<long double>(X) * Sigma + Mean));
}

// Starts midway between the lowest and highest used levels. Each pass puts levels below T in the
// dark class and T and above in the light class, replaces Lo and Hi by the rounded class means,
// and moves to their midpoint. An empty histogram leaves Lo 255 and Hi 0, so it returns 127.
int32_t CalcThresholdFBC(const THistoValues& Histo, uint8_t* LowMean, uint8_t* HighMean) {
  uint8_t Lo = 0, Hi = 0;
  CalcThresholdMinMax(Histo, &Lo, &Hi);
  int32_t T = (Lo + Hi) / 2;
  std::array<bool, 256> Visited{};
  for (;;) {
    const TClassSums D = SumBins(Histo, 0, T - 1);
    const TClassSums L = SumBins(Histo, T, 255);
    const int32_t ND = chk::narrow<int32_t>(D.N);
    const int32_t NL = chk::narrow<int32_t>(L.N);
    if (NL > 0) Hi = uint8_t(rtl::Round(static_cast<long double>(L.S) / NL));
    if (ND > 0) Lo = uint8_t(rtl::Round(static_cast<long double>(D.S) / ND));
    const int32_t T2 = (Lo + Hi) / 2;
    // Each pass either stops or marks a level not marked before, so a cycle of levels still ends
    // after at most 257 passes.
    const bool Stop = T2 == T || Visited[size_t(T2)];
    T = T2;
    Visited[size_t(T)] = true;
    if (Stop) break;
  }
  if (LowMean != nullptr) *LowMean = Lo;
  if (HighMean != nullptr) *HighMean = Hi;
  return T;
}

// Bins with a count of zero or less are ignored. With no used bin, Lo stays 255 and Hi stays 0, so
// the result is 127.
int32_t CalcThresholdMinMax(const THistoValues& Histo, uint8_t* Min, uint8_t* Max) {
  int32_t Lo = 255, Hi = 0;
  for (int32_t i = 0; i < 256; ++i) {
    if (Histo[size_t(i)] <= 0) continue;
    Lo = std::min(Lo, i);
    Hi = std::max(Hi, i);
  }
  if (Min != nullptr) *Min = uint8_t(Lo);
  if (Max != nullptr) *Max = uint8_t(Hi);
  return (Lo + Hi) / 2;
}

// Scans the level i upward, with the dark class covering 0..i. It scores J = 1 + 2(P ln σ1 + Q ln
// σ2) - 2(P ln P + Q ln Q), where P and Q are the class fractions and σ1, σ2 the class spreads,
// and keeps the lowest J.
int32_t CalcThresholdMinimumError(const THistoValues& Histo) {
  // Class sizes and moments come from exact integer sums, so a class of one level has no
  // spread at all rather than a rounding residue whose logarithm would win the search.
  const TClassSums All = SumBins(Histo, 0, 255);
  if (All.N == 0) return 128;
  auto Spread = [](int64_t N, int64_t S, int64_t Q) {
    const long double Mean = static_cast<long double>(S) / N;
    const long double Variance = static_cast<long double>(Q) / N - Mean * Mean;
    return Variance > 0 ? double(std::sqrt(Variance)) : 0.0;
  };
  double Best = DBL_MAX;
  int32_t Result = 128;
  TClassSums Dark;
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t h = Histo[size_t(i)];
    Dark.N = chk::add(Dark.N, h);
    Dark.S = chk::add(Dark.S, chk::mul(h, int64_t(i)));
    Dark.Q = chk::add(Dark.Q, chk::mul(h, int64_t(i) * i));
    if (Dark.N == All.N) break;  // everything lies at or below i
    if (Dark.N == 0) continue;
    const int64_t NL = All.N - Dark.N;
    const double P = double(Dark.N) / double(All.N);
    const double Q = double(NL) / double(All.N);
    const double Sigma1 = Spread(Dark.N, Dark.S, Dark.Q);
    const double Sigma2 = Spread(NL, All.S - Dark.S, All.Q - Dark.Q);
    double J = 0;
    if (Sigma1 > 0 && Sigma2 > 0 && P != 0 && Q != 0)
      J = 1 + 2 * (P * std::log(Sigma1) + Q * std::log(Sigma2)) - 2 * (P * std::log(P) + Q * std::log(Q));
    // A split where either class has no spread gets J = 0, and this test passes over it. If no
    // split has spread on both sides, the result stays 128.
    if (J < Best && J != 0) {
      Best = J;
      Result = i;
    }
  }
  return Result;
}

// Scales the counts so that the largest bin is 256 high. It then picks the bin nearest the origin
// by height² + i². Only bins whose count is at least a third of every later bin's count are
// considered. For example, with a largest count of 1000, a count of 500 at i = 10 is 128 high,
// giving D = 16384 + 100.
int32_t FindHistoCorner(const THistoValues& Histo) {
  const int64_t Largest = *std::max_element(Histo.begin(), Histo.end());
  if (Largest <= 0) return 0;
  const double Scale = 256.0 / double(Largest);
  // LaterMax[i]: the largest count of the bins after i.
  std::array<int64_t, 256> LaterMax{};
  for (size_t i = 255; i > 0; --i) LaterMax[i - 1] = std::max(LaterMax[i], Histo[i]);
  auto Height = [&](size_t i) { return rtl::Round(static_cast<long double>(Histo[i]) * Scale); };
  // When bin 0 is empty, Best is 0, so the first later bin that passes the one-third test is taken
  // whatever its distance. Its D is at least 1, so ordinary comparison follows from then on.
  int64_t Best = chk::mul(Height(0), Height(0));
  int32_t Result = 0;
  for (size_t i = 1; i < 256; ++i) {
    const int64_t D = chk::add(chk::mul(Height(i), Height(i)), int64_t(i * i));
    if (D >= Best && Best != 0) continue;
    if (LaterMax[i] > chk::mul(Histo[i], int64_t(3))) continue;
    Best = D;
    Result = int32_t(i);
  }
  return Result;
}

// Reads the area clipped to the image as 2 x 2 blocks, skipping a last odd row or column. A counts
// all four values of each block, B weights the sorted three lowest by 3, 2 and 1, and C counts the
// block minima. Bisection over 0..255 moves down while the estimate X stays below 1. After about
// eight steps it returns the last G tested.
int32_t ThresholdOps::CalcThresholdUniformError(const TRect& Area) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  // Only complete blocks inside the image are read.
  const int64_t Left = std::max(Area.Left, 0), Top = std::max(Area.Top, 0);
  const int64_t Right = std::min<int64_t>(Area.Right, int64_t(D.Width()) - 1);
  const int64_t Bottom = std::min<int64_t>(Area.Bottom, int64_t(D.Height()) - 1);
  std::array<int64_t, 257> A{}, B{}, C{};
  for (int64_t y = Top; y + 1 <= Bottom; y += 2) {
    const uint8_t* R0 = D.ScanLine(int32_t(y));
    const uint8_t* R1 = D.ScanLine(int32_t(y + 1));
    for (int64_t x = Left; x + 1 <= Right; x += 2) {
      std::array<uint8_t, 4> V{R0[x], R0[x + 1], R1[x], R1[x + 1]};
      std::sort(V.begin(), V.end());
      for (uint8_t v : V) ++A[v];
      B[V[0]] += 3;
      B[V[1]] += 2;
      B[V[2]] += 1;
      ++C[V[0]];
    }
  }
  // Turns the counts into suffix sums, so that A[k] counts values of k and above. Index 256 stays
  // 0, which keeps G + 1 = 255 in range.
  for (size_t k = 256; k > 0; --k) {
    A[k - 1] += A[k];
    B[k - 1] += B[k];
    C[k - 1] += C[k];
  }
  if (A[0] == 0) return 127;  // no complete block: nothing to split
  int32_t Lo = 0, Hi = 255, G = 127;
  while (Lo != Hi - 1) {
    G = (Lo + Hi) / 2;
    const double Alpha = double(A[size_t(G) + 1]) / double(A[0]);
    const double Beta = double(B[size_t(G) + 1]) / double(B[0]);
    const double Gamma = double(C[size_t(G) + 1]) / double(C[0]);
    const double Den = Alpha * Alpha - Beta;
    // A zero denominator gives X = 0, which moves the search down.
    double X = Den == 0 ? 0 : (Beta * Beta - Gamma) / Den;
    X = X > 0 ? std::sqrt(X) : 0;
    if (X < 1)
      Hi = G;
    else
      Lo = G;
  }
  return G;
}

// tmUniErr reads the pixels of Area directly, while the other methods read the weighed-grey
// histogram of Area. Any method not listed gives no level.
std::optional<int32_t> ThresholdOps::LevelOf(TThresholdMethod Method, const TRect& Area) {
  TDIB& D = self();
  if (Method == tmUniErr) return CalcThresholdUniformError(Area);
  const THistoValues H = D.CalcHisto(Area.Left, Area.Top, Area.Right, Area.Bottom, gcWeighed);
  switch (Method) {
    case tmOtsu: return CalcThresholdOtsu(H, 0.0);
    case tmLloyd: return CalcThresholdLloyd(H);
    case tmRidCal: return CalcThresholdRidlerCalvard(H);
    case tmSigma: return CalcThresholdSigma(H, 0.0);
    case tmFBC: return CalcThresholdFBC(H, nullptr, nullptr);
    case tmMinMax: return CalcThresholdMinMax(H, nullptr, nullptr);
    case tmOtsuSafe: return CalcThresholdOtsu(H, 0.25);
    default: return std::nullopt;
  }
}

// Only the low byte of Level counts: 300 becomes 44 and -1 becomes 255, before the limits
// MinT..MaxT are applied.
uint8_t ClampLevel(int32_t Level, uint8_t MinT, uint8_t MaxT) {
  const uint8_t Low = uint8_t(Level & 0xFF);
  if (Low < MinT) return MinT;
  if (Low > MaxT) return MaxT;
  return Low;
}

// A 1-bit image gets 127 unchanged. Any other format except 8-bit is converted to 8-bit in place
// before measuring, so the call can change the image. A method without a level also yields 127
// before the limits are applied.
uint8_t ThresholdOps::CalcAutoThreshold(TThresholdMethod Method, uint8_t MinT, uint8_t MaxT) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf1bit) return 127;
  if (D.PixelFormat() != pf8bit) D.SetPixelFormat(pf8bit);
  return ClampLevel(LevelOf(Method, D.ImageRect()).value_or(127), MinT, MaxT);
}
