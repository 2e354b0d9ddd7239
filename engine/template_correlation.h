// Normalised cross-correlation of a glyph template with an image window, with integer means and
// 64-bit integer sums, and the prepared forms the template recogniser runs in its inner loop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TDIB;

// The correlation coefficient of the 8-bit Template with the window of the 8-bit Image whose
// top-left pixel is (OffsetX, OffsetY), computed pixel by pixel in two passes; 1.0 when the
// window or the template is uniform. The caller keeps the window inside the image.
double TemplateCorrelation(const TDIB& Template, const TDIB& Image, int32_t OffsetX, int32_t OffsetY);

// The coefficient from the centred sums: SIT / (sqrt(SII) x sqrt(STT)), 1.0 when the
// denominator is 0. Both correlations end here, so equal sums give equal bits.
double CorrelationFromSums(int64_t SIT, int64_t SII, int64_t STT);

// A template prepared once: its values less their rounded mean, rows padded with zeros to a
// multiple of the vector width, and the sums that do not depend on the window.
class TCorrelationTemplate {
public:
  explicit TCorrelationTemplate(const TDIB& Template);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t Stride() const { return FStride; }
  // Row I of the centred values, Stride() entries.
  const int16_t* Row(int32_t I) const { return FCentred.data() + size_t(I) * size_t(FStride); }
  int64_t Count() const { return FCount; }
  int64_t SumCentred() const { return FSumCentred; }  // sum of T - mT
  int64_t SumSquares() const { return FSumSquares; }  // sum of (T - mT)^2

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FStride = 0;
  int64_t FCount = 0;
  int64_t FSumCentred = 0;
  int64_t FSumSquares = 0;
  std::vector<int16_t> FCentred;
};

// The rows Top .. Bottom of an 8-bit image prepared for many windows: the values widened to
// 16 bits with a zero margin on the right so padded template rows can be read past the edge,
// and integral images of the values and of their squares.
class TCorrelationImage {
public:
  // RowPadding columns of zeros follow each row; it must be at least the widest template's
  // Stride() - Width().
  TCorrelationImage(const TDIB& Image, int32_t Top, int32_t Bottom, int32_t RowPadding);

  int32_t Width() const { return FWidth; }
  int32_t Top() const { return FTop; }
  int32_t Bottom() const { return FBottom; }

  // The window's sum and sum of squares; the window lies inside the prepared rows.
  void WindowSums(int32_t X, int32_t Y, int32_t W, int32_t H, int64_t& Sum, int64_t& SumSquares) const;
  const int16_t* Row(int32_t Y) const { return FValues.data() + size_t(Y - FTop) * size_t(FStride); }
  int32_t Stride() const { return FStride; }

private:
  int32_t FWidth = 0;
  int32_t FTop = 0;
  int32_t FBottom = -1;
  int32_t FStride = 0;
  std::vector<int16_t> FValues;
  // (Width + 1) by (rows + 1) tables with a zero first row and column.
  std::vector<int64_t> FSum;
  std::vector<int64_t> FSquares;
};

// TemplateCorrelation of the prepared template with the window at (OffsetX, OffsetY) of the
// prepared image, bit for bit; the window lies inside the prepared rows and columns.
double FastTemplateCorrelation(const TCorrelationTemplate& Template, const TCorrelationImage& Image,
                               int32_t OffsetX, int32_t OffsetY);
