// e13b-read: reads the E-13B code line of cheque images and prints one line per file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "halve13b.h"

namespace {

const char* const Usage =
    "Usage: e13b-read [options] IMAGE...\n"
    "Reads the E-13B code line of each cheque image (BMP, JPEG, PNG or GIF) and prints one line\n"
    "per file: the code line, the lowest character confidence and the file name, separated by\n"
    "tabs. Symbols read as ':' Transit, ';' Amount, '<' On-Us and '=' Dash unless --symbols says\n"
    "otherwise.\n"
    "\n"
    "Options:\n"
    "  --engine template|matrix  recogniser (default template)\n"
    "  --expected N              expected character count (template default 35; 0 or less\n"
    "                            applies the code-line pattern instead)\n"
    "  --symbols ABCD            output characters of Transit, Amount, On-Us and Dash\n"
    "  --max-dpi N               template engine: working resolution in dpi (default 150)\n"
    "  --no-colour-channels      template engine: read colour images on grey only\n"
    "  --pattern REGEX           template engine: code-line pattern\n"
    "  --no-spaces               matrix engine: do not insert spaces\n"
    "  --json                    one JSON object per file: file, code line, and per character\n"
    "                            its code, confidence and rectangle\n"
    "  --help                    this text\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be read, 2 for bad usage.\n";

struct Options {
  int Engine = 0;
  std::optional<int32_t> Expected;
  std::optional<std::string> Symbols;
  std::optional<int32_t> MaxDpi;
  bool ColourChannels = true;
  std::optional<std::string> Pattern;
  bool Spaces = true;
  bool Json = false;
  std::vector<std::string> Files;
};

struct UsageError {
  std::string Message;
};

int32_t ParseInt(const std::string& Option, const std::string& Text) {
  int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Ec != std::errc() || Ptr != End) throw UsageError{Option + " needs a whole number, not '" + Text + "'"};
  return Value;
}

Options ParseOptions(int argc, char** argv, bool& Help) {
  Options O;
  bool FilesOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string Arg = argv[i];
    if (FilesOnly || Arg.empty() || Arg[0] != '-' || Arg == "-") {
      O.Files.push_back(Arg);
      continue;
    }
    if (Arg == "--") {
      FilesOnly = true;
      continue;
    }
    std::string Value;
    bool HasValue = false;
    const size_t Eq = Arg.find('=');
    if (Arg.rfind("--", 0) == 0 && Eq != std::string::npos) {
      Value = Arg.substr(Eq + 1);
      Arg.resize(Eq);
      HasValue = true;
    }
    auto NeedValue = [&]() -> const std::string& {
      if (!HasValue) {
        if (i + 1 >= argc) throw UsageError{Arg + " needs a value"};
        Value = argv[++i];
        HasValue = true;
      }
      return Value;
    };
    if (Arg == "--help" || Arg == "-h") {
      Help = true;
    } else if (Arg == "--engine") {
      const std::string& V = NeedValue();
      if (V == "template")
        O.Engine = 0;
      else if (V == "matrix")
        O.Engine = 1;
      else
        throw UsageError{"--engine is template or matrix, not '" + V + "'"};
    } else if (Arg == "--expected") {
      O.Expected = ParseInt(Arg, NeedValue());
    } else if (Arg == "--symbols") {
      if (NeedValue().size() != 4) throw UsageError{"--symbols needs exactly four characters"};
      O.Symbols = Value;
    } else if (Arg == "--max-dpi") {
      O.MaxDpi = ParseInt(Arg, NeedValue());
      if (*O.MaxDpi <= 0) throw UsageError{"--max-dpi must be greater than 0"};
    } else if (Arg == "--pattern") {
      O.Pattern = NeedValue();
    } else if (Arg == "--no-colour-channels" && !HasValue) {
      O.ColourChannels = false;
    } else if (Arg == "--no-spaces" && !HasValue) {
      O.Spaces = false;
    } else if (Arg == "--json" && !HasValue) {
      O.Json = true;
    } else {
      throw UsageError{std::string("unknown option ") + argv[i]};
    }
  }
  return O;
}

// Codes 3 to 7 act on the active engine, so the engine is chosen first.
void ApplyOptions(E13B_SESSION Session, const Options& O) {
  struct Setting {
    int32_t Code;
    intptr_t Value;
  };
  std::vector<Setting> Settings = {{E13B_PARAM_ENGINE, O.Engine}};
  if (O.Expected) Settings.push_back({E13B_PARAM_EXPECTED_CHARS, *O.Expected});
  if (O.Symbols)
    for (int i = 0; i < 4; ++i)
      Settings.push_back({E13B_PARAM_SYMBOL_TRANSIT + i, static_cast<unsigned char>((*O.Symbols)[size_t(i)])});
  if (O.MaxDpi) Settings.push_back({E13B_PARAM_MAX_RESOLUTION, *O.MaxDpi});
  if (!O.ColourChannels) Settings.push_back({E13B_PARAM_COLOUR_CHANNELS, 0});
  if (O.Pattern) Settings.push_back({E13B_PARAM_PATTERN, reinterpret_cast<intptr_t>(O.Pattern->c_str())});
  if (!O.Spaces) Settings.push_back({E13B_PARAM_RECOGNIZE_SPACES, 0});
  for (const Setting& S : Settings)
    if (E13B_SetParameter(Session, S.Code, S.Value) != E13B_OK)
      throw UsageError{"the library refused parameter " + std::to_string(S.Code)};
}

