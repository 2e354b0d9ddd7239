// Texts of the engine's errors, letter for letter as the library shows them.
#pragma once

inline constexpr const char* msgBadNumberOfTextLines = "Bad number of text lines !";
inline constexpr const char* msgBadDigitFormatting = "Bad digit formatting in text lines !";
inline constexpr const char* msgDifferentMatrixSize = "Different matrix size !";
inline constexpr const char* msgInternalPanic = "Internal error ! *** PANIC ***";
// Our own: below 8 dpi a character pitch is less than one pixel.
inline constexpr const char* msgResolutionTooLow = "The image resolution is too low to read a code line !";
