/*
 * Builds one cheque image as an RGB Page. Each layer, whether security background, printed text,
 * pen strokes or magnetic code line, is first drawn as a coverage Plane and then multiplied into
 * the page by Ink, so later layers darken what lies beneath. Every random choice comes from R in a
 * fixed order, so adding or moving a draw changes every later draw from that R. DrawCheque reports
 * the code line's jittered placement through Placed, and DrawCodeLine can redraw the line alone
 * from that placement.
 */
#include "page.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace cheques {
namespace {

constexpr double kPi = 3.141592653589793;

Rgb Scaled(Rgb c, float k) { return {c.R * k, c.G * k, c.B * k}; }

// Base is drawn even for plain paper, so the number of draws does not depend on Tint. Plain paper
// is a light grey with blue lowered by up to 3%.
Rgb PaperColour(bool Tint, Rng& R) {
  static const Rgb Tints[] = {{0.84f, 0.91f, 0.98f}, {0.86f, 0.96f, 0.88f}, {0.99f, 0.96f, 0.80f},
                              {0.99f, 0.88f, 0.90f}, {0.96f, 0.92f, 0.84f}};
  const Rgb Base = Tints[R.Int(0, 4)];
  const float Light = float(R.Uniform(0.95, 1.0));
  return Tint ? Scaled(Base, Light) : Rgb{Light, Light, float(Light * R.Uniform(0.97, 1.0))};
}

// All sizes are in pixels. The lines are spaced evenly at (i + 0.5) * H / Lines, and each is the
// sum of two sine waves with a random phase.
void Guilloche(Plane& P, double Dpi, Rng& R) {
  const int Lines = R.Int(10, 22);
  const double HalfWidth = R.Uniform(0.002, 0.005) * Dpi;
  const double Wavelength = R.Uniform(0.3, 1.2) * Dpi, Second = R.Uniform(1.5, 4.0) * Dpi;
  const double Amplitude = R.Uniform(0.05, 0.25) * Dpi;
  const double Step = 0.01 * Dpi;
  for (int i = 0; i < Lines; ++i) {
    const double y0 = (i + 0.5) * P.H / Lines, Phase = R.Uniform(0, 2 * kPi);
    std::vector<std::pair<double, double>> Pts;
    // Sampling from -Step to W + Step carries each stroke past both side edges, so no line end
    // shows on the page.
    for (double x = -Step; x < P.W + Step; x += Step)
      Pts.push_back({x, y0 + Amplitude * std::sin(2 * kPi * x / Wavelength + Phase) +
                            0.4 * Amplitude * std::sin(2 * kPi * x / Second + 2 * Phase)});
    StrokePolyline(P, Pts, HalfWidth);
  }
}

void Microprint(Plane& P, double Dpi, Rng& R) {
  static const char* const Phrases[] = {"AUTHENTIC DOCUMENT ", "SECURITY PAPER ",
                                        "ORIGINAL DOCUMENT VOID IF ALTERED "};
  std::string Phrase = Phrases[R.Int(0, 2)];
  const double Height = R.Uniform(0.025, 0.04) * Dpi;
  std::string Row;
  while (TextWidth(Row, Height) < P.W + TextWidth(Phrase, Height)) Row += Phrase;
  for (double y = R.Uniform(0, Height); y < P.H; y += 2.2 * Height)
    AddText(P, Row, -R.Uniform(0, TextWidth(Phrase, Height)), y, Height);
}

// A pen trace with loops along a baseline: a prolate cycloid whose loop size drifts.
void Scribble(Plane& P, double X, double Baseline, double Width, double Height, double HalfWidth,
              Rng& R) {
  std::vector<std::pair<double, double>> Pts;
  // At least two loops. A taller scribble gets fewer loops across the same width.
  const int Loops = std::max(2, int(Width / (Height * R.Uniform(0.35, 0.6))));
  // Speed is chosen so that t, which runs to Loops * 2 pi, moves the pen exactly Width to the
  // right.
  const double Speed = Width / (Loops * 2 * kPi);
  double Size = 1, Slant = R.Uniform(0.1, 0.4);
  for (double t = 0; t <= Loops * 2 * kPi; t += 0.08) {
    Size = std::clamp(Size + R.Uniform(-0.08, 0.08), 0.5, 1.3);
    // r is 1.2 to 1.6 times Speed; with r above Speed the backward swing outruns the forward
    // motion, which draws the loops.
    const double r = Speed * R.Uniform(1.2, 1.6), h = Height / 2 * Size;
    const double y = Baseline - h - h * std::cos(t);
    // The slant shears each point right in proportion to its height above the baseline.
    Pts.push_back({X + Speed * t - r * std::sin(t) + Slant * (Baseline - y), y});
  }
  StrokePolyline(P, Pts, HalfWidth);
}

// Takes inches and makes a rule 0.007 inch thick, growing downwards from Y.
void HorizontalLine(Plane& P, double Dpi, double X0, double X1, double Y) {
  AddBox(P, {X0 * Dpi, Y * Dpi, X1 * Dpi, (Y + 0.007) * Dpi});
}

// The printed parts above the clear band: bank, number, date, payee, amount, memo, signature.
void Furniture(Page& Pg, double W, Rng& R) {
  // Positions are in inches from the top-left corner, and right-hand items are set from the drawn
  // width W so they follow the page's random size.
  const double d = Pg.Dpi;
  static const char* const Banks[] = {"FIRST SAMPLE BANK", "BANCA DI ESEMPIO", "UNION TRUST CO.",
                                      "CITIZENS SAVINGS BANK", "CREDITO POPOLARE"};
  static const char* const Towns[] = {"100 MAIN STREET - SPRINGFIELD", "VIA ROMA 12 - MILANO",
                                      "25 HARBOUR ROAD - PORTSMOUTH"};
  Plane Print(Pg.W(), Pg.H());
  AddText(Print, Banks[R.Int(0, 4)], 0.3 * d, 0.18 * d, 0.12 * d);
  AddText(Print, Towns[R.Int(0, 2)], 0.3 * d, 0.36 * d, 0.05 * d);
  AddText(Print, std::to_string(R.Int(1000, 9999)), (W - 0.75) * d, 0.18 * d, 0.09 * d);
  AddText(Print, "DATE", (W - 2.3) * d, 0.62 * d, 0.06 * d);
  HorizontalLine(Print, d, W - 1.95, W - 0.4, 0.69);
  AddText(Print, "PAY TO THE", 0.3 * d, 0.92 * d, 0.05 * d);
  AddText(Print, "ORDER OF", 0.3 * d, 1.0 * d, 0.05 * d);
  HorizontalLine(Print, d, 0.95, W - 1.65, 1.06);
  for (double y : {0.86, 1.1}) HorizontalLine(Print, d, W - 1.45, W - 0.35, y);
  for (double x : {W - 1.45, W - 0.357}) AddBox(Print, {x * d, 0.86 * d, (x + 0.007) * d, 1.107 * d});
  AddText(Print, "$", (W - 1.6) * d, 0.93 * d, 0.1 * d);
  HorizontalLine(Print, d, 0.3, W - 1.2, 1.45);
  AddText(Print, "DOLLARS", (W - 1.1) * d, 1.39 * d, 0.06 * d);
  AddText(Print, "MEMO", 0.3 * d, 1.8 * d, 0.05 * d);
  HorizontalLine(Print, d, 0.7, 2.8, 1.86);
  HorizontalLine(Print, d, W - 2.7, W - 0.4, 1.86);
  const Rgb PrintInk = R.Chance(0.5) ? Rgb{0.1f, 0.12f, 0.3f} : Rgb{0.12f, 0.12f, 0.12f};
  Ink(Pg, Print, PrintInk);

  // Pen strokes go on their own plane so they get their own colour and a partial opacity.
  Plane Pen(Pg.W(), Pg.H());
  const double Hw = R.Uniform(0.005, 0.009) * d;
  Scribble(Pen, (W - 1.85) * d, 0.67 * d, 1.0 * d, 0.12 * d, Hw, R);
  Scribble(Pen, 1.1 * d, 1.04 * d, R.Uniform(1.5, 2.8) * d, 0.14 * d, Hw, R);
  Scribble(Pen, (W - 1.3) * d, 1.06 * d, 0.8 * d, 0.11 * d, Hw, R);
  Scribble(Pen, 0.4 * d, 1.43 * d, R.Uniform(2.0, 3.5) * d, 0.13 * d, Hw, R);
  Scribble(Pen, (W - 2.5) * d, 1.84 * d, R.Uniform(1.2, 1.9) * d, 0.3 * d, Hw * 1.2, R);
  const Rgb PenInk = R.Chance(0.6) ? Rgb{0.1f, 0.15f, 0.55f} : Rgb{0.08f, 0.08f, 0.1f};
  Ink(Pg, Pen, PenInk, float(R.Uniform(0.7, 0.95)));
}

}  // namespace

