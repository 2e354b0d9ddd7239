// Texts of the segmentation, skew and page analysis errors, letter for letter as the library
// shows them.
#pragma once

inline constexpr const char* msgUnassignedBlobList = "Unassigned blob list!";
// Raised with the run-time's general exception class; the offsets follow as "X0,Y0".
inline constexpr const char* msgBadDeskewOffset = "Bad deskew offset ";

inline constexpr const char* msgFindCodelinesOneLine = "FindCodelines cannot find just one line!";

// Checks of this library that the original did not make.
inline constexpr const char* msgCoordinateOutside = "Coordinate outside the image !";
inline constexpr const char* msgRequiresPaletteOr24Bit =
    "This operation requires 1, 4, 8 or 24 bit per pixel bitmap !";

// Hough-vote skew without any candidate angle.
inline constexpr const char* msgNoSkewAngles = "The skew search holds no angle: MaxAngle must be positive and above AccuracyAngle / 4 !";
// Local slant correction reads a column's left neighbour.
inline constexpr const char* msgSlantNeedsTwoColumns = "CorrectLocalSlant requires an image at least 2 pixels wide !";
// Skewed black borders by line fans; raised with the run-time's general exception class.
inline constexpr const char* msgBitDepthUnsupported = "Unsupported bit depth";
// Image and text regions, orientation.
inline constexpr const char* msgInvalidImageResolution = "Invalid image resolution!";
inline constexpr const char* msgZeroPixelStep = "Invalid pixel step 0 !";
// Character boxes of form fields.
inline constexpr const char* msgNoBoxesFound = "No boxes found !";
inline constexpr const char* msgMinHLenBelowOne = "RemoveDistCharRects requires MinHLen of at least 1 !";
inline constexpr const char* msgBoxGridParameters =
    "IpotizzaCaselle requires SubPixelsPerPixel, Colonne, Righe, AltezzaMin and LarghezzaMin + DeltaXMin of at least 1 !";
