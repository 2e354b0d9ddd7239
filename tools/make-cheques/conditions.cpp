/*
 * Turns condition settings into fixed options and draws each cheque's conditions from a random
 * stream, keeping the fixed ones. Options::Set parses one name and value at a time, and Clean
 * fills in the unset ones with clean values. Choose draws every condition in a fixed order and
 * uses the fixed value where one exists. ChooseBandPrint draws BandPrint from a child stream of
 * its own. Labels names the result for the truth table.
 */
#include "conditions.h"

#include <cmath>
#include <cstdlib>

namespace cheques {
namespace {

// Drawn is computed at the call even when Fixed is set, so the draw still consumes its values from
// the stream.
template <class T>
T Pick(const std::optional<T>& Fixed, T Drawn) {
  return Fixed ? *Fixed : Drawn;
}

// Any other word leaves Out unchanged and returns false.
bool ParseSwitch(const std::string& Value, std::optional<bool>& Out) {
  if (Value == "on" || Value == "yes" || Value == "1") Out = true;
  else if (Value == "off" || Value == "no" || Value == "0") Out = false;
  else return false;
  return true;
}

}  // namespace

std::string Conditions::Labels() const {
  std::string s = LayoutName(Kind);
  (s += ",") += std::to_string(Dpi) + "dpi";
  s += Pixels == Format::Colour ? ",colour" : Pixels == Format::Grey ? ",grey" : ",bitonal";
  if (Tint) s += ",tint";
  if (Security == Background::Guilloche) s += ",guilloche";
  if (Security == Background::Microprint) s += ",microprint";
  // A band print is named only when there is a background to print in the band, so with a plain
  // background it is left out even if set.
  if (BandPrint && Security != Background::Plain) s += ",band-print";
  if (LightInk) s += ",light-ink";
  if (Weight == Stroke::Thin) s += ",thin";
  if (Weight == Stroke::Bold) s += ",bold";
  if (Voids) s += ",voids";
  if (Spots) s += ",spots";
  if (Jitter) s += ",jitter";
  // Named by size alone: 0.4 or -1 degrees give rot1, 2.5 gives rot3, and exactly 0 gives no
  // label.
  const double a = std::fabs(Rotation);
  if (a > 0) s += a <= 1 ? ",rot1" : ",rot3";
  if (Blur) s += ",blur";
  if (Noise) s += ",noise";
  if (Jpeg) s += ",jpeg";
  if (Border) s += ",border";
  return s;
}

const char* OptionsHelp() {
  return "  --layout default16|default12|us   --dpi 200|240|300 (any 50..1200)\n"
         "  --format colour|grey|bitonal      --tint on|off\n"
         "  --background plain|guilloche|microprint  --band-print on|off (background in the clear band)\n"
         "  --ink dark|light                  --stroke regular|thin|bold\n"
         "  --voids on|off  --spots on|off  --jitter on|off\n"
         "  --rotation DEGREES (-3..3)        --blur on|off  --noise on|off\n"
         "  --jpeg on|off  --border on|off\n"
         "  --clean   every condition not fixed by an option is the clean one\n";
}

// The first character must be a digit, which rejects empty text, signs and leading spaces; End
// must reach the terminator.
bool ParseUnsigned(const char* Text, unsigned long long& Out) {
  char* End = nullptr;
  Out = std::strtoull(Text, &End, 10);
  return *Text >= '0' && *Text <= '9' && *End == 0;
}

// An unknown name returns at once with its own message; a known name with a bad value gets the
// "bad value" message.
bool Options::Set(const std::string& Name, const std::string& Value, std::string& Error) {
  bool Ok = true;
  if (Name == "layout") {
    if (Value == "default16" || Value == "default") Kind = Layout::Default16;
    else if (Value == "default12") Kind = Layout::Default12;
    else if (Value == "us") Kind = Layout::US;
    else Ok = false;
  } else if (Name == "dpi") {
    char* End = nullptr;
    const long v = std::strtol(Value.c_str(), &End, 10);
    // "300x" fails because End stops at the x; values outside 50 to 1200 are refused.
    Ok = !Value.empty() && *End == 0 && v >= 50 && v <= 1200;
    if (Ok) Dpi = int(v);
  } else if (Name == "format") {
    if (Value == "colour" || Value == "color") Pixels = Format::Colour;
    else if (Value == "grey" || Value == "gray") Pixels = Format::Grey;
    else if (Value == "bitonal") Pixels = Format::Bitonal;
    else Ok = false;
  } else if (Name == "background") {
    if (Value == "plain") Security = Background::Plain;
    else if (Value == "guilloche") Security = Background::Guilloche;
    else if (Value == "microprint") Security = Background::Microprint;
    else Ok = false;
  } else if (Name == "ink") {
    Ok = Value == "dark" || Value == "light";
    if (Ok) LightInk = Value == "light";
  } else if (Name == "stroke") {
    if (Value == "regular") Weight = Stroke::Regular;
    else if (Value == "thin") Weight = Stroke::Thin;
    else if (Value == "bold") Weight = Stroke::Bold;
    else Ok = false;
  } else if (Name == "rotation") {
    char* End = nullptr;
    const double v = std::strtod(Value.c_str(), &End);
    // Any decimal with a size of at most 3 degrees, either sign.
    Ok = !Value.empty() && *End == 0 && std::fabs(v) <= 3;
    if (Ok) Rotation = v;
  } else if (Name == "tint") Ok = ParseSwitch(Value, Tint);
  else if (Name == "band-print") Ok = ParseSwitch(Value, BandPrint);
  else if (Name == "voids") Ok = ParseSwitch(Value, Voids);
  else if (Name == "spots") Ok = ParseSwitch(Value, Spots);
  else if (Name == "jitter") Ok = ParseSwitch(Value, Jitter);
  else if (Name == "blur") Ok = ParseSwitch(Value, Blur);
  else if (Name == "noise") Ok = ParseSwitch(Value, Noise);
  else if (Name == "jpeg") Ok = ParseSwitch(Value, Jpeg);
  else if (Name == "border") Ok = ParseSwitch(Value, Border);
  else {
    Error = "unknown condition \"" + Name + "\"";
    return false;
  }
  if (!Ok) Error = "bad value \"" + Value + "\" for " + Name;
  return Ok;
}

// Layout, Dpi and format are not touched, so unless fixed they are still drawn.
void Options::Clean() {
  if (!Tint) Tint = false;
  if (!Security) Security = Background::Plain;
  if (!BandPrint) BandPrint = false;
  if (!LightInk) LightInk = false;
  if (!Weight) Weight = Stroke::Regular;
  for (std::optional<bool>* b : {&Voids, &Spots, &Jitter, &Blur, &Noise, &Jpeg, &Border})
    if (!*b) *b = false;
  if (!Rotation) Rotation = 0.0;
}

Conditions Choose(Rng& R, const Options& F) {
  // Every draw is made whether or not the condition is fixed, so fixing one condition leaves
  // the others of the same seed as they were.
  Conditions C;
  static const Layout Layouts[] = {Layout::Default16, Layout::Default12, Layout::US};
  static const int Dpis[] = {200, 240, 300};
  static const Format Formats[] = {Format::Colour, Format::Grey, Format::Bitonal};
  static const Background Backgrounds[] = {Background::Plain, Background::Guilloche,
                                           Background::Microprint};
  // Regular appears twice, so a drawn stroke is regular in two of the four slots.
  static const Stroke Weights[] = {Stroke::Regular, Stroke::Regular, Stroke::Thin, Stroke::Bold};
  C.Kind = Pick(F.Kind, Layouts[R.Int(0, 2)]);
  C.Dpi = Pick(F.Dpi, Dpis[R.Int(0, 2)]);
  C.Pixels = Pick(F.Pixels, Formats[R.Int(0, 2)]);
  C.Tint = Pick(F.Tint, R.Chance(0.5));
  C.Security = Pick(F.Security, Backgrounds[R.Int(0, 2)]);
  C.LightInk = Pick(F.LightInk, R.Chance(0.25));
  C.Weight = Pick(F.Weight, Weights[R.Int(0, 3)]);
  C.Voids = Pick(F.Voids, R.Chance(0.25));
  C.Spots = Pick(F.Spots, R.Chance(0.25));
  C.Jitter = Pick(F.Jitter, R.Chance(0.3));
  // Half the draws give no rotation; the other half take a second value for the angle.
  const double Angle = R.Chance(0.5) ? 0.0 : R.Uniform(-3, 3);
  C.Rotation = Pick(F.Rotation, Angle);
  C.Blur = Pick(F.Blur, R.Chance(0.3));
  C.Noise = Pick(F.Noise, R.Chance(0.3));
  // A bitonal image never gets the JPEG round trip, even when --jpeg on fixes it.
  C.Jpeg = Pick(F.Jpeg, R.Chance(0.3)) && C.Pixels != Format::Bitonal;
  C.Border = Pick(F.Border, R.Chance(0.3));
  // Only the fixed value; the caller replaces it with ChooseBandPrint's result.
  C.BandPrint = F.BandPrint.value_or(false);
  return C;
}

bool ChooseBandPrint(Rng& R, const Options& F) {
  // Takes a single value from R to seed its own stream, and draws even when the condition is
  // fixed.
  Rng Band(R.Next());
  return Pick(F.BandPrint, Band.Chance(0.3));
}

}  // namespace cheques