void DrawCodeLine(Plane& P, double Dpi, double DocumentWidth, double DocumentHeight,
                  const CodeLine& Line, const CodeLinePlacement& Placed, double Grow,
                  const std::vector<CharOffset>& Offsets) {
  // Placed measures the baseline up from the bottom edge, while Plane coordinates grow downwards
  // from the top.
  const double Baseline = DocumentHeight - Placed.Baseline;
  // Boxes are worked out once per class, because every character of a class shares the same Grow.
  // An unknown code gives class -1, and Bitmap then throws out_of_range.
  std::map<int, std::vector<Box>> Shapes;  // each class's outline is worked out once
  for (size_t i = 0; i < Line.Chars.size(); ++i) {
    const PrintedChar& c = Line.Chars[i];
    // A character with no matching entry in Offsets is drawn with no offset.
    const CharOffset o = i < Offsets.size() ? Offsets[i] : CharOffset{};
    const double x = PositionRightEdge(DocumentWidth, Placed.RightEnd, c.Position) + o.Dx;
    const double y = Baseline + o.Dy;
    std::vector<Box>& Shape = Shapes[ClassOf(c.Code)];
    if (Shape.empty()) Shape = GlyphShape(ClassOf(c.Code), Grow);
    for (const Box& b : Shape)
      AddBox(P, {(x + b.X0) * Dpi, (y + b.Y0) * Dpi, (x + b.X1) * Dpi, (y + b.Y1) * Dpi});
  }
}

