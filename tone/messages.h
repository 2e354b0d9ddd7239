// Texts of the tone, threshold and filter operations' errors, letter for letter as the library
// shows them.
#pragma once

inline constexpr const char* msgSobelRequires8Bit = "Sobel requires 8 bits per pixel !";
inline constexpr const char* msgReduceGrayLevelsRange = " is outside allowed reduction gray levels range 2-256";
inline constexpr const char* msgUnsupportedMultiThreshold = "Unsupported multi-threshold method!";

// Checks of this library that the original did not make.
inline constexpr const char* msgImageTooSmall = "The image is too small for this operation !";
inline constexpr const char* msgInvalidTileGrid = "Invalid tile grid !";

// Adaptive and statistical thresholds, edge expansion and measures.
inline constexpr const char* msgBadAreaWH = "Bad AreaW or AreaH value";
inline constexpr const char* msgRequires8BitsImages = "This operation requires 8 bits images !";
// A check this library adds: a mirrored border deeper than the picture has nothing to mirror.
inline constexpr const char* msgInvalidExpandDepth = "Invalid expand depth !";
