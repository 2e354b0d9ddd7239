/*
 * Converts numbers to and from text through a process-wide decimal separator. Also trims text and
 * compares it case-insensitively for ASCII letters only. A line list is read from and written to
 * streams and files. A linear congruential random generator is shared by all callers. The
 * separator and the seed are file-level state, so every conversion and random call sees the latest
 * setter's value.
 */
#include "rtl/sysutils.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <limits>

#include "rtl/exceptions.h"

namespace rtl {

namespace {
char Separator = '.';
uint32_t Seed = 0;
}  // namespace

char DecimalSeparator() { return Separator; }
void SetDecimalSeparator(char S) { Separator = S; }

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

int64_t StrToInt64(const std::string& Text) {
  const std::string T = Trim(Text);
  if (!T.empty()) {
    errno = 0;
    char* End = nullptr;
    // Base 10 with an optional sign. For example, " 42 " gives 42, while "4x" and
    // "99999999999999999999" (ERANGE) raise EConvertError.
    const long long V = std::strtoll(T.c_str(), &End, 10);
    if (errno == 0 && End != nullptr && *End == '\0' && !std::isspace(static_cast<unsigned char>(T[0])))
      return V;
  }
  throw EConvertError("'" + Text + "' is not a valid integer value");
}

int32_t StrToInt(const std::string& Text) {
  const int64_t V = StrToInt64(Text);
  // Values that parse as 64-bit but lie outside int32_t raise the same message.
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + Text + "' is not a valid integer value");
  return int32_t(V);
}

std::string FloatToStr(long double Value) {
  char Buffer[64];
  // %LG switches to exponent form when the exponent is below -4 or at least 15. Thus 1E15 prints
  // as "1E+15" and 0.00001 as "1E-05", and both are rewritten below as "1E15" and "1E-5".
  std::snprintf(Buffer, sizeof Buffer, "%.15LG", Value);
  std::string S = Buffer;
  // Exponent without '+' and leading zeros: 1E20, 1.5E-5.
  const size_t E = S.find('E');
  if (E != std::string::npos) {
    std::string Mantissa = S.substr(0, E);
    std::string Exp = S.substr(E + 1);
    bool Negative = false;
    if (!Exp.empty() && (Exp[0] == '+' || Exp[0] == '-')) {
      Negative = Exp[0] == '-';
      Exp.erase(0, 1);
    }
    while (Exp.size() > 1 && Exp[0] == '0') Exp.erase(0, 1);
    S = Mantissa + "E" + (Negative ? "-" : "") + Exp;
  }
  for (char& C : S)
    if (C == '.') C = Separator;
  return S;
}

bool TryStrToFloat(const std::string& Text, long double& Value) {
  std::string T = Trim(Text);
  if (T.empty()) return false;
  // Only the current separator is read as the decimal point. With ',' set, "1,5" parses as 1.5,
  // but "1.5" is refused.
  for (char& C : T) {
    if (C == Separator)
      C = '.';
    else if (C == '.' && Separator != '.')
      return false;
  }
  errno = 0;
  char* End = nullptr;
  const long double V = std::strtold(T.c_str(), &End);
  // Trailing characters or an out-of-range value make the parse fail without changing Value.
  if (End == nullptr || *End != '\0' || errno == ERANGE) return false;
  Value = V;
  return true;
}

long double StrToFloat(const std::string& Text) {
  long double V = 0;
  if (!TryStrToFloat(Text, V)) throw EConvertError("'" + Text + "' is not a valid floating point value");
  return V;
}

std::string Trim(const std::string& Text) {
  size_t B = 0, E = Text.size();
  while (B < E && static_cast<unsigned char>(Text[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(Text[E - 1]) <= ' ') --E;
  return Text.substr(B, E - B);
}

std::string UpperCase(const std::string& Text) {
  std::string S = Text;
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  return S;
}

bool SameText(const std::string& A, const std::string& B) { return UpperCase(A) == UpperCase(B); }

// ---- String lists --------------------------------------------------------------------------------

int32_t TStringList::Add(const std::string& Line) {
  FLines.push_back(Line);
  return Count() - 1;
}

void TStringList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  FLines.erase(FLines.begin() + Index);
}

const std::string& TStringList::Strings(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return FLines[size_t(Index)];
}

void TStringList::SetStrings(int32_t Index, const std::string& Line) {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  FLines[size_t(Index)] = Line;
}

std::string TStringList::Text() const {
  std::string S;
  // The last line also gets CR LF, so an empty list gives an empty string.
  for (const std::string& L : FLines) S += L + "\r\n";
  return S;
}

void TStringList::SetText(const std::string& Text) {
  FLines.clear();
  size_t I = 0;
  while (I < Text.size()) {
    size_t J = I;
    while (J < Text.size() && Text[J] != '\r' && Text[J] != '\n') ++J;
    FLines.push_back(Text.substr(I, J - I));
    // CR LF counts as one break, and a lone CR or LF as one each. A final break adds no empty
    // line. For example, "a\r\nb\n" gives ["a", "b"] and "\r\r\n" gives ["", ""].
    if (J < Text.size()) J += (Text[J] == '\r' && J + 1 < Text.size() && Text[J + 1] == '\n') ? 2 : 1;
    I = J;
  }
}

void TStringList::LoadFromStream(TStream& Source) {
  // Reads from the current position to the end; a negative remainder reads nothing.
  const int64_t N = Source.Size() - Source.Position();
  std::string S(size_t(N > 0 ? N : 0), '\0');
  Source.ReadBuffer(S.data(), int64_t(S.size()));
  SetText(S);
}

void TStringList::SaveToStream(TStream& Dest) const {
  const std::string S = Text();
  Dest.WriteBuffer(S.data(), int64_t(S.size()));
}

void TStringList::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TStringList::SaveToFile(const std::string& FileName) const {
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}

// ---- Random ----------------------------------------------------------------------------------------

uint32_t RandSeed() { return Seed; }
void SetRandSeed(uint32_t S) { Seed = S; }

void Randomize() {
  const auto Now = std::chrono::steady_clock::now().time_since_epoch();
  // The seed is the steady clock's milliseconds cut to 32 bits.
  Seed = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

namespace {
uint32_t NextSeed() {
  // Starting from seed 0, the sequence runs 1, then 134775814.
  Seed = uint32_t((uint64_t(Seed) * 134775813u + 1u) & 0xFFFFFFFFu);
  return Seed;
}
}  // namespace

int32_t Random(int32_t Range) {
  const uint32_t S = NextSeed();
  // The seed advances even when Range is not positive.
  if (Range <= 0) return 0;
  // The top 32 bits of S x Range fall in [0, Range). For example, S = 2^31 and Range 10 give 5.
  return int32_t((uint64_t(S) * uint64_t(uint32_t(Range))) >> 32);
}

// Dividing by 2^32 keeps the result below 1.
double RandomFloat() { return double(NextSeed()) / 4294967296.0; }

}  // namespace rtl
