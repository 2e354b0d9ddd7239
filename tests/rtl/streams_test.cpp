/*
 * Exercises the rtl streams. A memory stream keeps a position that reads, writes and seeks move. A
 * read-only memory stream refuses writes. A file stream written through TTextWriter is read back
 * whole. Open errors name the file. Read reports a short count, while ReadBuffer throws on one.
 * Counts and positions at the ends of the int64_t range raise stream errors and leave the size as
 * it was.
 */
#include "rtl/streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "rtl/exceptions.h"

TEST(MemoryStream, ReadWriteSeekAndShortReads) {
  rtl::TMemoryStream M;
  M.WriteBuffer("abcdef", 6);
  EXPECT_EQ(M.Size(), 6);
  M.SetPosition(2);
  char B[4] = {};
  M.ReadBuffer(B, 3);
  EXPECT_EQ(std::string(B, 3), "cde");
  // Read returns the bytes it got, here 1 of the 4 asked. ReadBuffer at the end, with 0 bytes
  // left, throws instead.
  EXPECT_EQ(M.Read(B, 4), 1);  // only "f" is left
  EXPECT_THROW(M.ReadBuffer(B, 1), rtl::EReadError);
  EXPECT_THROW(M.Seek(-1, rtl::soBeginning), rtl::EStreamError);
  // soEnd offsets count from the size, so 6 - 2 = 4.
  M.Seek(-2, rtl::soEnd);
  EXPECT_EQ(M.Position(), 4);
}

TEST(ReadOnlyMemoryStream, RefusesWrites) {
  const char Data[] = "xyz";
  rtl::TReadOnlyMemoryStream S(Data, 3);
  char B[3];
  S.ReadBuffer(B, 3);
  EXPECT_EQ(std::string(B, 3), "xyz");
  EXPECT_THROW(S.WriteBuffer("a", 1), rtl::EWriteError);
}

TEST(FileStream, CreateWriteReopenAndErrorsNameTheFile) {
  const std::string Name = ::testing::TempDir() + "streams_test.bin";
  {
    // F and W live only in this block, so both are gone before LoadFromFile opens the file.
    rtl::TFileStream F(Name, rtl::fmCreate);
    rtl::TTextWriter W(F);
    W.WriteLn("one");
    W.Write("two");
  }
  rtl::TMemoryStream M;
  M.LoadFromFile(Name);
  // WriteLn ends its line with CR LF, while Write adds no line end.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(M.Memory()), size_t(M.Size())), "one\r\ntwo");
  std::remove(Name.c_str());
  try {
    // The file was removed just above, so opening it must throw and FAIL() is never reached.
    rtl::TFileStream F(Name, rtl::fmOpenRead);
    FAIL();
  } catch (const rtl::EFOpenError& E) {
    EXPECT_NE(std::string(E.what()).find("Cannot open file \"" + Name + "\""), std::string::npos);
  }
}

// Counts and positions at the ends of their range raise the stream errors, the stream as it was.
TEST(MemoryStream, ExtremeCountsAndPositionsRaiseStreamErrors) {
  rtl::TMemoryStream M;
  M.WriteBuffer("abc", 3);
  rtl::TMemoryStream Copy;
  // Every negative count, down to INT64_MIN, is refused before Copy receives a byte.
  for (const int64_t Count : {int64_t(-1), int64_t(-2), INT64_MIN}) {
    M.SetPosition(0);
    EXPECT_THROW(Copy.CopyFrom(M, Count), rtl::EStreamError) << Count;
    EXPECT_EQ(Copy.Size(), 0);
  }
  // Seeking to INT64_MAX itself is accepted. Writing one byte there, or moving one further, would
  // pass the largest position.
  M.Seek(INT64_MAX, rtl::soBeginning);
  EXPECT_THROW(M.Write("x", 1), rtl::EWriteError);
  EXPECT_THROW(M.Seek(1, rtl::soCurrent), rtl::EStreamError);
  EXPECT_THROW(M.Seek(INT64_MAX, rtl::soEnd), rtl::EStreamError);
  EXPECT_EQ(M.Size(), 3);
  rtl::TReadOnlyMemoryStream R("xyz", 3);
  R.Seek(INT64_MAX, rtl::soBeginning);
  // INT64_MIN from an end at 3 lies below zero and beyond the range.
  EXPECT_THROW(R.Seek(INT64_MIN, rtl::soEnd), rtl::EStreamError);
  EXPECT_THROW(R.Seek(1, rtl::soCurrent), rtl::EStreamError);
}

TEST(FileStream, ADirectoryIsNoFile) {
  rtl::TMemoryStream M;
  // TempDir names a directory, which is no file to open, and M stays empty.
  EXPECT_THROW(M.LoadFromFile(::testing::TempDir()), rtl::EFOpenError);
  EXPECT_EQ(M.Size(), 0);
}
