// What varies from one cheque to the next, drawn from a seed, with any condition fixable.
#pragma once

#include <optional>
#include <string>

#include "layout.h"
#include "rng.h"

namespace cheques {

enum class Format { Colour, Grey, Bitonal };
enum class Background { Plain, Guilloche, Microprint };
enum class Stroke { Regular, Thin, Bold };

struct Conditions {
  Layout Kind = Layout::Default16;
  int Dpi = 200;
  Format Pixels = Format::Grey;
  bool Tint = false;             // paper colour other than white
  Background Security = Background::Plain;
  bool BandPrint = false;        // the background also covers the clear band of the code line
  bool LightInk = false;
  Stroke Weight = Stroke::Regular;
  bool Voids = false;            // small gaps in the ink
  bool Spots = false;            // stray ink near the code line
  bool Jitter = false;           // characters off their nominal place
  double Rotation = 0;           // degrees, counter-clockwise
  bool Blur = false;
  bool Noise = false;
  bool Jpeg = false;             // a lossy compression round trip (not for bitonal images)
  bool Border = false;           // dark scanner background around the document

  // Comma-separated condition names, such as "us,200dpi,grey,tint,guilloche,rot1,blur".
  std::string Labels() const;
};

// Fixed conditions; unset ones are drawn at random.
struct Options {
  std::optional<Layout> Kind;
  std::optional<int> Dpi;
  std::optional<Format> Pixels;
  std::optional<bool> Tint;
  std::optional<Background> Security;
  std::optional<bool> BandPrint;
  std::optional<bool> LightInk;
  std::optional<Stroke> Weight;
  std::optional<bool> Voids, Spots, Jitter;
  std::optional<double> Rotation;
  std::optional<bool> Blur, Noise, Jpeg, Border;

  // Sets the condition Name ("dpi", "format", ...) from its text; false with a message in
  // Error when the name or the value is unknown.
  bool Set(const std::string& Name, const std::string& Value, std::string& Error);
  // Every condition not fixed yet becomes the clean one: white paper, no background, dark
  // regular ink, no defects, no scan effects.
  void Clean();
};

// The names and values Options::Set takes, for the usage text.
const char* OptionsHelp();

// A whole decimal number without sign, as the command lines take counts and seeds.
bool ParseUnsigned(const char* Text, unsigned long long& Out);

// The conditions of one cheque but BandPrint, which the caller draws after every other stream
// was taken from R (ChooseBandPrint), so that each cheque of a seed keeps the draws it had
// before that condition existed.
Conditions Choose(Rng& R, const Options& Fixed);
bool ChooseBandPrint(Rng& R, const Options& Fixed);

}  // namespace cheques
