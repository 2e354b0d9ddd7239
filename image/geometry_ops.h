// The copy, canvas size, shifts, flips, rotations and scaling operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class GeometryOps : public DibGroup<GeometryOps> {
public:
  // An independent copy that owns its block, also when this image wraps a caller's block.
  std::unique_ptr<TDIB> Duplicate() const;
  // Same size, format and resolution with the default palette; every pixel byte is the low
  // byte of FillColor.
  std::unique_ptr<TDIB> DuplicateEmpty(int32_t FillColor) const;
  // Source's header, palette and pixels over this image; both must have the same geometry.
  void Copy(const TDIB& Source);
  // Canvas of NewWidth x NewHeight with the picture at the top-left; new bytes take FillByte.
  void Resize(int32_t NewWidth, int32_t NewHeight, uint8_t FillByte);

  // Whole stored rows move, padding included; vacated bytes take the background byte.
  void ShiftLine(int32_t Y, int32_t Delta, int32_t ColorNewBackground);
  void ShiftHorizontal(int32_t Delta, int32_t ColorNewBackground);
  void ShiftVertical(int32_t Delta, int32_t ColorNewBackground);

  void FlipVertical();
  void FlipHorizontal();
  void Rotate90();
  void Rotate180();
  void Rotate270();

  // Nearest neighbour, or box average with Interpolate; resolution unchanged.
  void Scale(int32_t NewWidth, int32_t NewHeight, bool Interpolate);
  // The image Duplicate then Scale with Interpolate make, byte for byte; a shrinking copy reads
  // this image's pixels once and never copies it whole.
  std::unique_ptr<TDIB> ScaledCopy(int32_t NewWidth, int32_t NewHeight) const;
  // Scale to the size the picture has at the new resolutions (dots per inch), which are stored.
  void Resample(int32_t NewXResolution, int32_t NewYResolution, bool Interpolate);
  // Turns the picture clockwise by DegAngle about its centre; uncovered pixels take the raw
  // BackgroundColor.
  void Rotate(double DegAngle, bool CanResize, int32_t BackgroundColor);

private:
  // Block size of this image's format at NewWidth x NewHeight; a size no block can hold is
  // refused before anything changes.
  size_t CanvasBlockSize(int32_t NewWidth, int32_t NewHeight) const;
  uint8_t BackgroundByte(int32_t ColorNewBackground) const;
  void ShiftStoredRow(uint8_t* Row, int32_t Delta, uint8_t Background);
  void CopyPixelArea(const TDIB& Source);
  void RotateQuarters(int Quarters);

  // Canvas change in place
  // Header of the new canvas, then every field rebound; the rows already sit in their places.
  void SetCanvasHeader(int32_t NewWidth, int32_t NewHeight, size_t NewStride);
  // The box-average halving of 1-bit and grey images, each new row written straight to its
  // place in the shrunk block; false, with nothing changed, for any other reduction.
  bool HalveInPlace(int32_t NewWidth, int32_t NewHeight);
};
