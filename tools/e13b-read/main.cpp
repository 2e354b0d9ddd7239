// e13b-read: reads the E-13B code line of cheque images and prints one line per file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/template_recognizer.h"
#include "halve13b.h"
#include "image/dibunit.h"
#include "image/image_limits.h"
#include "platform/file_lock_report.h"
#include "platform/last_error.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

const char* const Usage =
    "Usage: e13b-read [options] IMAGE...\n"
    "Reads the E-13B code line of each cheque image (BMP, JPEG, PNG or GIF) and prints one line\n"
    "per file: the code line, the lowest character confidence and the file name, separated by\n"
    "tabs. Symbols read as ':' Transit, ';' Amount, '<' On-Us and '=' Dash unless --symbols says\n"
    "otherwise. An image with no code line gets an empty code line and '-' for the confidence\n"
    "(null in JSON), and 'no code line found' on standard error. In a file name, control\n"
    "characters (tab, newline, ...) and bytes that are not UTF-8 are written as \\xHH (two hex\n"
    "digits), in rows and in JSON alike; every other byte, a backslash too, is written as it is.\n"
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
    "line and none failed otherwise, 1 when a file could not be read or the output could not be\n"
    "written, 2 for bad usage.\n";

// The first error that lost some of standard output (a full disk, a closed descriptor), or 0.
int OutputError = 0;

void NoteOutput(bool Failed) {
  if (Failed && OutputError == 0) OutputError = errno != 0 ? errno : EIO;
}

void Print(const std::string& Text) {
  errno = 0;
  NoteOutput(std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size());
}

// Before a word on standard error, so that the two streams keep their order.
void FlushOutput() {
  errno = 0;
  NoteOutput(std::fflush(stdout) != 0);
}

// Lost output fails the run as a file that cannot be read does.
int CloseOutput(int Status) {
  errno = 0;
  NoteOutput(std::fclose(stdout) != 0);
  if (OutputError == 0) return Status;
  std::fprintf(stderr, "e13b-read: write error: %s\n", std::strerror(OutputError));
  return 1;
}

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

// The report of the processes that hold a file, on one line.
std::string OneLine(std::string Report) {
  for (size_t At; (At = Report.find("\r\n\r\n")) != std::string::npos;) Report.replace(At, 4, "; ");
  for (size_t At; (At = Report.find("\r\n")) != std::string::npos;) Report.replace(At, 2, ", ");
  return Report;
}

// The C interface says only that a BMP file failed to load; the library's own open says whether
// another process holds the file locked, and the reader what is wrong with it.
std::string WhyNotLoaded(const std::string& FileName) {
  std::string Why = "not a BMP file the library can read";
  std::unique_ptr<rtl::TFileStream> File;
  try {
    File = platform::OpenFileStreamRetry(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
  } catch (const std::exception& E) {
    if (platform::GetLastError() != EWOULDBLOCK) return Why + ": " + E.what();
    std::string Holders;
    platform::ListLockingProcesses(FileName, Holders);
    return "the file is locked by another process" + (Holders.empty() ? "" : " (" + OneLine(Holders) + ")");
  }
  try {
    TDIB Image;
    Image.LoadBMPFromStream(*File);
  } catch (const std::exception& E) {
    Why += std::string(": ") + E.what();
  }
  return Why;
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
    if (Handle == E13B_ERROR_LOAD) throw std::runtime_error(WhyNotLoaded(FileName));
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

// A file name as rows and JSON show it: control characters and bytes that are not part of a
// UTF-8 sequence become \xHH, so that a name never splits a row or a field nor spoils the JSON.
std::string ShownName(const std::string& Name) {
  std::string Out;
  const auto* P = reinterpret_cast<const unsigned char*>(Name.data());
  const size_t N = Name.size();
  for (size_t i = 0; i < N;) {
    const unsigned char C = P[i];
    // Length of a well-formed sequence from here (no overlong forms, surrogates or values past
    // U+10FFFF), or 0.
    size_t Length = 0;
    if (C >= 0x20 && C < 0x80) {
      Length = 1;
    } else if (C >= 0xC2 && C <= 0xF4) {
      Length = C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
      const unsigned char Low = C == 0xE0 ? 0xA0 : C == 0xF0 ? 0x90 : 0x80;
      const unsigned char High = C == 0xED ? 0x9F : C == 0xF4 ? 0x8F : 0xBF;
      if (i + Length > N || P[i + 1] < Low || P[i + 1] > High) Length = 0;
      for (size_t k = 2; k < Length; ++k)
        if (P[i + k] < 0x80 || P[i + k] > 0xBF) Length = 0;
    }
    if (Length == 0) {
      char Escape[5];
      std::snprintf(Escape, sizeof Escape, "\\x%02x", C);
      Out += Escape;
      ++i;
    } else {
      Out.append(Name, i, Length);
      i += Length;
    }
  }
  return Out;
}

// Text as a JSON string; bytes from 128 up are taken as Latin-1 when Latin1 is set, else
// passed through (file names come as ShownName writes them, in UTF-8).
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
    Print(R.Chars + "\t" + LowestText + "\t" + ShownName(FileName) + "\n");
    return;
  }
  std::string Out = "{\"file\":" + JsonString(ShownName(FileName), false) +
                    ",\"codeline\":" + JsonString(R.Chars, true) + ",\"min_confidence\":" + LowestText +
                    ",\"characters\":[";
  for (size_t i = 0; i < R.Chars.size(); ++i) {
    const E13B_RECT& Rc = R.Rects[i];
    if (i > 0) Out += ",";
    Out += "{\"code\":" + JsonString(R.Chars.substr(i, 1), true) + ",\"confidence\":" +
           Decimal(R.Confidences[i], 2) + ",\"rect\":[" + std::to_string(Rc.Left) + "," +
           std::to_string(Rc.Top) + "," + std::to_string(Rc.Right) + "," + std::to_string(Rc.Bottom) + "]}";
  }
  Print(Out + "]}\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options O;
  bool Help = false;
  try {
    O = ParseOptions(argc, argv, Help);
    if (Help) {
      Print(Usage);
      return CloseOutput(0);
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
        FlushOutput();
        std::fprintf(stderr, "e13b-read: %s: no code line found\n", File.c_str());
        NoLine = true;
      }
    } catch (const std::exception& E) {
      FlushOutput();
      std::fprintf(stderr, "e13b-read: %s: %s\n", File.c_str(), E.what());
      Failed = true;
    }
    E13B_FreeImage(Session, Image);
  }
  E13B_Done(Session);
  // As barcode readers do, a file without a code line has a status of its own.
  return CloseOutput(Failed ? 1 : NoLine ? 4 : 0);
}
