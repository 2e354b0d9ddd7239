// The code-line finder: bands of the most ink in a row profile, and cells of a fixed pitch
// along the ink runs of a band.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "rtl/streams.h"

// ---- Diagnostics folder --------------------------------------------------------------------------

namespace {

std::mutex FolderLock;
std::string& FolderSetting() {
  static std::string Folder = "/tmp";
  return Folder;
}

// Closes a descriptor when it leaves scope.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

[[noreturn]] void RaiseErrno() { throw rtl::EOSError(uint32_t(errno)); }

}  // namespace

std::string DiagnosticsFolder() {
  std::lock_guard<std::mutex> Guard(FolderLock);
  return FolderSetting();
}

void SetDiagnosticsFolder(const std::string& Folder) {
  std::lock_guard<std::mutex> Guard(FolderLock);
  FolderSetting() = Folder;
}

void WriteDiagnosticFile(const std::string& Name, const void* Data, size_t Size) {
  const std::string Folder = DiagnosticsFolder();
  TFd Dir;
  Dir.Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Dir.Fd < 0 && errno == ENOENT) {
    if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseErrno();
    Dir.Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (Dir.Fd < 0) RaiseErrno();
  TFd File;
  File.Fd = openat(Dir.Fd, Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (File.Fd < 0) RaiseErrno();
  const char* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t Written = write(File.Fd, P, Size);
    if (Written < 0) {
      if (errno == EINTR) continue;
      RaiseErrno();
    }
    P += Written;
    Size -= size_t(Written);
  }
}

// ---- Bands of rows -------------------------------------------------------------------------------

namespace {

// Sum of Count profile entries from First, overflow-checked.
int32_t WindowSum(const PIntArray& P, int32_t First, int32_t Count) {
  int32_t S = 0;
  for (int32_t k = 0; k < Count; ++k) S = chk::add(S, P[size_t(First + k)]);
  return S;
}

// The start of the winning window of CharHeight rows, -1 when none wins. With Margin > 0 the
// Margin rows on each side add their blankness (Width less their ink; Width outside).
int32_t BestBand(const PIntArray& P, int32_t CharHeight, int32_t Margin, int32_t Width) {
  const int32_t H = int32_t(P.size());
  auto Blank = [&](int32_t r) { return r >= 0 && r < H ? chk::sub(Width, P[size_t(r)]) : Width; };
  int32_t Best = 0, BestStart = -1;
  for (int32_t s = 0; s <= H - 1 - CharHeight; ++s) {
    int32_t Score = WindowSum(P, s, CharHeight);
    for (int32_t k = 0; k < Margin; ++k)
      Score = chk::add(Score, chk::add(Blank(s - 1 - k), Blank(s + CharHeight + k)));
    if (Score > Best) {
      Best = Score;
      BestStart = s;
    }
  }
  return BestStart;
}

}  // namespace

TRect PageOps::FindCodeline(TRect ROI, int32_t CharHeight, bool Thresholded) const {
  const PIntArray P = self().CreateXHistBlack(ROI, Thresholded);
  const int32_t s = CharHeight > 0 ? BestBand(P, CharHeight, 0, 0) : -1;
  if (s < 0) return ROI;
  return TRect{ROI.Left, ROI.Top + s, ROI.Right, ROI.Top + s + CharHeight};
}

TRect PageOps::FindCodeline2(TRect ROI, int32_t CharHeight, bool Thresholded) const {
  const int32_t Margin = std::max<int32_t>(1, int32_t(rtl::Round(CharHeight / 8.0L)));
  const PIntArray P = self().CreateXHistBlack(ROI, Thresholded);
  std::string Text;
  for (int32_t V : P) Text += std::to_string(V) + "\r\n";
  WriteDiagnosticFile("histo.txt", Text.data(), Text.size());
  const int32_t s = CharHeight > 0 ? BestBand(P, CharHeight, Margin, int32_t(self().Width())) : -1;
  if (s < 0) return ROI;
  return TRect{ROI.Left, ROI.Top + s, ROI.Right, ROI.Top + s + CharHeight};
}

