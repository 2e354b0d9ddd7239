// Texts of the tone, threshold and filter operations' errors, letter for letter as the library
// shows them.
#pragma once

inline constexpr const char* msgSobelRequires8Bit = "Sobel requires 8 bits per pixel !";
inline constexpr const char* msgReduceGrayLevelsRange = " is outside allowed reduction gray levels range 2-256";
inline constexpr const char* msgUnsupportedMultiThreshold = "Unsupported multi-threshold method!";

// Checks of this library that the original did not make.
inline constexpr const char* msgImageTooSmall = "The image is too small for this operation !";
inline constexpr const char* msgInvalidTileGrid = "Invalid tile grid !";

// Median filters, morphology helpers, image comparison and colour quantisation.
inline constexpr const char* msgCorrelationSameSize = "Correlation available only on same size image";
inline constexpr const char* msgCorrelationMaskSize = "Correlation available only on same size mask";
inline constexpr const char* msgCorrelationMask1Bit = "Correlation mask is not 1 bit per pixel";
inline constexpr const char* msgInvalidFilterSize = "Invalid filter size !";
inline constexpr const char* msgInvalidRadius = "Invalid radius !";
inline constexpr const char* msgInvalidColorCount = "Invalid number of colors: 1 to 256 allowed !";
inline constexpr const char* msgInvalidColorBits = "Invalid number of color bits: 1 to 8 allowed !";
// Polynomial smoothing filter.
inline constexpr const char* msgPolyFilterWindow = "Polynomial filter window must be 1 to 15 pixels !";
inline constexpr const char* msgPolyFilterDegree = "Polynomial filter degree must be below the window size !";
// Adaptive and statistical thresholds, edge expansion and measures.
inline constexpr const char* msgBadAreaWH = "Bad AreaW or AreaH value";
inline constexpr const char* msgRequires8BitsImages = "This operation requires 8 bits images !";
// A check this library adds: a mirrored border deeper than the picture has nothing to mirror.
inline constexpr const char* msgInvalidExpandDepth = "Invalid expand depth !";
// Image arithmetic and linear filters: divisions by zero the original let through.
inline constexpr const char* msgZeroNormalizer = "The normalizer must not be 0 !";
inline constexpr const char* msgEqualLevels = "The black and the white level must differ !";
inline constexpr const char* msgZeroRadius = "The radius must not be 0 !";
// Error-spreading thresholds: the normaliser sums the whole window, so it must stay near the image.
inline constexpr const char* msgSpreadWindowTooLarge = "The spread window is too large for the image !";
