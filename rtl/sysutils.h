// Number and text conversions, the process-wide decimal separator, string lists and the
// run-time's shared random generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/streams.h"

namespace rtl {

// The decimal separator of number formatting and parsing; '.' unless changed.
char DecimalSeparator();
void SetDecimalSeparator(char Separator);

std::string IntToStr(int64_t Value);
// Raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& Text);
int64_t StrToInt64(const std::string& Text);
// Fifteen significant digits, exponent form below 1E-5 and from 1E15, with the separator.
std::string FloatToStr(long double Value);
// Accepts the current separator; raises EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(const std::string& Text);
bool TryStrToFloat(const std::string& Text, long double& Value);
std::string Trim(const std::string& Text);
std::string UpperCase(const std::string& Text);
bool SameText(const std::string& A, const std::string& B);

// Lines of text; reading accepts CR LF, LF or CR line ends, writing uses CR LF.
class TStringList {
public:
  int32_t Count() const { return int32_t(FLines.size()); }
  int32_t Add(const std::string& Line);
  void Delete(int32_t Index);
  void Clear() { FLines.clear(); }
  const std::string& Strings(int32_t Index) const;
  void SetStrings(int32_t Index, const std::string& Line);
  std::string Text() const;
  void SetText(const std::string& Text);
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  std::vector<std::string> FLines;
};

// The shared linear congruential generator: RandSeed := RandSeed x 134775813 + 1 (mod 2^32).
uint32_t RandSeed();
void SetRandSeed(uint32_t Seed);
void Randomize();
// 0 <= result < Range (0 when Range <= 0).
int32_t Random(int32_t Range);
// 0 <= result < 1.
double RandomFloat();

}  // namespace rtl
