// Cropping a scanned page to the standard paper format that best fits its content.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// The paper table in its order: of equal fits the later one wins.
constexpr const char* PaperNames[] = {"A6", "A5", "A4", "A3", "A2", "A1", "A0", "Statement", "Letter", "Legal", "Ledger"};

std::string Upper(std::string S) {
  for (char& C : S) C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

}  // namespace

void PageOps::AutoSize(float BlackPercent, float MinBorderSize, const std::string& AllowedFormats,
                       float TolerancePercent) {
  TDIB& D = self();
  const TRect Whole = D.ImageRect();
  const int32_t W = Whole.Right + 1, H = Whole.Bottom + 1;
  TRect C = D.FindWhiteBorder(BlackPercent, 0);
  // A page without ink has no content to fit a paper to.
  if (C.Left > C.Right || C.Top > C.Bottom) return;
  const int32_t DpiX = D.XResolution(), DpiY = D.YResolution();
  // A negative border would turn the content rectangle inside out and cut the ink away.
  MinBorderSize = std::max(MinBorderSize, 0.0f);
  const int64_t GrowX = rtl::Round(static_cast<long double>(DpiX) * MinBorderSize);
  const int64_t GrowY = rtl::Round(static_cast<long double>(DpiY) * MinBorderSize);
  C = TRect{int32_t(std::max<int64_t>(0, C.Left - GrowX)), int32_t(std::max<int64_t>(0, C.Top - GrowY)),
            int32_t(std::min<int64_t>(W - 1, C.Right + GrowX)), int32_t(std::min<int64_t>(H - 1, C.Bottom + GrowY))};
  if (C.Left == 0 && C.Top == 0 && C.Right == W - 1 && C.Bottom == H - 1) return;
  if (AllowedFormats.empty()) {
    D.Crop(C);
    return;
  }

  const int32_t W0 = C.Right - C.Left + 1, H0 = C.Bottom - C.Top + 1;
  const int64_t TolW = rtl::Round(static_cast<long double>(W0) * TolerancePercent / 100);
  const int64_t TolH = rtl::Round(static_cast<long double>(TolerancePercent) * H0 / 100);
  const std::string Allowed = Upper(AllowedFormats);
  const auto Fits = [&](int64_t PW, int64_t PH) {
    return W0 - TolW <= PW && PW <= W + TolW && H0 - TolH <= PH && PH <= H + TolH;
  };
  int32_t Best = INT32_MAX;
  int64_t BestW = 0, BestH = 0;  // the paper as it lies on the page
  bool Found = false;
  for (const char* Name : PaperNames) {
    if (Allowed.find(Upper(Name)) == std::string::npos) continue;
    double Inches[2] = {0, 0};
    FindPaperFormat(Name, Inches[0], Inches[1]);
    const int64_t PW = rtl::Round(static_cast<long double>(DpiX) * Inches[0]);
    const int64_t PH = rtl::Round(static_cast<long double>(DpiY) * Inches[1]);
    // Without a resolution a paper has no pixels; it would "fit" and cut the page to nothing.
    if (PW < 1 || PH < 1) continue;
    int64_t FitW, FitH;
    if (Fits(PW, PH)) {
      FitW = PW;
      FitH = PH;
    } else if (Fits(PH, PW)) {
      FitW = PH;
      FitH = PW;
    } else {
      continue;
    }
    const int32_t Diff = std::abs(chk::sub(chk::mul(chk::narrow<int32_t>(PW), chk::narrow<int32_t>(PH)), chk::mul(W0, H0)));
    if (Diff <= Best) {
      Best = Diff;
      BestW = FitW;
      BestH = FitH;
      Found = true;
    }
  }
  if (!Found) return;

  const int32_t NewW = int32_t(std::min<int64_t>(BestW, W)), NewH = int32_t(std::min<int64_t>(BestH, H));
  TRect R;
  R.Left = NewW == W ? 0 : std::max(0, C.Left - std::abs((NewW - W0) / 2));
  R.Top = NewH == H ? 0 : std::max(0, C.Top - std::abs((NewH - H0) / 2));
  // NewW columns and NewH rows, not one more.
  R.Right = std::min(R.Left + NewW - 1, W - 1);
  R.Bottom = std::min(R.Top + NewH - 1, H - 1);
  D.Crop(R);
}
