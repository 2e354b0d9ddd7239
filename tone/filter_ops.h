// The local-window, edge and tone-table operations of TDIB: box means, area filters, integral
// images, JPEG deblocking, the dynamic mean threshold, look-up tables, Sobel edges and one-bit
// neighbourhood operations.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

// The lowest and highest bins whose count is above Limit; both left alone when none is.
void FindHistoRange(const THistoValues& Histo, int64_t Limit, int32_t& First, int32_t& Last);

class FilterOps : public DibGroup<FilterOps> {
public:
  // ---- Box means, area filters and integral images ----
  // New images of local means, minima, maxima and mid-ranges over a W by H window.
  std::unique_ptr<TDIB> GetMedArea(int32_t W, int32_t H) const;
  std::unique_ptr<TDIB> GetMinArea(int32_t W, int32_t H) const;
  std::unique_ptr<TDIB> GetMaxArea(int32_t W, int32_t H) const;
  std::unique_ptr<TDIB> GetMinMaxArea(int32_t W, int32_t H) const;
  // A pf32bit image whose pixel (x, y) counts the black pixels of columns 0..x, rows 0..y.
  std::unique_ptr<TDIB> GetIntegralImage() const;
  // Black pixels inside Area, read from this integral image; Area must lie inside it.
  int32_t CountPixelsAsIntegralImage(const TRect& Area) const;

  // Workers: read this image, write Target (same format, at least this size). The box mean's
  // window reaches max(1, (Size + 1) div 2) pixels to each side, clipped to the image.
  void CalcMeanArea8Bit(TDIB& Target, int32_t HSize, int32_t VSize) const;
  void CalcMeanArea24Bit(TDIB& Target, int32_t HSize, int32_t VSize) const;
  void MinAreaFilter(TDIB& Target, int32_t W, int32_t H) const;
  void MaxAreaFilter(TDIB& Target, int32_t W, int32_t H) const;
  void MinMaxAreaFilter(TDIB& Target, int32_t W, int32_t H) const;
  void RunningMinFilter(TDIB& Target, int32_t W, int32_t H) const;
  void RunningMaxFilter(TDIB& Target, int32_t W, int32_t H) const;

  // ---- JPEG deblocking and out-of-focus fix ----
  void RemoveJPEGArtifacts();
  void FixOutOfFocus(int32_t HSize, int32_t VSize);

  // ---- Dynamic mean threshold ----
  // Binarises in place: pixels that differ from their AreaW by AreaH local mean by more than the
  // contrast limit follow that difference, the rest a global level (negative Brightness: Otsu;
  // negative Contrast: the corner, or with -2 the Otsu level, of the neighbour differences).
  void DynamicThresholdAverage(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                               bool Convert1Bit, uint8_t LoVal, uint8_t HiVal, bool NewOption);
  // As above, but a flat pixel is judged against the local means of the nearest decided pixels
  // in the four directions.
  void DynamicThresholdAverageNew(int32_t AreaW, int32_t AreaH, int32_t Contrast,
                                  int32_t Brightness, bool Convert1Bit, uint8_t LoVal,
                                  uint8_t HiVal, bool NewOption);

  // ---- Look-up tables, contrast, brightness and gamma ----
  TGrayLut CalcStretchContrastLUT(int32_t MaxPixelToDelete) const;
  TGrayLut CalcContrastLUT1(double Percentage) const;
  TGrayLut CalcContrastLUT2(double Percentage) const;
  TGrayLut CalcBrightnessLUT(double Percentage) const;
  TGrayLut CalcBrightnessLUTOnLUT(const TGrayLut& LUT, double Percentage) const;
  TGrayLut CalcGammaLUT(double Gamma) const;
  TGrayLut CalcEqualizeContrastLUT() const;
  void StretchContrast(int32_t MaxPixelsToDelete);
  void StretchContrastEx(int32_t BlackValue, int32_t WhiteValue);
  void AutoContrast(double ExtreamaGrayPercentile);
  void AutoContrastMultiChannel(double ExtreamaGrayPercentile);
  void EqualizeContrast();
  void ChangeContrast(double Percentage, bool PreserveGrays);
  void ChangeBrigthness(double Percentage);
  void ChangeGamma(double Gamma);
  void ReduceGrayLevels(int32_t GrayLevels);

  // ---- Sobel edges and one-bit neighbourhood operations ----
  // Fills the given 8-bit outputs (any may be null) with gradient magnitude and direction.
  void Sobel(TDIB* Magnitude, TDIB* Angle, TDIB* Pseudo) const;
  // Neighbour values; outside the image reads as white.
  int32_t GetWest(int32_t X, int32_t Y) const;
  int32_t GetEast(int32_t X, int32_t Y) const;
  int32_t GetNorth(int32_t X, int32_t Y) const;
  int32_t GetSouth(int32_t X, int32_t Y) const;
  std::unique_ptr<TDIB> Erode() const;
  std::unique_ptr<TDIB> Dilate() const;
  std::unique_ptr<TDIB> ReduceDark(int32_t BlockWidth, int32_t BlockHeight) const;
  TPoint CalcCentroid() const;

  // ---- Polynomial smoothing filter ----
  // 8-bit only: every pixel becomes the value at its place of the least-squares polynomial of
  // degree Exponent through the W pixels of its row around it, then likewise with H pixels of
  // its column; edge pixels repeat. Needs 1 <= W, H <= 15 and Exponent < min(W, H).
  void PolyFilter(int32_t W, int32_t H, int32_t Exponent);

private:
  void RunningFilter(TDIB& Target, int32_t W, int32_t H, bool Minimum) const;
};
