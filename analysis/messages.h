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

// Image and text regions, orientation.
inline constexpr const char* msgInvalidImageResolution = "Invalid image resolution!";
inline constexpr const char* msgZeroPixelStep = "Invalid pixel step 0 !";
