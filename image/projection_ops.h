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
