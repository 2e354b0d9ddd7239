// Result lists, the recogniser base and the construction of the two recognisers.
#include "engine/HalvenmoricE13B.h"

#include "image/dibunit.h"
#include "rtl/exceptions.h"

// ---- TRecognizerResult ---------------------------------------------------------------------------

int32_t TRecognizerResult::Add(const std::string& Code, const TRect& Rect, double Confidence) {
  auto Item = std::make_unique<TResultItem>();
  Item->Code = Code;
  Item->Rect = Rect;
  Item->Confidence = Confidence;
  // The item goes to the owning list; Add returns the index the list reports for it.
  return FList.Add(std::move(Item));
}

void TRecognizerResult::Delete(int32_t Index) { FList.Delete(Index); }

void TRecognizerResult::Clear() { FList.Clear(); }

TResultItem& TRecognizerResult::GetItem(int32_t Index) const { return FList.Items(Index); }

std::string TRecognizerResult::AsString() const {
  std::string S;
  // Each Code is appended in list order, so an empty list gives an empty string.
  for (const TResultItem* Item : FList.Raw()) S += Item->Code;
  return S;
}

double TRecognizerResult::MinConfidence() const {
  // Starting at 100 caps the result: confidences 80 and 120 give 80, and a lone 120 gives 100.
  double Result = 100.0;
  for (const TResultItem* Item : FList.Raw())
    if (Item->Confidence < Result) Result = Item->Confidence;
  return Result;
}

void TRecognizerResult::SortByX() {
  // Items with equal Left compare as 0 and may end in any order.
  FList.Sort([](const TResultItem* A, const TResultItem* B) {
    if (A->Rect.Left < B->Rect.Left) return -1;
    if (A->Rect.Left > B->Rect.Left) return 1;
    return 0;
  });
}

// ---- TVirtualRecognizer --------------------------------------------------------------------------

TVirtualRecognizer::TVirtualRecognizer() : FResult(std::make_unique<TRecognizerResult>()) {}

TVirtualRecognizer::~TVirtualRecognizer() = default;

void TVirtualRecognizer::Execute(TDIB&) { throw rtl::EAbstractError(); }

std::string TVirtualRecognizer::OutputCode(const std::string& InternalCode) const {
  char16_t Symbol;
  // Only the four exact one-character codes are mapped; "::" or "9" come back unchanged.
  if (InternalCode == ":")
    Symbol = FS1;
  else if (InternalCode == ";")
    Symbol = FS2;
  else if (InternalCode == "<")
    Symbol = FS3;
  else if (InternalCode == "=")
    Symbol = FS4;
  else
    return InternalCode;
  // Symbols up to 0xFF pass as one char: Symbol1 set to 0x41 turns ":" into "A", while 0x100 turns
  // it into "?".
  return std::string(1, Symbol > 0xFF ? '?' : char(Symbol));
}

// ---- The two recognisers -------------------------------------------------------------------------

TE13BNewRecognizer::TE13BNewRecognizer() { FExpectedCharacters = 35; }

TE13BNewRecognizer::~TE13BNewRecognizer() = default;

// The matrix recogniser starts with an empty prototype set of 16 by 16 cells.
TMatrixRecognizer::TMatrixRecognizer() : FPrototypes(std::make_unique<TPrototypes>()) {}

TMatrixRecognizer::~TMatrixRecognizer() = default;