// An image file as a new image handle that the caller frees; throws the reason on failure.
E13B_IMAGE LoadImageFile(const std::string& FileName) {
  unsigned char Head[8] = {};
  FILE* F = std::fopen(FileName.c_str(), "rb");
  if (F == nullptr) throw std::runtime_error(std::strerror(errno));
  const size_t N = std::fread(Head, 1, sizeof Head, F);
  std::fclose(F);
  if (N >= 2 && Head[0] == 'B' && Head[1] == 'M') {
    const E13B_IMAGE Image = E13B_LoadImage(nullptr, FileName.c_str());
    if (Image == E13B_ERROR_LOAD) throw std::runtime_error("not a BMP file the library can read");
    return Image;
  }
  static const unsigned char Png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const bool IsPng = N == 8 && std::memcmp(Head, Png, 8) == 0;
  const bool IsJpeg = N >= 2 && Head[0] == 0xFF && Head[1] == 0xD8;
  const bool IsGif = N >= 3 && std::memcmp(Head, "GIF", 3) == 0;
  if (IsPng || IsJpeg || IsGif) throw std::runtime_error("JPEG, PNG and GIF files cannot be read by this build yet");
  throw std::runtime_error("not an image file (BMP, JPEG, PNG or GIF)");
}

struct LineResult {
  std::string Chars;
  std::vector<float> Confidences;
  std::vector<E13B_RECT> Rects;
};

LineResult FetchResult(E13B_SESSION Session) {
  int32_t Length = 0;
  if (E13B_ResultLineLength(Session, 0, &Length) != E13B_OK || Length < 0)
    throw std::runtime_error("no result line");
  LineResult R;
  // Never empty: the library refuses null buffers, also for an empty line.
  std::vector<char> Chars(size_t(Length) + 1);
  R.Confidences.resize(size_t(Length) + 1);
  R.Rects.resize(size_t(Length) + 1);
  if (E13B_ResultLineChars(Session, 0, Chars.data()) != E13B_OK ||
      E13B_ResultLineConfidences(Session, 0, R.Confidences.data()) != E13B_OK ||
      E13B_ResultLineRects(Session, 0, R.Rects.data()) != E13B_OK)
    throw std::runtime_error("the result could not be fetched");
  R.Chars.assign(Chars.data(), size_t(Length));
  R.Confidences.pop_back();
  R.Rects.pop_back();
  return R;
}

// Text as a JSON string; bytes from 128 up are taken as Latin-1 when Latin1 is set, else
// passed through (file names are usually UTF-8 already).
std::string JsonString(const std::string& Text, bool Latin1) {
  std::string S = "\"";
  for (const char C : Text) {
    const auto U = static_cast<unsigned char>(C);
    char Escape[8];
    if (C == '"' || C == '\\') {
      S += '\\';
      S += C;
    } else if (U < 0x20 || (Latin1 && U >= 0x80)) {
      std::snprintf(Escape, sizeof Escape, "\\u%04x", U);
      S += Escape;
    } else {
      S += C;
    }
  }
  return S + "\"";
}

std::string Decimal(double Value, int Digits) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.*f", Digits, Value);
  return Buffer;
}

void PrintResult(const std::string& FileName, const LineResult& R, bool Json) {
  double Lowest = 100.0;
  for (float C : R.Confidences)
    if (C < Lowest) Lowest = C;
  if (!Json) {
    std::printf("%s\t%s\t%s\n", R.Chars.c_str(), Decimal(Lowest, 1).c_str(), FileName.c_str());
    return;
  }
  std::string Out = "{\"file\":" + JsonString(FileName, false) + ",\"codeline\":" + JsonString(R.Chars, true) +
                    ",\"min_confidence\":" + Decimal(Lowest, 1) + ",\"characters\":[";
  for (size_t i = 0; i < R.Chars.size(); ++i) {
    const E13B_RECT& Rc = R.Rects[i];
    if (i > 0) Out += ",";
    Out += "{\"code\":" + JsonString(R.Chars.substr(i, 1), true) + ",\"confidence\":" +
           Decimal(R.Confidences[i], 2) + ",\"rect\":[" + std::to_string(Rc.Left) + "," +
           std::to_string(Rc.Top) + "," + std::to_string(Rc.Right) + "," + std::to_string(Rc.Bottom) + "]}";
  }
  std::printf("%s]}\n", Out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options O;
  bool Help = false;
  try {
    O = ParseOptions(argc, argv, Help);
    if (Help) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (O.Files.empty()) throw UsageError{"no image files given"};
  } catch (const UsageError& E) {
    std::fprintf(stderr, "e13b-read: %s\nTry 'e13b-read --help'.\n", E.Message.c_str());
    return 2;
  }

  E13B_SESSION Session = nullptr;
  const int Status = E13B_Init(nullptr, nullptr, &Session);
  if (Status != E13B_OK) {
    std::fprintf(stderr, "e13b-read: the library could not open a session (status %d)\n", Status);
    return 1;
  }
  try {
    ApplyOptions(Session, O);
  } catch (const UsageError& E) {
    std::fprintf(stderr, "e13b-read: %s\n", E.Message.c_str());
    E13B_Done(Session);
    return 2;
  }

  int Exit = 0;
  for (const std::string& File : O.Files) {
    E13B_IMAGE Image = 0;
    try {
      Image = LoadImageFile(File);
      if (E13B_Read(Session, Image, 0) != E13B_OK) throw std::runtime_error("the image could not be read");
      PrintResult(File, FetchResult(Session), O.Json);
    } catch (const std::exception& E) {
      std::fflush(stdout);
      std::fprintf(stderr, "e13b-read: %s: %s\n", File.c_str(), E.what());
      Exit = 1;
    }
    E13B_FreeImage(Session, Image);
  }
  E13B_Done(Session);
  return Exit;
}
