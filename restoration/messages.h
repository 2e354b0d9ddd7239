// Texts of the restoration, morphology and warp operations' errors, letter for letter as the
// library shows them.
#pragma once

// Dense matrix of the warp fit.
inline constexpr const char* msgSubMatrixWrongSection = "MSubMatrix: Wrong section";
inline constexpr const char* msgMultWrongDimensions = "MMult: Wrong dimensions";
inline constexpr const char* msgNorm2NotVector = "Norm2: Matrix not vector";
inline constexpr const char* msgRowConcatWrongDimensions = "RowConcat: Wrong dimensions";
// Polynomial, affine and quadratic warps.
inline constexpr const char* msgTooManyCoefficients = "Too many coefficient polynomials!";
inline constexpr const char* msgTooFewCoefficients = "Polynomials must have at least one coefficient!";
inline constexpr const char* msgTooFewControlPoints = "control points must be >= polynomials coefficient!";
inline constexpr const char* msgResampleTooManyCoefficients =
    "warp_resample(): Number of coefficients must not be more than 6";
inline constexpr const char* msgInvalidInterpolation = "Invalid interpolation type";
inline constexpr const char* msgBadInterpolationQuadratic = "bad interpolation quadratic";

// Checks of this library that the original did not make.
inline constexpr const char* msgMatrixIndex = "TXiteMatrix: element index out of range";
inline constexpr const char* msgMatrixSize = "TXiteMatrix: invalid size";
inline constexpr const char* msgNoControlPoints = "No control points!";
inline constexpr const char* msgInterpolationFormat =
    "Interpolation requires 8, 24 or 32 bit per pixel bitmap !";
inline constexpr const char* msgNoCoefficients = "No polynomial coefficients!";

// Cheque image-quality test, ghost removal ("Invalid image resolution!" is analysis/messages.h's).
inline constexpr const char* msgImagesSizeDepthMismatch = "Images size/depth mismatch!";
// Checks of this library that the original did not make, for the ghost removal.
inline constexpr const char* msgEdgePointOutside = "Point outside the image !";
// Punch-hole removal.
inline constexpr const char* msgInvalidPunchDiameter = "Invalid punch diameter size!";
// Edge threshold.
inline constexpr const char* msgCheckPixel = "chk_pix Error!";
inline constexpr const char* msgWrongPixelValue = "Wrong pixel_value";
// Photo to document and page corners by edges.
inline constexpr const char* msgTopLeftCornerOutside = "Top/left document corner outside of image!";
inline constexpr const char* msgTopRightCornerOutside = "Top/right document corner outside of image!";
inline constexpr const char* msgBottomRightCornerOutside = "Bottom/right document corner outside of image!";
inline constexpr const char* msgBottomLeftCornerOutside = "Bottom/left document corner outside of image!";
inline constexpr const char* msgReductionFactorBelowOne = "The working reduction factor must be at least 1";
inline constexpr const char* msgImageTooSmallForReduction = "The image is too small for its working reduction";
// Binding detection.
inline constexpr const char* msgRequires1BitImages = "This operation requires 1 bits per pixel images";
