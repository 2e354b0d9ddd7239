// Writes engine/resources/resource_data.cpp: the library's embedded resources, built from the
// tables below. "E13B" is the prototype set of the matrix recogniser in the prototype text
// format; "E13B_0" to "E13B_13" are the glyph bitmaps of the template recogniser, 24-bit BMP
// files of 36 by 44 pixels, black ink on white.
//
// Usage: make-resources <output .cpp file>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Prototype cells, nine rows of seven: X 1.00, h 0.50, t 0.10, . 0.00.
struct PrototypeRows {
  const char* Code;
  const char* Rows;
};
const PrototypeRows Prototypes[14] = {
    {"0", "hXXXXXh Xt...tX X.....X X.....X X.....X X.....X X.....X Xt...tX hXXXXXh"},
    {"1", "...XX.. ....X.. ....X.. ....X.. ....X.. ...XXXX ...XXXX ...XXXX ...XXXX"},
    {"2", "...XXXX ......X ......X ......X ...XXXX ...X... ...X... ...X... ...XXXX"},
    {"3", "..XXXX. .....X. .....X. .....X. ..XXXXh .....XX .....XX .....XX ..XXXXX"},
    {"4", ".XX.... .XX.... .XX.... .XX.... .XX.... .XX..XX .XXXXXX .....XX .....XX"},
    {"5", "..XXXXX ..X.... ..X.... ..X.... ..XXXXX ......X ......X ......X ..XXXXX"},
    {"6", ".XXXX.. .X..X.. .X..h.. .X..... .X..... .XXXXXX .X....X .X....X .XXXXXX"},
    {"7", "..XXXXX ..X...X ..X...X .....hX ....Xh. ....X.. ....X.. ....X.. ....X.."},
    {"8", ".XXXXX. .X...X. .X...X. .X...X. hXXXXXh XX...XX XX...XX XX...XX XXXXXXX"},
    {"9", ".XXXXXX .X....X .X....X .X....X .XXXXXX .....XX .....XX .....XX .....XX"},
    {":", "....XXX hh..XXX XX..XXX XX..... XX..... XX..... XX..XXX hh..XXX ....XXX"},
    {";", ".....XX .....XX ...h.XX ...X.XX ...X... XX.X... XX.X... XX..... XX....."},
    {"<", "....... ....XXX X.X.XXX X.X.XXX X.X.XXX X.X.... X.X.... X.X.... ......."},
    {"=", "....... ....... ....... XX.XX.X XX.XX.X XX.XX.X ....... ....... ......."},
};

