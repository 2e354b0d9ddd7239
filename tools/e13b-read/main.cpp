// e13b-read: reads the E-13B code line of cheque images and prints one line per file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/template_recognizer.h"
#include "halve13b.h"
#include "image/dibunit.h"
#include "image/image_limits.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

const char* const Usage =
    "Usage: e13b-read [options] IMAGE...\n"
    "Reads the E-13B code line of each cheque image (BMP, JPEG, PNG or GIF) and prints one line\n"
    "per file: the code line, the lowest character confidence and the file name, separated by\n"
    "tabs. Symbols read as ':' Transit, ';' Amount, '<' On-Us and '=' Dash unless --symbols says\n"
    "otherwise. An image with no code line gets an empty code line and '-' for the confidence\n"
    "(null in JSON), and 'no code line found' on standard error.\n"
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
    "  --dpi N                   resolution of files that carry none (0 in the header, PNG\n"
    "                            without pHYs, JPEG density unit 0, and every GIF); without\n"
    "                            it such files are not read\n"
    "  --max-pixels N            refuse images larger than N pixels before decoding them\n"
    "                            (default 180000000)\n"
    "  --json                    one JSON object per file: file, code line, and per character\n"
    "                            its code, confidence and rectangle\n"
    "  --help                    this text\n"
    "\n"
    "Exit status: 0 when every file was read with a code line, 4 when some file had no code\n"
    "line and none failed otherwise, 1 when a file could not be read, 2 for bad usage.\n";

struct Options {
  int Engine = 0;
  std::optional<int32_t> Expected;
  std::optional<std::string> Symbols;
  std::optional<int32_t> MaxDpi;
  bool ColourChannels = true;
  std::optional<std::string> Pattern;
  bool Spaces = true;
  bool Json = false;
  std::optional<int32_t> Dpi;
  std::optional<int64_t> MaxPixels;
  std::vector<std::string> Files;
};

struct UsageError {
  std::string Message;
};

template <class T = int32_t>
T ParseInt(const std::string& Option, const std::string& Text) {
  T Value = 0;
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
      try {
        CheckCodelinePattern(*O.Pattern);
      } catch (const std::exception& E) {
        throw UsageError{std::string("--pattern: ") + E.what()};
      }
    } else if (Arg == "--dpi") {
      O.Dpi = ParseInt(Arg, NeedValue());
      if (*O.Dpi <= 0) throw UsageError{"--dpi must be greater than 0"};
    } else if (Arg == "--max-pixels") {
      O.MaxPixels = ParseInt<int64_t>(Arg, NeedValue());
      if (*O.MaxPixels <= 0) throw UsageError{"--max-pixels must be greater than 0"};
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

// Only regular files are opened: a pipe or a device could block the run for ever.
void RequireRegularFile(const std::string& FileName) {
  struct stat Info;
  if (::stat(FileName.c_str(), &Info) != 0) throw std::runtime_error(std::strerror(errno));
  if (S_ISDIR(Info.st_mode)) throw std::runtime_error("is a directory, not an image file");
  if (!S_ISREG(Info.st_mode)) throw std::runtime_error("is not a regular file");
}

// An image file as a new image handle that the caller frees; throws the reason on failure.
// BMP files load through the C interface; JPEG, PNG and GIF through the image's own readers,
// handed over as a block. HasResolution tells whether the file says how large its pixels are.
E13B_IMAGE LoadImageFile(const std::string& FileName, bool& HasResolution) {
  RequireRegularFile(FileName);
  unsigned char Head[2] = {};
  FILE* F = std::fopen(FileName.c_str(), "rb");
  if (F == nullptr) throw std::runtime_error(std::strerror(errno));
  const size_t N = std::fread(Head, 1, sizeof Head, F);
  std::fclose(F);
  TDIB Image;
  if (N == 2 && Head[0] == 'B' && Head[1] == 'M') {
    const E13B_IMAGE Handle = E13B_LoadImage(nullptr, FileName.c_str());
    if (Handle == E13B_ERROR_LOAD) {
      // The C interface says only that it failed; the reader says why.
      std::string Why = "not a BMP file the library can read";
      try {
        rtl::TFileStream File(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
        Image.LoadBMPFromStream(File);
      } catch (const std::exception& E) {
        Why += std::string(": ") + E.what();
      }
      throw std::runtime_error(Why);
    }
    Image.SetHandle(HGLOBAL(Handle));
    Image.SetFreeMemory(false);
    HasResolution = Image.XResolution() > 0 && Image.YResolution() > 0;
    return Handle;
  }
  rtl::TFileStream File(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  bool Gif = false;
  if (TDIB::IsJPEGStream(File))
    Image.LoadJPEGFromStream(File);
  else if (TDIB::IsPNGStream(File))
    Image.LoadPNGFromStream(File);
  else if ((Gif = TDIB::IsGIFStream(File)))
    Image.LoadGIFFromStream(File);
  else
    throw std::runtime_error("not an image file (BMP, JPEG, PNG or GIF)");
  // GIF has no resolution: its reader's 72 dpi says nothing of the scan.
  HasResolution = !Gif && Image.XResolution() > 0 && Image.YResolution() > 0;
  Image.SetFreeMemory(false);
  return E13B_IMAGE(Image.GetHandle());
}

// Gives the image the resolution of --dpi when its file carries none.
void SetMissingResolution(E13B_IMAGE Handle, bool HasResolution, const std::optional<int32_t>& Dpi) {
  if (HasResolution) return;
  if (!Dpi) throw std::runtime_error("the file carries no resolution; give it with --dpi N");
  TDIB Image;
  Image.SetHandle(HGLOBAL(Handle));
  Image.SetFreeMemory(false);
  Image.SetXResolution(*Dpi);
  Image.SetYResolution(*Dpi);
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

// An empty line has no lowest confidence: it is "-" in the text row and null in JSON.
void PrintResult(const std::string& FileName, const LineResult& R, bool Json) {
  double Lowest = 100.0;
  for (float C : R.Confidences)
    if (C < Lowest) Lowest = C;
  const std::string LowestText = R.Chars.empty() ? (Json ? "null" : "-") : Decimal(Lowest, 1);
  if (!Json) {
    std::printf("%s\t%s\t%s\n", R.Chars.c_str(), LowestText.c_str(), FileName.c_str());
    return;
  }
  std::string Out = "{\"file\":" + JsonString(FileName, false) + ",\"codeline\":" + JsonString(R.Chars, true) +
                    ",\"min_confidence\":" + LowestText + ",\"characters\":[";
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

  if (O.MaxPixels) SetMaxImagePixels(*O.MaxPixels);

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

  bool Failed = false, NoLine = false;
  for (const std::string& File : O.Files) {
    E13B_IMAGE Image = 0;
    try {
      bool HasResolution = false;
      Image = LoadImageFile(File, HasResolution);
      SetMissingResolution(Image, HasResolution, O.Dpi);
      if (E13B_Read(Session, Image, 0) != E13B_OK) throw std::runtime_error("the image could not be read");
      const LineResult Result = FetchResult(Session);
      PrintResult(File, Result, O.Json);
      if (Result.Chars.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "e13b-read: %s: no code line found\n", File.c_str());
        NoLine = true;
      }
    } catch (const std::exception& E) {
      std::fflush(stdout);
      std::fprintf(stderr, "e13b-read: %s: %s\n", File.c_str(), E.what());
      Failed = true;
    }
    E13B_FreeImage(Session, Image);
  }
  E13B_Done(Session);
  // As barcode readers do, a file without a code line has a status of its own.
  return Failed ? 1 : NoLine ? 4 : 0;
}
