// Ink of image rows as bits in 64-bit words, and the ink of lines made of row segments counted
// from those words, on the widest instructions the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

// The instructions the routines run on: by default the widest the machine has; the narrower
// ones serve machines without them and the comparison of all of them. A path the machine lacks
// runs the next narrower one.
enum class TInkPath { Widest, Avx2, Plain };

// Bit X & 63 of Words[X >> 6] set where pixel X0 + X of the 1-bit Row equals Black (0 or 1), X
// from 0 to W - 1; the words start at zero. Reads only the bytes of those pixels.
void MonoInkBits(const uint8_t* Row, int32_t X0, int32_t W, uint32_t Black, uint64_t* Words);

// The same for the W levels of an 8-bit Row below T.
void GreyInkBits(const uint8_t* Row, int32_t W, uint8_t T, uint64_t* Words, TInkPath Path = TInkPath::Widest);

// One word of a line's segment: the ink bits Mask of the word at Offset for the first line; the
// word for line J lies J places further on.
struct TSegmentWord {
  size_t Offset;
  uint64_t Mask;
};

// Lines are summed in blocks of this many: the words of the lines of the last block past T are
// read too, so they must exist (their sums are not kept).
inline constexpr size_t LineSumBlock = 64;

// Sums[J] := the ink bits of line J, 0 <= J < T: the sum over the Count Parts of the bits Mask
// of Data[Offset + J].
void SumSegmentWords(const uint64_t* Data, const TSegmentWord* Parts, size_t Count, int32_t T, int32_t* Sums,
                     TInkPath Path = TInkPath::Widest);
