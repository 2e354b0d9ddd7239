// The local-window, edge and tone-table operations of TDIB: box means, area filters, integral
// images, JPEG deblocking, the dynamic mean threshold, look-up tables, Sobel edges and one-bit
// neighbourhood operations.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"
#include "image/rect_helpers.h"

// The lowest and highest bins whose count is above Limit; both left alone when none is.
void FindHistoRange(const THistoValues& Histo, int64_t Limit, int32_t& First, int32_t& Last);

// A rectangle an operation may fill; null when the caller does not want it.
using PRect = TRect*;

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

  // ---- Median and majority filters ----
  // In place. The median filters take the value at place HSize x VSize div 2 + Bias of the
  // sorted window; outside the image they read the nearest edge pixel.
  void MedianFilter(int32_t HSize, int32_t VSize, int32_t Bias);
  void MedianFilterSelective(int32_t HSize, int32_t VSize, int32_t Bias);
  void MedianFilter8bit(int32_t HSize, int32_t VSize, int32_t Bias);
  // Only among the window pixels of the centre's Otsu class, and only when they are more than
  // 85 per cent of the window.
  void MedianFilterSelective8bit(int32_t HSize, int32_t VSize, int32_t Bias);
  // The window colour nearest to all the others (least sum of squared distances).
  void MedianFilter24bit(int32_t HSize, int32_t VSize, int32_t Bias);
  // Whitens every pixel whose window is mostly white; sizes below 1 act as 3.
  void MajorityFilter(int32_t HSize, int32_t VSize);

  // ---- Morphology helpers and image comparison ----
  // 1-bit, in place: every black pixel grows into a (2 Radius + 1) square, cut at the edges.
  void Thick(int32_t Radius);
  // Whitens one-pixel-wide black lines: vertical ones (Vert) and horizontal ones (Horz), both
  // judged on the image as it was; returns the pixels whitened, counting one twice when both do.
  int32_t RemoveBlackWires(bool Horz, bool Vert);
  // 1-bit only (others unchanged): inner pixels with a neighbour of another bit turn black
  // (DilateAscent) or white (ErodeAscent); the outermost rows and columns stay.
  void DilateAscent();
  void ErodeAscent();
  // Sum over the pixels of the squared distance to the nearest target pixel of the same weighed
  // grey; ATargetDIB must be at least as large.
  int32_t Distance(const TDIB& ATargetDIB) const;
  // Pearson correlation of the pixel values (1-bit as 0/1, others divided by 255); 0 when either
  // side is uniform.
  double Correlation(const TDIB& ATargetDIB) const;
  // Against the window of ATargetDIB whose top left is (XT, YT); the window must lie inside it.
  double CorrelationAt(const TDIB& ATargetDIB, int32_t XT, int32_t YT) const;
  // Means over all pixels, sums over the black pixels of the 1-bit AMask.
  double CorrelationWithMask(const TDIB& ATargetDIB, const TDIB& AMask) const;
  // 8-bit: 100 less the spread of the clamped differences in per cent of its largest possible
  // value; 100 for images that differ by a constant. Template must be at least as large.
  double GraySimilarity(const TDIB& Template) const;

  // ---- Octree colour quantisation and colour counting ----
  // 24-bit to 8-bit in place with at most Colors (1 .. 256) octree colours; the palette holds
  // the colours in tree order and black behind them.
  void TrueColorToPalette256(int32_t Colors);
  // Distinct colours of a 24-bit image, distinct weighed greys of the others; 32-bit refused.
  int32_t CountUniqueColors() const;
  // 24-bit only: exchanges red and blue of every pixel.
  void SwapRedAndBlue();
  // ---- Polynomial smoothing filter ----
  // 8-bit only: every pixel becomes the value at its place of the least-squares polynomial of
  // degree Exponent through the W pixels of its row around it, then likewise with H pixels of
  // its column; edge pixels repeat. Needs 1 <= W, H <= 15 and Exponent < min(W, H).
  void PolyFilter(int32_t W, int32_t H, int32_t Exponent);
  // ---- Edge expansion, activity map; contrast, variance and focus measures ----
  // A new 8-bit copy with a border of expand_depth pixels: zero_expand 1 gives 0, a negative one
  // the value -zero_expand, 0 or above 1 the mirror image (repeating the edge pixel when
  // even_expand is not 0). Mirror depths run 0 .. the size (less one without repeating).
  std::unique_ptr<TDIB> ExpandEdge(int32_t zero_expand, int32_t even_expand, int32_t expand_depth) const;
  // Local gradient activity over 3 x 3, scaled so the largest is 255 (all 0 on a flat image).
  std::unique_ptr<TDIB> Activity() const;
  // Mean of the neighbour differences above Delta (negative: mid-range of the differences).
  double CalcContrast(TConnectionType ConnectionType, int32_t Delta, int32_t MinPixels);
  // Mean squared four-neighbour activity over r, which must lie inside the image.
  double CalcContrastCMSLOnArea(const TRect& r) const;
  // The largest tile activity; the tiles of largest and least activity go to the rects given.
  double CalcContrastCMSLOnImage(double AreaPercent, PRect MinContrastedArea, PRect MaxContrastedArea) const;
  double CalcContrastByEdges() const;
  // Distance of the ink and paper mean greys, 0..1; a 1-bit ThresholdedImage tells which is which.
  double CalcContrastByThreshold(const TDIB* ThresholdedImage) const;
  double CalcBrightness() const;
  double CalcVariance() const;
  // Sample variances of a row or column part; "Invalid rect !" off the image, 0 under 2 pixels.
  double CalcRowVariance(int32_t Y, int32_t XStart, int32_t XEnd) const;
  double CalcColVariance(int32_t X, int32_t YStart, int32_t YEnd) const;
  // Percentages of the brightest four fifths and of their gap to the darkest fifth.
  void CalcContrastAndBrightnessOnChecks(double& Brightness, double& Contrast) const;
  // Steepest neighbour step in percent of the bright-dark gap; 0 when there is no gap.
  double CalcFocus() const;
  // ---- Image arithmetic ----
  // Combine this image byte by byte with ADIB (same format, used bytes per row and height; ADIB
  // unchanged); the arithmetic ones limit their results to 0..255.
  void AddOr(const TDIB& ADIB);
  void AddXor(const TDIB& ADIB);
  void AddAnd(const TDIB& ADIB);
  void AddDiv(const TDIB& ADIB, int32_t Normalizer);
  void AddMul(const TDIB& ADIB, int32_t Normalizer);
  void AddSub(const TDIB& ADIB, int32_t Normalizer);
  void AddSum(const TDIB& ADIB, int32_t Normalizer);
  void AddAvg(const TDIB& ADIB, int32_t Normalizer);
  void AddDiv2(const TDIB& ADIB, const TDIB& ADIB2);
  void AddMix(const TDIB& ADIB, int32_t DestPercentage, int32_t SourcePercentage);
  // Same width and height; other formats are compared pixel value by pixel value.
  void AddMax(const TDIB& ADIB);
  void AddMin(const TDIB& ADIB);
  // A x p - B x a, ADIB being the blurred image.
  void UnsharpMasking(const TDIB& ADIB, int32_t A, int32_t B);
  // 8-bit only: A maps to black, B to white, then a self-weighted blur and a Laplacian.
  void UnsharpMaskingNonLinear(int32_t A, int32_t B);
  void AddConst(int32_t C);
  void MulConst(double C);

  // ---- Linear filters ----
  void MeanFilter(int32_t HSize, int32_t VSize);
  void MeanFilter8Bit(int32_t HSize, int32_t VSize);
  void MeanFilter24Bit(int32_t HSize, int32_t VSize);
  void HighPass(int32_t HSize, int32_t VSize, int32_t Normalizer);
  void HighPass8Bit(int32_t HSize, int32_t VSize, int32_t Normalizer);
  void Sharpen(int32_t HSize, int32_t VSize);
  // Separable blur of standard deviation Radius on 8- and 24-bit images; Radius 0 is refused.
  void GaussianBlur(int32_t Radius);
  void GaussianHighPass(int32_t Radius, int32_t Normalizer);
  void GaussianSharpen(int32_t Radius);
  // The fixed 3 by 3 kernel of centre 9 and rim -1, whatever the sizes.
  void Demean(int32_t HSize, int32_t VSize);
  // 8-bit only: correlation with Matrix centred on each pixel, edge pixels repeated outside;
  // Round(sum / Divisor + Bias), made absolute with UseAbs, limited to 0..255.
  void Convolve(const TKernel& Matrix, double Divisor, double Bias, bool UseAbs);

  // ---- Watermark ----
  // Blends Mark (top-left at X, Y; parts outside the image are skipped) where Mask (null: all;
  // at least Mark's size) is not white, Opacity per cent of the mark.
  void Watermark(const TDIB& Mark, const TDIB* Mask, int32_t X, int32_t Y, double Opacity);

private:
  void RunningFilter(TDIB& Target, int32_t W, int32_t H, bool Minimum) const;
};