// Ink of each glyph, row by row (row 0 at the top), inclusive column runs; other rows white.
const char* const GlyphInk[14] = {
    "row 4: 8-27; row 5: 6-29; rows 6-7: 5-30; row 8: 4-8, 27-31; rows 9-34: 4-7, 28-31; row 35: 4-8, 27-31; rows 36-37: 5-30; row 38: 6-29; row 39: 8-27",
    "row 4: 17-22; rows 5-8: 16-23; row 9: 17-23; row 10: 19-23; rows 11-22: 20-23; row 23: 19-24; row 24: 17-30; rows 25-38: 16-31; row 39: 17-30",
    "row 4: 17-30; rows 5-6: 16-31; row 7: 17-31; row 8: 27-31; rows 9-18: 28-31; row 19: 27-31; row 20: 17-31; rows 21-22: 16-31; row 23: 16-30; row 24: 16-20; rows 25-34: 16-19; row 35: 16-20; row 36: 16-30; rows 37-38: 16-31; row 39: 17-30",
    "row 4: 13-26; rows 5-6: 12-27; row 7: 13-27; row 8: 23-27; rows 9-18: 24-27; row 19: 23-27; row 20: 13-28; row 21: 12-30; row 22: 12-31; row 23: 13-31; rows 24-34: 24-31; row 35: 23-31; row 36: 13-31; rows 37-38: 12-31; row 39: 13-30",
    "row 4: 9-14; rows 5-23: 8-15; row 24: 8-15, 25-30; rows 25-26: 8-15, 24-31; row 27: 8-16, 23-31; rows 28-30: 8-31; row 31: 9-31; rows 32-38: 24-31; row 39: 25-30",
    "row 4: 13-30; rows 5-6: 12-31; row 7: 12-30; row 8: 12-16; rows 9-18: 12-15; row 19: 12-16; row 20: 12-30; rows 21-22: 12-31; row 23: 13-31; row 24: 27-31; rows 25-34: 28-31; row 35: 27-31; row 36: 13-31; rows 37-38: 12-31; row 39: 13-30",
    "row 4: 9-23; rows 5-7: 8-23; row 8: 8-12, 19-23; rows 9-12: 8-11, 20-23; row 13: 8-11, 21-22; rows 14-22: 8-11; row 23: 8-12; row 24: 8-31; rows 25-27: 8-32; row 28: 8-12, 28-32; rows 29-34: 8-11, 29-32; row 35: 8-12, 28-32; rows 36-38: 8-32; row 39: 9-31",
    "row 4: 13-30; rows 5-7: 12-31; row 8: 12-16, 27-31; rows 9-14: 12-15, 28-31; row 15: 13-14, 28-31; row 16: 28-31; row 17: 27-31; row 18: 25-31; row 19: 22-31; row 20: 20-29; row 21: 20-26; row 22: 20-24; rows 23-38: 20-23; row 39: 21-22",
    "row 4: 9-26; rows 5-7: 8-27; row 8: 8-12, 23-27; rows 9-17: 8-11, 24-27; row 18: 8-12, 23-27; row 19: 8-27; row 20: 7-28; row 21: 5-30; row 22: 4-31; row 23: 4-12, 23-31; rows 24-34: 4-11, 24-31; row 35: 4-12, 23-31; rows 36-38: 4-31; row 39: 5-30",
    "row 4: 9-30; rows 5-7: 8-31; row 8: 8-12, 27-31; rows 9-17: 8-11, 28-31; row 18: 8-12, 27-31; rows 19-21: 8-31; row 22: 9-31; row 23: 23-31; rows 24-38: 24-31; row 39: 25-30",
    "row 4: 21-30; rows 5-9: 20-31; row 10: 5-10, 20-31; rows 11-14: 4-11, 20-31; row 15: 4-11, 21-30; rows 16-27: 4-11; row 28: 4-11, 21-30; rows 29-32: 4-11, 20-31; row 33: 5-10, 20-31; rows 34-38: 20-31; row 39: 21-30",
    "row 4: 25-30; rows 5-11: 24-31; row 12: 17-18, 24-31; rows 13-18: 16-19, 24-31; row 19: 16-19, 25-30; rows 20-23: 16-19; row 24: 5-10, 16-19; rows 25-30: 4-11, 16-19; row 31: 4-11, 17-18; rows 32-38: 4-11; row 39: 5-10",
    "row 6: 21-30; rows 7-9: 20-31; row 10: 5-6, 13-14, 20-31; rows 11-20: 4-7, 12-15, 20-31; row 21: 4-7, 12-15, 21-30; rows 22-32: 4-7, 12-15; row 33: 5-6, 13-14",
    "row 14: 5-10, 17-22, 29-30; rows 15-28: 4-11, 16-23, 28-31; row 29: 5-10, 17-22, 29-30",
};

constexpr int GlyphWidth = 36;
constexpr int GlyphHeight = 44;
constexpr int GlyphRowBytes = GlyphWidth * 3;
constexpr int GlyphPelsPerMetre = 2834;

std::string PrototypeText() {
  std::string T;
  for (const PrototypeRows& P : Prototypes) {
    T += std::string(P.Code) + "\r\n7\r\n9\r\n";
    std::istringstream Rows(P.Rows);
    std::string Row;
    int Count = 0;
    while (Rows >> Row) {
      if (Row.size() != 7) throw std::runtime_error(std::string("bad prototype row of ") + P.Code);
      for (char C : Row) {
        switch (C) {
          case 'X': T += "1,00 "; break;
          case 'h': T += "0,50 "; break;
          case 't': T += "0,10 "; break;
          case '.': T += "0,00 "; break;
          default: throw std::runtime_error("bad prototype cell");
        }
      }
      T += "\r\n";
      ++Count;
    }
    if (Count != 9) throw std::runtime_error(std::string("bad prototype of ") + P.Code);
    T += "\r\n";
  }
  return T;
}

// "a-b" or "a".
void ParseRange(const std::string& Text, int& First, int& Last) {
  const size_t Dash = Text.find('-');
  First = std::stoi(Text.substr(0, Dash));
  Last = Dash == std::string::npos ? First : std::stoi(Text.substr(Dash + 1));
  if (First > Last) throw std::runtime_error("bad range " + Text);
}

std::string Trimmed(const std::string& S) {
  const size_t B = S.find_first_not_of(' ');
  const size_t E = S.find_last_not_of(' ');
  return B == std::string::npos ? std::string() : S.substr(B, E - B + 1);
}

