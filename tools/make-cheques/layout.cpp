#include "layout.h"

#include <algorithm>

namespace cheques {
namespace {

// Appends fields from the right end leftwards: each call places Text's last character at
// position Next and moves Next past the field's first character.
struct Builder {
  std::vector<PrintedChar> RightToLeft;
  int Next;
  void Field(const std::string& Text) {
    for (auto it = Text.rbegin(); it != Text.rend(); ++it) RightToLeft.push_back({*it, Next++});
  }
  void Blank(int Count) { Next += Count; }
};

std::string Digits(Rng& R, int Count) {
  std::string s;
  for (int i = 0; i < Count; ++i) s += char('0' + R.Int(0, 9));
  return s;
}

// A routing number with its check digit: 3, 7 and 1 weights sum to a multiple of 10.
std::string RoutingNumber(Rng& R) {
  std::string s = Digits(R, 8);
  static const int W[8] = {3, 7, 1, 3, 7, 1, 3, 7};
  int Sum = 0;
  for (int i = 0; i < 8; ++i) Sum += W[i] * (s[size_t(i)] - '0');
  return s + char('0' + (10 - Sum % 10) % 10);
}

// Text against a shape in which 'D' stands for any digit.
bool FitsShape(const std::string& Text, const std::string& Shape) {
  if (Text.size() != Shape.size()) return false;
  for (size_t i = 0; i < Text.size(); ++i)
    if (Shape[i] == 'D' ? Text[i] < '0' || Text[i] > '9' : Text[i] != Shape[i]) return false;
  return true;
}

}  // namespace

bool FitsLayout(const std::string& Text, Layout Kind) {
  const std::string D(16, 'D');
  switch (Kind) {
    case Layout::Default16:
    case Layout::Default12:
      return FitsShape(Text, std::string("<") + D.substr(0, 7) + "<DDD=DDDD:" +
                                 D.substr(0, Kind == Layout::Default16 ? 16 : 12) + "<");
    case Layout::US: {
      // Transit, then 3 or 4 serial digits and 6 to 8 account digits, On-Us, Amount.
      const size_t Middle = Text.size() < 24 ? 0 : Text.size() - 24;
      return Middle >= 9 && Middle <= 12 &&
             FitsShape(Text, std::string(":") + D.substr(0, 9) + ":" + D.substr(0, Middle) + "<;" + D.substr(0, 10) + ";");
    }
  }
  return false;
}

std::string CodeLine::Text() const {
  std::string s;
  for (const PrintedChar& c : Chars) s += c.Code;
  return s;
}

const char* LayoutName(Layout Kind) {
  switch (Kind) {
    case Layout::Default16: return "default16";
    case Layout::Default12: return "default12";
    case Layout::US: return "us";
  }
  return "?";
}

CodeLine MakeCodeLine(Layout Kind, Rng& R) {
  Builder B{{}, 1};
  if (Kind == Layout::US) {
    // Amount field at positions 1 to 12, On-Us symbol at 14, Transit field at 33 to 43.
    const int Cents = R.Chance(0.5) ? R.Int(100, 99999) : R.Int(100000, 9999999);
    std::string Amount = std::to_string(Cents);
    Amount.insert(0, 10 - Amount.size(), '0');
    const int AccountLength = R.Int(6, 8);
    const int SerialLength = AccountLength == 8 ? 3 : R.Int(3, 4);
    B.Field(";" + Amount + ";");
    B.Blank(1);
    B.Field(Digits(R, AccountLength) + "<");
    B.Blank(R.Int(1, 17 - AccountLength - SerialLength));
    B.Field(Digits(R, SerialLength));
    B.Blank(33 - B.Next);
    B.Field(std::string(":") + RoutingNumber(R) + ":");
  } else {
    B.Blank(R.Int(0, 2));
    B.Field(Digits(R, Kind == Layout::Default16 ? 16 : 12) + "<");
    B.Blank(R.Int(1, 2));
    B.Field(Digits(R, 3) + "=" + Digits(R, 4) + ":");
    B.Blank(R.Int(1, 2));
    B.Field(std::string("<") + Digits(R, 7) + "<");
  }
  CodeLine L;
  L.Kind = Kind;
  L.Chars.assign(B.RightToLeft.rbegin(), B.RightToLeft.rend());
  return L;
}

double PositionRightEdge(double DocumentWidth, double RightEnd, int Position) {
  return DocumentWidth - RightEnd - (Position - 1) * kPitchInch;
}

}  // namespace cheques
