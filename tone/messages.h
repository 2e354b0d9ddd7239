// Texts of the tone, threshold and filter operations' errors, letter for letter as the library
// shows them.
#pragma once

inline constexpr const char* msgSobelRequires8Bit = "Sobel requires 8 bits per pixel !";
inline constexpr const char* msgReduceGrayLevelsRange = " is outside allowed reduction gray levels range 2-256";
inline constexpr const char* msgUnsupportedMultiThreshold = "Unsupported multi-threshold method!";

// Checks of this library that the original did not make.
inline constexpr const char* msgImageTooSmall = "The image is too small for this operation !";
inline constexpr const char* msgInvalidTileGrid = "Invalid tile grid !";

// Polynomial smoothing filter.
inline constexpr const char* msgPolyFilterWindow = "Polynomial filter window must be 1 to 15 pixels !";
inline constexpr const char* msgPolyFilterDegree = "Polynomial filter degree must be below the window size !";
