// Texts of the tone operations' errors, letter for letter as the library shows them.
#pragma once

inline constexpr const char* msgUnsupportedMultiThreshold = "Unsupported multi-threshold method!";

// Checks of this library that the original did not make.
inline constexpr const char* msgInvalidTileGrid = "Invalid tile grid !";