void PageOps::FindCodelines(TRect ROI, int32_t CharHeight, int32_t MinInterline, int32_t Rows,
                            bool Thresholded, TBlobList& Lines) const {
  if (Rows == 1) throw EHalvenmoricException(msgFindCodelinesOneLine);
  const PIntArray P = self().CreateXHistBlack(ROI, Thresholded);
  const int64_t H = int64_t(P.size());
  const int32_t T = chk::mul(CharHeight, Rows);
  const int64_t Lmax = int64_t(rtl::Round(static_cast<long double>(H - T) / (int64_t(Rows) - 1)));
  int32_t Best = 0;
  int64_t BestL = 0, BestS = -1;
  // Windows of no height, or no lines, score nothing. From an interline of -CharHeight up the
  // lines run downwards, so the starts tried keep the last one inside the profile; in 64 bits
  // the bounds cannot wrap.
  if (CharHeight > 0 && Rows > 0)
    for (int64_t L = std::max<int64_t>(MinInterline, -int64_t(CharHeight)); L < Lmax; ++L) {
      const int64_t Pitch = CharHeight + L;
      for (int64_t s = 0; s < H - T - (int64_t(Rows) - 1) * L; ++s) {
        int32_t Score = 0;
        for (int32_t m = 0; m < Rows; ++m) Score = chk::add(Score, WindowSum(P, int32_t(s + m * Pitch), CharHeight));
        if (Score > Best) {
          Best = Score;
          BestL = L;
          BestS = s;
        }
      }
    }
  if (BestS < 0) {
    Lines.Add(ROI.Left, ROI.Top, ROI.Right, ROI.Bottom);
    return;
  }
  for (int32_t m = 0; m < Rows; ++m) {
    const int32_t Y = int32_t(ROI.Top + BestS + m * (CharHeight + BestL));
    Lines.Add(ROI.Left, Y, ROI.Right, Y + CharHeight);
  }
}

TRect PageOps::FindCodelineEx(TRect ROI, int32_t CodelineHeight, int32_t CodelineWidth, bool Thresholded) const {
  const TRect Band = FindCodeline(ROI, CodelineHeight, Thresholded);
  const PIntArray C = self().CreateYHistBlack(Band, Thresholded);
  // A format without a black profile reads as a page without ink, and a window of no columns
  // holds none: neither can win.
  if (C.empty() || CodelineWidth <= 0) return Band;
  const int32_t Half = CodelineHeight / 2;
  int32_t Best = 0, BestI = -1;
  for (int32_t i = 0; i <= int64_t(Band.Right) - Band.Left - CodelineWidth; ++i) {
    int32_t Lead = 0;
    if (i >= Half)
      for (int32_t k = 1; k <= Half; ++k) Lead = chk::add(Lead, C[size_t(i - k)]);
    if (Lead > 1) continue;
    const int32_t S = WindowSum(C, i, CodelineWidth);
    if (S > Best) {
      Best = S;
      BestI = i;
    }
  }
  if (BestI < 0) return Band;
  return TRect{Band.Left + BestI, Band.Top, Band.Left + BestI + CodelineWidth, Band.Bottom};
}

// ---- Cells of a fixed pitch ----------------------------------------------------------------------

