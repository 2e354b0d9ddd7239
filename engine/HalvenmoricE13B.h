// The recognition engine: result lists, the recogniser base, the prototypes of the matrix
// recogniser and the two recogniser classes that a session owns.
//
// Inside the engine the four E-13B symbols carry the codes ":" (Transit), ";" (Amount),
// "<" (On-Us) and "=" (Dash), the four characters after "9"; the fourteen classes are
// "0123456789:;<=" in this order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/dib_types.h"
#include "rtl/object_list.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"

class TDIB;

inline constexpr const char* E13BClassCodes = "0123456789:;<=";

// ---- Results -------------------------------------------------------------------------------------

class TResultItem {
public:
  std::string Code;  // one character: a digit, a symbol, "?" (not classified) or " " (space)
  TRect Rect;        // inclusive, in the pixels of the image the host passed to the read
  double Confidence = 0;  // 0 to 100
};

// An owning list of results, in the order of addition until SortByX.
class TRecognizerResult {
public:
  int32_t Add(const std::string& Code, const TRect& Rect, double Confidence);
  void Delete(int32_t Index);
  void Clear();
  // The list keeps ownership; an index outside the list raises the list-index error.
  TResultItem& GetItem(int32_t Index) const;
  int32_t Count() const { return FList.Count(); }
  // The codes of all items in list order.
  std::string AsString() const;
  // The lowest confidence, never above 100 (100 for an empty list).
  double MinConfidence() const;
  // By Rect.Left ascending; not stable.
  void SortByX();

private:
  rtl::TObjectList<TResultItem> FList;
};

// ---- Recogniser base -----------------------------------------------------------------------------

class TVirtualRecognizer {
public:
  TVirtualRecognizer();
  virtual ~TVirtualRecognizer();
  TVirtualRecognizer(const TVirtualRecognizer&) = delete;
  TVirtualRecognizer& operator=(const TVirtualRecognizer&) = delete;

  // Reads DIB without changing it and appends what it finds to Result(), whose rectangles are
  // in DIB's pixels; the caller clears Result() first and owns DIB. The base has no reading of
  // its own and raises the abstract-method error.
  virtual void Execute(TDIB& DIB);

  TRecognizerResult& Result() const { return *FResult; }

  int32_t ExpectedCharacters() const { return FExpectedCharacters; }
  void SetExpectedCharacters(int32_t Value) { FExpectedCharacters = Value; }
  char16_t Symbol1() const { return FS1; }
  char16_t Symbol2() const { return FS2; }
  char16_t Symbol3() const { return FS3; }
  char16_t Symbol4() const { return FS4; }
  void SetSymbol1(char16_t Value) { FS1 = Value; }
  void SetSymbol2(char16_t Value) { FS2 = Value; }
  void SetSymbol3(char16_t Value) { FS3 = Value; }
  void SetSymbol4(char16_t Value) { FS4 = Value; }
  const std::string& RegExp() const { return FRegExp; }
  void SetRegExp(const std::string& Value) { FRegExp = Value; }

  // The output code of an internal code: ":" ";" "<" "=" become Symbol1 to Symbol4 as one byte
  // ("?" for a symbol character above 255, which 8-bit text cannot carry); other codes stay.
  std::string OutputCode(const std::string& InternalCode) const;

protected:
  std::unique_ptr<TRecognizerResult> FResult;
  int32_t FExpectedCharacters = 0;
  char16_t FS1 = u':';
  char16_t FS2 = u';';
  char16_t FS3 = u'<';
  char16_t FS4 = u'=';
  std::string FRegExp;
};

// ---- Prototypes ----------------------------------------------------------------------------------

// A matrix of Rows by Columns cells, row by row: cell (X, Y) is element X + Y x Columns.
class TPrototypeItem {
public:
  TPrototypeItem(int32_t Rows, int32_t Columns);

  int32_t Rows() const { return FRows; }
  int32_t Columns() const { return FColumns; }
  const std::string& ASCII() const { return FASCII; }
  void SetASCII(const std::string& Value) { FASCII = Value; }
  // The cells the prototype was created with; a block read into it must fit them.
  size_t CellCount() const { return FArray.size(); }

  // No range check: callers keep X and Y inside Columns and Rows.
  double GetMatrix(int32_t X, int32_t Y) const { return FArray[size_t(X + Y * FColumns)]; }
  void SetMatrix(int32_t X, int32_t Y, double Value) { FArray[size_t(X + Y * FColumns)] = Value; }

  // One block of the prototype text format: code, columns, rows, then one line per row.
  void ImportFromText(const rtl::TStringList& Text);
  void ExportToText(rtl::TStringList& Text) const;
  // An 8-bit image of Columns by Rows pixels at 96 dpi, 255 - Round(value x 255) per cell.
  std::unique_ptr<TDIB> ExportToBmp() const;
  // The sum of squared cell differences; raises "Different matrix size !" on other sizes.
  double CalcDistance(const TPrototypeItem& Target) const;

private:
  int32_t FRows;
  int32_t FColumns;
  std::vector<double> FArray;
  std::string FASCII;
};

// An owning list of prototypes; new ones get the set's current Rows by Columns cells.
class TPrototypes {
public:
  int32_t Columns() const { return FColumns; }
  int32_t Rows() const { return FRows; }
  int32_t Count() const { return FList.Count(); }

  int32_t Add();
  void Delete(int32_t Index);
  void Clear();
  TPrototypeItem& GetItem(int32_t Index) const;

  void LoadFromStream(rtl::TStream& Stream);
  void SaveToStream(rtl::TStream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

private:
  int32_t FColumns = 16;
  int32_t FRows = 16;
  rtl::TObjectList<TPrototypeItem> FList;
};

// ---- The two recognisers -------------------------------------------------------------------------

// The default recogniser: template correlation of the embedded glyph bitmaps.
class TE13BNewRecognizer : public TVirtualRecognizer {
public:
  TE13BNewRecognizer();
  ~TE13BNewRecognizer() override;
  void Execute(TDIB& DIB) override;

  bool MultiSpectralAnalysis() const { return FMultiSpectralAnalysis; }
  void SetMultiSpectralAnalysis(bool Value) { FMultiSpectralAnalysis = Value; }
  int32_t MaxResolution() const { return FMaxResolution; }
  void SetMaxResolution(int32_t Value) { FMaxResolution = Value; }

protected:
  TRect FCodelineRect;                // code-line band of the last read
  TPoint FDIBResolution;              // dots per inch of the last read's working image
  std::vector<bool> FColonnaSpazio;   // gap map of the last read, one entry per column
  int32_t FStartScale = 99;           // template scales in percent
  int32_t FEndScale = 101;
  bool FMultiSpectralAnalysis = true;
  int32_t FMaxResolution = 150;
};

// The alternative recogniser: darkness matrices compared with the prototypes.
class TMatrixRecognizer : public TVirtualRecognizer {
public:
  TMatrixRecognizer();
  ~TMatrixRecognizer() override;
  void Execute(TDIB& DIB) override;

  TPrototypes& Prototypes() const { return *FPrototypes; }
  bool RecognizeSpaces() const { return FRecognizeSpaces; }
  void SetRecognizeSpaces(bool Value) { FRecognizeSpaces = Value; }

protected:
  std::unique_ptr<TPrototypes> FPrototypes;
  bool FRecognizeSpaces = true;
};
