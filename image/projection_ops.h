// The histogram processing, projections, ink extent and shear operations of TDIB.
#pragma once

#include <cstdint>
#include <string>

#include "image/dib_group.h"
#include "image/dib_types.h"
#include "platform/global_memory.h"

class ProjectionOps : public DibGroup<ProjectionOps> {
public:
  // ---- Histogram processing ------------------------------------------------------------------
  // They work on the first HistSize entries of Hist and do not touch the image. A HistSize
  // larger than the array raises "Invalid histo size"; where noted, HistSize <= 0 does nothing.

  // Each entry minus the input entry before it; entry 0 unchanged. HistSize <= 0: nothing.
  static void DerivateHist(PIntArray& Hist, int32_t HistSize);
  // Moving mean over 2 x (SmoothSize div 2) + 1 entries (SmoothSize at least 2) of the inner
  // entries only, truncated. HistSize <= 0: nothing.
  static void SmoothHist(PIntArray& Hist, int32_t HistSize, int32_t SmoothSize);
  static void SmoothHist(PInt64Array& Hist, int32_t HistSize, int32_t SmoothSize);
  // 1-3-5-7-9-7-5-3-1 weighted mean, renormalised at the ends, truncated. HistSize <= 0: nothing.
  static void SmoothHistGaussian(PIntArray& Hist, int32_t HistSize);
  static void SmoothHistGaussian(PInt64Array& Hist, int32_t HistSize);
  // The same weights on the 256 bins, rounded half to even.
  static void SmoothHistoGaussian(THistoValues& Histo);
  // One decimal entry per CR LF line; a file that cannot be written raises EInOutError.
  static void SaveHist(const PIntArray& Hist, int32_t HistSize, const std::string& FileName);
  // Mean (truncated), largest and smallest entry; HistSize <= 0 raises "Invalid histo size".
  static int32_t FindHistMedValue(const PIntArray& Hist, int32_t HistSize);
  static int32_t FindHistMaxValue(const PIntArray& Hist, int32_t HistSize);
  static int32_t FindHistMinValue(const PIntArray& Hist, int32_t HistSize);
  // Each entry := HiVal when above Threshold, else LoVal. HistSize <= 0: nothing.
  static void RasterizeHist(PIntArray& Hist, int32_t HistSize, int32_t Threshold, int32_t LoVal,
                            int32_t HiVal);
  // New array of HistSize marks: 1 peak, -1 valley, 0 neither; pairs of the same kind are
  // resolved so that peaks and valleys alternate.
  static void FindHistPicksAndValley(const PIntArray& Hist, int32_t HistSize, PIntArray& PicksAndValley,
                                     bool GlobalOnly);
  // New histogram of the entry values (max + 1 entries); a negative entry is refused.
  static void HistoFrequencies(const PIntArray& Hist, int32_t HistSize, PIntArray& FrequenciesHist,
                               int32_t& FrequenciesCount);
  // New array of the lengths of the runs of equal entries, negated for runs of 0.
  // HistSize <= 0 gives no run.
  static void QuantizeBiLevelHist(const PIntArray& Hist, int32_t HistSize, PIntArray& OBuf, int32_t& OLen);

  // ---- Projections and moments ---------------------------------------------------------------
  // A projection has n = Round(Height / Step) entries for the horizontal (one per sampled row
  // Round(i x Step)) or Round(Width / Step) for the vertical one (one per sampled column).
  // 1-bit entries count the black pixels; 8-bit entries are the darkness sum of 255 minus each
  // value, or the plain sum where index 255 is black; other formats write nothing. With
  // Cumulative every entry adds the one before it. A Step below 1 is refused, since it would
  // sample past the last row or column. The horizontal 1-bit projection clears the padding bits.

  // Fills n entries, growing the array when it is shorter.
  void CalcHorzProjectionsIntoBuffer(double Step, bool Cumulative, PInt64Array& ProiezioniOrizzontali);
  void CalcVertProjectionsIntoBuffer(double Step, bool Cumulative, PInt64Array& ProiezioniVerticali);
  // A new unlocked movable block of n 64-bit entries that the caller frees with GlobalFree;
  // an empty projection or a failed allocation raises the operating-system error.
  platform::HGLOBAL CalcHorzProjections(double Step, bool Cumulative);
  platform::HGLOBAL CalcVertProjections(double Step, bool Cumulative);
  // Both blocks; when the second fails the first is freed and its handle set to 0.
  void CalcProjections(platform::HGLOBAL& HandleProiezioneHorz, platform::HGLOBAL& HandleProiezioneVert,
                       double HorzStep, double VertStep, bool Cumulative);
  // Sum of x^P y^q v over the pixels (v the raw value); the powers in single precision.
  long double CalcGeometricMoment(int32_t P, int32_t q) const;

  // ---- Ink extent and shear --------------------------------------------------------------------

  // Smallest (largest) X of row Y holding the black value; -1 if none. A row outside the image
  // is refused.
  int32_t FindBlackLeftPixel(int32_t Y) const;
  int32_t FindBlackRightPixel(int32_t Y) const;
  // First (last) row holding a pixel other than the white value; -1 if none.
  int32_t FindBlackTopLine() const;
  int32_t FindBlackBottomLine() const;
  // Consecutive black pixels from (XStart, YStart) along the step (XInc, YInc) until a pixel is
  // not black or the walk leaves the image. A start outside the image or a step of (0, 0) is
  // refused.
  int32_t CountBlackPixelsLine(int32_t XStart, int32_t YStart, int32_t XInc, int32_t YInc) const;
  // Straightens slanted ink: every row moves sideways in proportion to its distance from the
  // middle row, so the leftmost ink near the top and near the bottom line up. Ink on 5 rows or
  // fewer leaves the image as it is; the padding bits are cleared in any case.
  void Shear();
};

// Offsets and stretches that best align a source's projections with a target's (handles of
// projection blocks, as CalcHorzProjections and CalcVertProjections make them). The horizontal
// search shifts and stretches the source's vertical projection, the vertical search its
// horizontal one; a negative range takes a default from the projection lengths. Target entry j
// meets source entry j + offset. Returns the mean of the two best scores plus the share of
// projection mass left without a partner. Every projection needs at least one entry.
double MatchProjections(platform::HGLOBAL TargetHorz, platform::HGLOBAL TargetVert, platform::HGLOBAL SourceHorz,
                        platform::HGLOBAL SourceVert, int32_t& HorzOffset, int32_t& VertOffset,
                        int32_t& HorzStretch, int32_t& VertStretch, int32_t HorzShiftRange,
                        int32_t VertShiftRange, int32_t HorzStretchRange, int32_t VertStretchRange);
