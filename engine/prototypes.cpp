// Prototype matrices of the matrix recogniser and their text format.
#include <cstdio>

#include "engine/HalvenmoricE13B.h"
#include "engine/messages.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

// "%1.2f" with the process's decimal separator.
std::string FormatCell(double Value) {
  // FormatCell writes two decimals and then turns each '.' into the separator, so 0.5 becomes
  // "0.50", or "0,50" with a comma separator.
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%1.2f", Value);
  std::string S = Buffer;
  for (char& C : S)
    if (C == '.') C = rtl::DecimalSeparator();
  return S;
}

// Only these characters enter a cell's number; any other character on a row line is skipped.
bool IsNumberChar(char C) { return (C >= '0' && C <= '9') || C == ',' || C == '.'; }

}  // namespace

// ---- TPrototypeItem ------------------------------------------------------------------------------

TPrototypeItem::TPrototypeItem(int32_t Rows, int32_t Columns)
    : FRows(Rows), FColumns(Columns),
      FArray(Rows > 0 && Columns > 0 ? size_t(Rows) * size_t(Columns) : 0, 0.0) {}

void TPrototypeItem::ImportFromText(const rtl::TStringList& Text) {
  const std::string Code = Text.Strings(0);
  const int32_t Columns = rtl::StrToInt(Text.Strings(1));
  const int32_t Rows = rtl::StrToInt(Text.Strings(2));
  // The cells are not resized, so a block larger than them is refused before anything changes.
  if (Columns > 0 && Rows > 0 && int64_t(Columns) * Rows > int64_t(FArray.size()))
    throw rtl::Exception(msgBadNumberOfTextLines);
  // The code and sizes are stored before the line count is checked, so a block that fails that
  // check still leaves them changed.
  FASCII = Code;
  FColumns = Columns;
  FRows = Rows;
  // For example, 9 rows need exactly 12 lines.
  if (int64_t(Text.Count()) != int64_t(FRows) + 3) throw rtl::Exception(msgBadNumberOfTextLines);

  const char Separator = rtl::DecimalSeparator();
  for (int32_t i = 0; i < FRows; ++i) {
    const std::string& Line = Text.Strings(i + 3);
    std::string Number;
    int32_t j = 0;
    for (size_t k = 0; k < Line.size(); ++k) {
      const char C = Line[k];
      if (IsNumberChar(C)) Number += C;
      // A number ends at a space or at the line's last character, which has already been appended;
      // the exported "0.50 1.00 " gives two cells.
      if (C != ' ' && k + 1 != Line.size()) continue;
      std::string T = rtl::Trim(Number);
      Number.clear();
      // Commas become the process separator, so cells written with a comma still convert where the
      // separator is a point.
      if (Separator != ',')
        for (char& D : T)
          if (D == ',') D = Separator;
      // Two spaces in a row give an empty number, and extra cells overrun the columns; both are
      // refused.
      if (T.empty() || j >= FColumns) throw rtl::Exception(msgBadDigitFormatting);
      SetMatrix(j, i, double(rtl::StrToFloat(T)));
      ++j;
    }
  }
}

void TPrototypeItem::ExportToText(rtl::TStringList& Text) const {
  Text.Add(FASCII);
  Text.Add(rtl::IntToStr(FColumns));
  Text.Add(rtl::IntToStr(FRows));
  for (int32_t y = 0; y < FRows; ++y) {
    std::string Line;
    for (int32_t x = 0; x < FColumns; ++x) Line += FormatCell(GetMatrix(x, y)) + " ";
    Text.Add(Line);
  }
}

std::unique_ptr<TDIB> TPrototypeItem::ExportToBmp() const {
  auto Image = std::make_unique<TDIB>();
  Image->New(FColumns, FRows, pf8bit, 96, 96);
  for (int32_t y = 0; y < FRows; ++y)
    for (int32_t x = 0; x < FColumns; ++x)
      Image->SetPixelValue(x, y, int32_t(255 - rtl::Round(GetMatrix(x, y) * 255.0L)));
  return Image;
}

// This is the squared Euclidean distance over all cells; ClassifyMatrix scales it by 100 over the
// cell count, so cells in 0 .. 1 keep it within 0 .. Columns x Rows.
double TPrototypeItem::CalcDistance(const TPrototypeItem& Target) const {
  if (Target.FRows != FRows || Target.FColumns != FColumns) throw rtl::Exception(msgDifferentMatrixSize);
  double Sum = 0;
  for (int32_t x = 0; x < FColumns; ++x)
    for (int32_t y = 0; y < FRows; ++y) {
      const double D = GetMatrix(x, y) - Target.GetMatrix(x, y);
      Sum += D * D;
    }
  return Sum;
}

// ---- TPrototypes ---------------------------------------------------------------------------------

int32_t TPrototypes::Add() { return FList.Add(std::make_unique<TPrototypeItem>(FRows, FColumns)); }

void TPrototypes::Delete(int32_t Index) { FList.Delete(Index); }

void TPrototypes::Clear() { FList.Clear(); }

TPrototypeItem& TPrototypes::GetItem(int32_t Index) const { return FList.Items(Index); }

void TPrototypes::LoadFromStream(rtl::TStream& Stream) {
  Clear();
  std::string Line;
  rtl::TStringList Block;
  auto ImportBlock = [&] {
    GetItem(Add()).ImportFromText(Block);
    Block.Clear();
  };
  char Buffer[4096];
  for (;;) {
    const int64_t N = Stream.Read(Buffer, sizeof Buffer);
    if (N <= 0) break;
    for (int64_t i = 0; i < N; ++i) {
      Line += Buffer[i];
      if (Buffer[i] != '\n') continue;
      // Only a line of exactly "\r\n" separates blocks; a bare "\n" line stays in the block as an
      // empty line.
      if (Line == "\r\n") {
        ImportBlock();
      } else {
        Line.pop_back();
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Block.Add(Line);
      }
      Line.clear();
    }
  }
  // A last block with no separator after it is still imported.
  if (Block.Count() > 0) ImportBlock();
  const TPrototypeItem& First = GetItem(0);
  // The collection's sizes come from the first block, so Add creates items of that size
  // afterwards.
  FColumns = First.Columns();
  FRows = First.Rows();
}

void TPrototypes::SaveToStream(rtl::TStream& Stream) const {
  for (const TPrototypeItem* Item : FList.Raw()) {
    rtl::TStringList Text;
    Item->ExportToText(Text);
    std::string Bytes;
    for (const std::string& Line : Text.Lines()) Bytes += Line + "\r\n";
    // The empty CRLF line after each item is the separator LoadFromStream expects.
    Bytes += "\r\n";
    Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  }
}

void TPrototypes::LoadFromFile(const std::string& FileName) {
  rtl::TFileStream File(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(File);
}

void TPrototypes::SaveToFile(const std::string& FileName) const {
  rtl::TFileStream File(FileName, rtl::fmCreate);
  SaveToStream(File);
}