// The ink mask, Ink[y][x], y = 0 the top row.
std::vector<std::vector<bool>> GlyphMask(const char* Runs) {
  std::vector<std::vector<bool>> Ink(GlyphHeight, std::vector<bool>(GlyphWidth, false));
  std::istringstream Items(Runs);
  std::string Item;
  while (std::getline(Items, Item, ';')) {
    Item = Trimmed(Item);
    const size_t Colon = Item.find(':');
    const size_t Space = Item.find(' ');
    if (Colon == std::string::npos || Space == std::string::npos || Space > Colon)
      throw std::runtime_error("bad ink item " + Item);
    int Y0, Y1;
    ParseRange(Trimmed(Item.substr(Space + 1, Colon - Space - 1)), Y0, Y1);
    std::istringstream Columns(Item.substr(Colon + 1));
    std::string Run;
    while (std::getline(Columns, Run, ',')) {
      int X0, X1;
      ParseRange(Trimmed(Run), X0, X1);
      if (Y0 < 0 || Y1 >= GlyphHeight || X0 < 0 || X1 >= GlyphWidth)
        throw std::runtime_error("ink outside the glyph: " + Item);
      for (int y = Y0; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x) Ink[size_t(y)][size_t(x)] = true;
    }
  }
  return Ink;
}

void Put16(std::string& S, uint32_t V) {
  S += char(V & 0xFF);
  S += char((V >> 8) & 0xFF);
}
void Put32(std::string& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

std::string GlyphBitmap(const char* Runs) {
  const auto Ink = GlyphMask(Runs);
  const uint32_t ImageSize = GlyphRowBytes * GlyphHeight;
  std::string B = "BM";
  Put32(B, 54 + ImageSize);
  Put16(B, 0);
  Put16(B, 0);
  Put32(B, 54);
  Put32(B, 40);
  Put32(B, GlyphWidth);
  Put32(B, GlyphHeight);
  Put16(B, 1);
  Put16(B, 24);
  Put32(B, 0);
  Put32(B, ImageSize);
  Put32(B, GlyphPelsPerMetre);
  Put32(B, GlyphPelsPerMetre);
  Put32(B, 0);
  Put32(B, 0);
  for (int y = GlyphHeight - 1; y >= 0; --y)  // bottom row first
    for (int x = 0; x < GlyphWidth; ++x)
      B.append(3, Ink[size_t(y)][size_t(x)] ? char(0) : char(0xFF));
  return B;
}

void WriteArray(std::ostream& Out, const std::string& Symbol, const std::string& Bytes) {
  Out << "const uint8_t " << Symbol << "[" << Bytes.size() << "] = {";
  for (size_t i = 0; i < Bytes.size(); ++i) {
    if (i % 16 == 0) Out << "\n   ";
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, " 0x%02X,", static_cast<unsigned char>(Bytes[i]));
    Out << Hex;
  }
  Out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: make-resources <output .cpp file>\n";
    return 2;
  }
  try {
    std::ostringstream Out;
    Out << "// Generated by tools/make-resources; do not edit.\n"
           "#include <cstddef>\n#include <cstdint>\n\n#include \"platform/resources.h\"\n\n"
           "namespace {\n\n";
    WriteArray(Out, "PrototypeSet", PrototypeText());
    for (int i = 0; i < 14; ++i) WriteArray(Out, "Glyph" + std::to_string(i), GlyphBitmap(GlyphInk[i]));
    Out << "}  // namespace\n\nnamespace platform {\n\nconst TResourceEntry ModuleResources[] = {\n"
           "    {\"E13B\", \"USERDATA\", PrototypeSet, sizeof PrototypeSet},\n";
    for (int i = 0; i < 14; ++i)
      Out << "    {\"E13B_" << i << "\", \"USERDATA\", Glyph" << i << ", sizeof Glyph" << i << "},\n";
    Out << "};\n\nconst size_t ModuleResourceCount = sizeof ModuleResources / sizeof ModuleResources[0];\n\n"
           "}  // namespace platform\n";
    std::ofstream File(argv[1], std::ios::binary | std::ios::trunc);
    File << Out.str();
    if (!File) {
      std::cerr << "make-resources: cannot write " << argv[1] << "\n";
      return 1;
    }
  } catch (const std::exception& E) {
    std::cerr << "make-resources: " << E.what() << "\n";
    return 1;
  }
  return 0;
}
