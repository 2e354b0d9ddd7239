// Rounded box means of the first Width bytes of every row, one row at a time, top to bottom.
#pragma once

#include <cstdint>
#include <vector>

class TDIB;

class TBoxMeanRows {
public:
  // The window of CalcMeanArea8Bit's sizes, clipped at the edges. With KeepRows, each row is
  // copied aside when its means are taken, so the caller may overwrite it in the source right
  // after.
  TBoxMeanRows(const TDIB& Src, int32_t HSize, int32_t VSize, bool KeepRows);
  // Whether the window is small enough for these rows: larger ones take the general form.
  static bool Fits(int32_t HSize, int32_t VSize);
  // The means of the next row into Out (Width bytes).
  void Next(uint8_t* Out);

private:
  const uint8_t* Original(int32_t y) const;

  const TDIB& FSrc;
  int32_t FW, FH, Fh, Fv;
  int32_t FY = 0, FTop = 0, FBottom = -1;
  bool FKeep;
  std::vector<int32_t> FCol, FSum;
  // Windows of at most 255 pixels on images about twice their height or more: the column sums in
  // 16 bits, copied to FCol only for the rows whose window the image clips, and the divisor of
  // the whole window's count as a multiplier and shift, x / Count = (x * FMagic >> 16) >> FShift.
  bool F16 = false;
  uint16_t FMagic = 0, FShift = 0;
  std::vector<uint16_t> FCol16, FSum16;
  std::vector<uint8_t> FKept;  // rows y mod (v + 1), when kept
};