Page DrawCheque(const Conditions& C, const CodeLine& Line, Rng& R, CodeLinePlacement& Placed) {
  const double d = C.Dpi;
  // Width ranges from 5.85 to 6.25 inch and height from 2.70 to 2.85 inch.
  const double W = kChequeWidthInch + R.Uniform(-0.15, 0.25), H = kChequeHeightInch + R.Uniform(-0.05, 0.1);
  const Rgb Paper = PaperColour(C.Tint, R);
  Page Pg(int(std::lround(W * d)), int(std::lround(H * d)), d, Paper);

  if (C.Security != Background::Plain) {
    Plane Bg(Pg.W(), Pg.H());
    if (C.Security == Background::Guilloche) Guilloche(Bg, d, R);
    else Microprint(Bg, d, R);
    // Cheque standards keep the bottom 5/8 inch, where the code line lies, free of printing.
    if (!C.BandPrint) {
      // Rows from the top of the clear band down to the bottom edge are zeroed before inking, so
      // the background leaves the band bare.
      const int Top = std::max(0, int(std::lround((H - kClearBandInch) * d)));
      for (int y = Top; y < Bg.H; ++y)
        for (int x = 0; x < Bg.W; ++x) Bg.At(x, y) = 0;
    }
    const Rgb Tone = R.Chance(0.5) ? Scaled(Paper, float(R.Uniform(0.65, 0.85)))
                                   : Rgb{float(R.Uniform(0.65, 0.9)), float(R.Uniform(0.65, 0.9)),
                                         float(R.Uniform(0.65, 0.9))};
    Ink(Pg, Bg, Tone, float(R.Uniform(0.4, 0.8)));
  }
  Furniture(Pg, W, R);

  // The code line: placement within the usual tolerance, then the print's own variations.
  Placed.RightEnd = kRightEndInch + R.Uniform(-0.03, 0.03);
  Placed.Baseline = kBaselineInch + R.Uniform(-0.03, 0.03);
  // Thin strokes shrink by 0.0006 to 0.0015 inch on each side and bold strokes grow by the same
  // amount.
  const double Grow = C.Weight == Stroke::Thin   ? -R.Uniform(0.0006, 0.0015)
                      : C.Weight == Stroke::Bold ? R.Uniform(0.0006, 0.0015)
                                                 : 0.0;
  std::vector<CharOffset> Offsets(Line.Chars.size());
  if (C.Jitter)
    for (CharOffset& o : Offsets) o = {R.Uniform(-0.004, 0.004), R.Uniform(-0.004, 0.004)};
  Plane Magnetic(Pg.W(), Pg.H());
  DrawCodeLine(Magnetic, d, W, H, Line, Placed, Grow, Offsets);

  const double Baseline = H - Placed.Baseline;
  // front() needs at least one character. The band for spots starts 0.1 inch left of the leftmost
  // character's right edge.
  const double Left = PositionRightEdge(W, Placed.RightEnd, Line.Chars.front().Position) - 0.1;
  const double Right = W - Placed.RightEnd;
  if (C.Voids)
    for (const PrintedChar& c : Line.Chars) {
      if (!R.Chance(0.35)) continue;
      const double x = PositionRightEdge(W, Placed.RightEnd, c.Position);
      for (int k = R.Int(1, 3); k > 0; --k)
        AddDisc(Magnetic, (x - R.Uniform(0, 0.091)) * d, (Baseline - R.Uniform(0, 0.117)) * d,
                R.Uniform(0.002, 0.005) * d, -1);
    }
  if (C.Spots)
    for (int k = R.Int(3, 10); k > 0; --k)
      AddDisc(Magnetic, R.Uniform(Left, Right) * d, (Baseline - R.Uniform(-0.06, 0.2)) * d,
              R.Uniform(0.002, 0.006) * d, 1);
  const float Tone = float(R.Uniform(0.04, 0.15));
  const float Opacity = float(C.LightInk ? R.Uniform(0.62, 0.78) : R.Uniform(0.88, 1.0));
  // Glyphs, voids and spots are combined on one plane and inked once, so the voids show as paper.
  Ink(Pg, Magnetic, {Tone, Tone, Tone}, Opacity);
  return Pg;
}

}  // namespace cheques
