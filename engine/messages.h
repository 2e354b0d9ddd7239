// Texts of the engine's errors, letter for letter as the library shows them.
#pragma once

inline constexpr const char* msgBadNumberOfTextLines = "Bad number of text lines !";
inline constexpr const char* msgBadDigitFormatting = "Bad digit formatting in text lines !";
inline constexpr const char* msgDifferentMatrixSize = "Different matrix size !";
