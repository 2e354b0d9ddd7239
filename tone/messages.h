// Texts of the tone, threshold and filter operations' errors, letter for letter as the library
// shows them.
#pragma once

inline constexpr const char* msgSobelRequires8Bit = "Sobel requires 8 bits per pixel !";
inline constexpr const char* msgReduceGrayLevelsRange = " is outside allowed reduction gray levels range 2-256";
inline constexpr const char* msgUnsupportedMultiThreshold = "Unsupported multi-threshold method!";

// Checks of this library that the original did not make.
inline constexpr const char* msgImageTooSmall = "The image is too small for this operation !";
inline constexpr const char* msgInvalidTileGrid = "Invalid tile grid !";

// Image arithmetic and linear filters: divisions by zero the original let through.
inline constexpr const char* msgZeroNormalizer = "The normalizer must not be 0 !";
inline constexpr const char* msgEqualLevels = "The black and the white level must differ !";
inline constexpr const char* msgZeroRadius = "The radius must not be 0 !";