namespace {

// The column profile of a region read as whiteness; columns outside the region are blank.
struct TColumns {
  const PIntArray& C;
  int32_t Left, Right, Hgt;
  bool Ink(int32_t x) const { return x >= Left && x <= Right && C[size_t(x - Left)] != 0; }
  int32_t White(int32_t x) const { return x >= Left && x <= Right ? Hgt - C[size_t(x - Left)] : Hgt; }
  // Round of the mean whiteness of columns From .. To clipped to the region; Hgt when empty.
  int32_t MeanWhite(int32_t From, int32_t To) const {
    From = std::max(From, Left);
    To = std::min(To, Right);
    if (To < From) return Hgt;
    int64_t S = 0;
    for (int32_t x = From; x <= To; ++x) S += White(x);
    return int32_t(rtl::RoundRatio(S, To - From + 1));
  }
};

// The cut score at Pos; a cut through ink moves one column towards the whiter side.
int32_t CutScore(const TColumns& Cols, int32_t CharPitch, int64_t& Pos) {
  if (Pos > Cols.Right) return Cols.Hgt;
  const int32_t Score = Cols.White(int32_t(Pos));
  if (Score >= Cols.Hgt) return Score;
  const int32_t d = CharPitch / 10;
  const int32_t LeftMean = Cols.MeanWhite(Pos - d, Pos - 1);
  const int32_t RightMean = Cols.MeanWhite(Pos + 1, Pos + d);
  if (LeftMean > RightMean)
    --Pos;
  else if (RightMean > LeftMean)
    ++Pos;
  return Cols.White(int32_t(Pos));
}

// Appends the cells of the best phase of the run Start .. End.
void CutRun(const TColumns& Cols, const TRect& ROI, int32_t CharPitch, int32_t Start, int32_t End,
            TBlobList& BlobList) {
  // A pitch below 2 would never move the cut forward.
  const int64_t Step = std::max<int64_t>(1, int64_t(CharPitch) - 1);
  // Phases that start beyond the region cut nothing and all score the same, so the first of
  // them stands for the rest.
  const int64_t LastPhase = std::min<int64_t>(CharPitch, int64_t(Cols.Right) + 1 - Start);
  int64_t BestScore = 0;
  std::vector<TRect> BestCells, Cells;
  for (int64_t k = 0; k <= LastPhase; ++k) {
    Cells.clear();
    int64_t Total = 0;
    int64_t Pos = Start + k;
    while (Pos <= End) {
      Total += CutScore(Cols, CharPitch, Pos);
      if (!Cells.empty() && CharPitch != 1) Cells.back().Right = int32_t(Pos);
      // A cell of a pitch wider than the coordinates reach ends at the last of them.
      const int32_t Right = int32_t(std::min<int64_t>(Pos + CharPitch - 1, INT32_MAX));
      Cells.push_back(TRect{int32_t(Pos), ROI.Top, Right, ROI.Bottom});
      Pos += Step;
    }
    Total += CutScore(Cols, CharPitch, Pos);
    const int64_t Score = rtl::RoundRatio(Total, int64_t(Cells.size()) + 1);
    if (Score > BestScore) {
      BestScore = Score;
      BestCells = Cells;
    }
  }
  for (const TRect& R : BestCells) BlobList.Add(R.Left, R.Top, R.Right, R.Bottom);
}

// Finds the ink runs of the region one after the other and cuts each into cells, marking the
// runs on the diagnostic picture.
void CutRuns(const TColumns& Cols, const TRect& ROI, int32_t CharPitch, TDIB& Picture, TBlobList& BlobList) {
  const int32_t PictureBottom = int32_t(Picture.Height()) - 1;
  int32_t x = ROI.Left, r = 0;
  for (;;) {
    int32_t c = x;
    while (c < ROI.Right && !Cols.Ink(c)) ++c;
    int32_t Start;
    if (c >= ROI.Right)
      Start = ROI.Right + 1;
    else if (c - x <= CharPitch)
      Start = x;
    else
      Start = c - CharPitch / 2;
    if (Start >= ROI.Right) break;
    // The end: the first column of a blank stretch longer than the pitch, or one that reaches
    // the region's last column.
    int32_t End = ROI.Right, Cur = Start;
    while (Cur <= ROI.Right) {
      int32_t k = Cur;
      while (k <= ROI.Right && !Cols.Ink(k)) ++k;
      if (k > ROI.Right || k - Cur > CharPitch) {
        End = Cur;
        break;
      }
      Cur = k + 1;
    }
    if (Start >= End) break;
    Picture.DrawLineSafe(Start, r, Start, PictureBottom - r, 65280);
    Picture.DrawLineSafe(End, r, End, PictureBottom - r, 65280);
    CutRun(Cols, ROI, CharPitch, Start, End, BlobList);
    x = End;
    ++r;
  }
}

}  // namespace

int32_t PageOps::FindCharactersInCodeline(TRect ROI, int32_t CharPitch, TBlobList& BlobList, bool Thresholded) const {
  BlobList.Clear();
  auto Picture = self().Duplicate();
  Picture->SetPixelFormat(pf24bit);
  auto SavePicture = [&] {
    rtl::TMemoryStream Stream;
    Picture->SaveBMPToStream(Stream);
    WriteDiagnosticFile("charincodeline.bmp", Stream.Memory(), size_t(Stream.Size()));
  };
  try {
    const PIntArray C = self().CreateYHistBlack(ROI, Thresholded);
    // A format without a black profile reads as a page without ink: no run to cut.
    if (!C.empty())
      CutRuns(TColumns{C, ROI.Left, ROI.Right, ROI.Bottom - ROI.Top + 1}, ROI, CharPitch, *Picture, BlobList);
    for (int32_t i = 0; i < BlobList.Count(); ++i) {
      const TRect R = BlobList.GetItem(i)->Rect;
      Picture->DrawLineSafe(R.Left, R.Top, R.Right, R.Top, 16711680);
      Picture->DrawLineSafe(R.Left, R.Bottom, R.Right, R.Bottom, 16711680);
      Picture->DrawLineSafe(R.Left, R.Top, R.Left, R.Bottom, 16711680);
      Picture->DrawLineSafe(R.Right, R.Top, R.Right, R.Bottom, 16711680);
    }
  } catch (...) {
    try {
      SavePicture();
    } catch (...) {
    }
    throw;
  }
  SavePicture();
  return BlobList.Count();
}
