/*
 * Implements byte streams. The abstract TStream builds whole-buffer reads and writes, size and
 * copying on the Read, Write and Seek of its subclasses. Memory streams keep a growable vector, or
 * a borrowed read-only block, together with their own position. File streams wrap a POSIX
 * descriptor, and TMemoryStream loads and saves files through one. TTextWriter sends strings to
 * any stream.
 */
#include "rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rtl/exceptions.h"

namespace rtl {

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // A zero Count skips the call, so it never throws. Any short result, whether end of data or
  // failure, raises EReadError.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError();
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError();
}

int64_t TStream::Size() {
  // Size seeks to the end to learn the length and then restores the saved position. This lets a
  // subclass that only implements Seek still report a size.
  const int64_t Pos = Seek(0, soCurrent);
  const int64_t End = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return End;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count < 0) throw EReadError();
  // With Count 0 the source is rewound first, so Size gives its full length. For example, a
  // 100-byte source at position 40 still copies 100 bytes.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  int64_t Left = Count;
  // The buffer holds min(Count, 65536) + 1 bytes, and that is also the chunk size. For example,
  // Count 200000 moves 65537, 65537, 65537 and then 3389 bytes.
  std::vector<uint8_t> Buffer(size_t(std::min<int64_t>(Count, 65536)) + 1);
  while (Left > 0) {
    const int64_t N = std::min<int64_t>(Left, int64_t(Buffer.size()));
    // A short source read throws here, after earlier chunks have already been written to this
    // stream.
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= N;
  }
  return Count;
}

// ---- Memory streams ----------------------------------------------------------------------------

namespace {
// A position before the start or past what 64 bits count is refused.
int64_t NewPosition(int64_t Current, int64_t Size, int64_t Offset, TSeekOrigin Origin) {
  // soBeginning takes Offset as it is. The other origins add Offset to Current or Size, and an
  // overflow becomes -1 so the single check below refuses it. A position past Size is allowed,
  // e.g. Size 10 with Seek(5, soEnd) gives 15.
  int64_t P = Current;
  switch (Origin) {
    case soBeginning: P = Offset; break;
    case soCurrent:
      if (__builtin_add_overflow(Current, Offset, &P)) P = -1;
      break;
    case soEnd:
      if (__builtin_add_overflow(Size, Offset, &P)) P = -1;
      break;
  }
  if (P < 0) throw EStreamError("Invalid stream position");
  return P;
}
}  // namespace

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // A position at or past the end, which seeking can produce, reads nothing.
  if (Count <= 0 || FPosition >= Size()) return 0;
  const int64_t N = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, size_t(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  int64_t End;
  if (__builtin_add_overflow(FPosition, Count, &End)) throw EWriteError();
  // Writing past the end grows the vector and zero-fills any gap. For example, Size 10, position
  // 15 and a 3-byte write leave Size 18 with bytes 10 to 14 zero.
  if (End > Size()) FData.resize(size_t(End));
  std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = NewPosition(FPosition, Size(), Offset, Origin);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(size_t(NewSize));
  // Shrinking pulls the position back to the new end, so Read never indexes past the data.
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  // The source is rewound and read whole, whatever its position was.
  Source.SetPosition(0);
  const int64_t N = Source.Size();
  FData.resize(size_t(N));
  FPosition = 0;
  Source.ReadBuffer(FData.data(), N);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  // Only Mode & 3 picks the access, so this opens read-only.
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TMemoryStream::SaveToStream(TStream& Dest) { Dest.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& FileName) {
  // fmCreate empties an existing file before writing.
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}

int64_t TReadOnlyMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FData + FPosition, size_t(N));
  FPosition += N;
  return N;
}

// Writing and resizing always raise EWriteError; only reads and seeks work.
int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) { throw EWriteError(); }

int64_t TReadOnlyMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = NewPosition(FPosition, FSize, Offset, Origin);
  return FPosition;
}

void TReadOnlyMemoryStream::SetSize(int64_t) { throw EWriteError(); }

// ---- File streams ------------------------------------------------------------------------------

bool IsDirectory(int Descriptor) {
  struct stat St;
  return ::fstat(Descriptor, &St) == 0 && S_ISDIR(St.st_mode);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  // A high byte of 0xFF00 creates the file, so fmCreate or-ed with share bits (e.g. 0xFF10) still
  // creates or truncates it.
  if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    return;
  }
  int Flags = O_CLOEXEC;
  // Access comes from the low two bits; the value 3 falls back to read-only.
  switch (Mode & 3) {
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    default: Flags |= O_RDONLY; break;
  }
  FHandle = ::open(FileName.c_str(), Flags);
  // errno is saved now because the close below may change it.
  int Code = errno;
  // A directory can be opened for reading, so it is closed and reported as EISDIR.
  if (FHandle >= 0 && IsDirectory(FHandle)) {
    ::close(FHandle);
    FHandle = -1;
    Code = EISDIR;
  }
  if (FHandle < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(Code));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  // The loop retries calls interrupted by EINTR. End of file or any other error stops it and
  // returns the bytes done so far, which ReadBuffer turns into EReadError.
  while (Done < Count) {
    const ssize_t N = ::read(FHandle, P + Done, size_t(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* P = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    const ssize_t N = ::write(FHandle, P + Done, size_t(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  // lseek may move past the end; a result below 0 raises EStreamError.
  const off_t P = ::lseek(FHandle, off_t(Offset), Whence);
  if (P < 0) throw EStreamError("Invalid stream position");
  return int64_t(P);
}

void TFileStream::SetSize(int64_t NewSize) {
  if (::ftruncate(FHandle, off_t(NewSize)) != 0) throw EWriteError();
  // ftruncate leaves the file offset alone, so a position past the new end is moved back here.
  if (Position() > NewSize) SetPosition(NewSize);
}

// ---- Text ----------------------------------------------------------------------------------------

void TTextWriter::Write(const std::string& Text) { FDest.WriteBuffer(Text.data(), int64_t(Text.size())); }

void TTextWriter::WriteLn(const std::string& Text) {
  Write(Text);
  // Every WriteLn ends its line with CR LF, even an empty line.
  Write("\r\n");
}

}  // namespace rtl
