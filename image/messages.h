// Texts of the image unit's errors, letter for letter as the library shows them.
#pragma once

// Each text is a constexpr pointer to a string literal, so it lives as long as the program and can
// be stored or thrown without copying. The msgRequires texts are for operations that accept one
// depth only.
inline constexpr const char* msgRequires1Bit = "This operation requires 1 bit per pixel bitmap !";
inline constexpr const char* msgRequires4Bit = "This operation requires 4 bit per pixel bitmap !";
inline constexpr const char* msgRequires8Bit = "This operation requires 8 bit per pixel bitmap !";
inline constexpr const char* msgRequires16Bit = "This operation requires 16 bit per pixel bitmap !";
inline constexpr const char* msgRequires24Bit = "This operation requires 24 bit per pixel bitmap !";
inline constexpr const char* msgRequires32Bit = "This operation requires 32 bit per pixel bitmap !";
// Unlike the msgRequires texts, this one refuses a single depth instead of demanding one.
inline constexpr const char* msgNo32Bit = "This operation doesn't support 32 bit per pixel bitmap !";
inline constexpr const char* msgSameBitCount = "This operation requires same bit per pixel bitmap !";
// The counterpart of msgSameBitCount, for operations whose two bitmaps must differ in depth.
inline constexpr const char* msgDifferentBitCount =
    "This operation require different bit per pixel bitmap !";
inline constexpr const char* msgSameSize = "This operation requires same size bitmaps !";
inline constexpr const char* msgInvalidRect = "Invalid rect !";

inline constexpr const char* msgBitDepthNotAllowed = "Bit depht not allowed";
inline constexpr const char* msgInvalidPaperFormat = "Invalid paper format !";
// The "BMP error:" prefix puts the file format in the text itself, so the message says which
// reader refused the data.
inline constexpr const char* msgInvalidHeaderSize = "BMP error: invalid BitmapInfoHeader size !";
inline constexpr const char* msgUnsupportedCompression =
    "BMP error: usupported BitmapInfoHeader compression !";
// Followed by nothing: the caller prefixes the bit count, and the text keeps its blanks.
inline constexpr const char* msgBitsNotSupported = " bits per pixel format is not supported ";

// Checks of this library that the original did not make.
inline constexpr const char* msgInvalidImageSize = "Invalid image size !";
// For a bitmap whose rows, at the declared size and depth, would run past the end of the memory
// block that holds them.
inline constexpr const char* msgBlockTooSmall = "BMP error: bitmap data exceed the memory block !";
inline constexpr const char* msgTopDownNotSupported = "BMP error: top-down bitmaps are not supported !";
// Raised by the accessors that an image without pixels is given (GetPixelNone, SetPixelNone), by
// the JPEG writer when asked to save such an image, and by CheckJPEGWritable before any file is
// created.
inline constexpr const char* msgNoImage = "The image is empty !";
inline constexpr const char* msgViewOfOwnBlock = "The view lies in the image's own memory block !";
inline constexpr const char* msgNoHandle = "This operation requires an image in a memory block !";
inline constexpr const char* msgInvalidKernelSize = "Invalid kernel size !";
inline constexpr const char* msgInvalidRow = "Invalid row index !";
// Preceded by "The image is W x H pixels, more than the limit of N".
inline constexpr const char* msgPixelLimitTail = " pixels !";

// Copy, geometry and pixel-format conversion.
inline constexpr const char* msgCopyDifferentSize = "Unable to copy data from differnt size DIBs !";
inline constexpr const char* msgShiftLineBitDepth = "Bit depht not supported for ShiftLine !";
inline constexpr const char* msgFunctionNotAvailable = "Function not available :-(";
inline constexpr const char* msgNoChannelSelected =
    "Unable to convert RGB to Gray without one channel selected !";
inline constexpr const char* msgRGBChannelsDepth = "R, G and B channels havent same bit depth !";
inline constexpr const char* msgRGChannelsDepth = "R, G and RG channels havent same bit depth !";
// Lists.
inline constexpr const char* msgIndexOutOfBounds = "Index out of bounds!";
// Kept in the wording the library shows, as every text here is.
inline constexpr const char* msgInvalidRectBoxIndex = "Indice non valido per RectBox";
inline constexpr const char* msgNoPointsInBlob = "No points in the blob point list!";
// The check compares a list's element size with that of a point, so the text speaks of points.
inline constexpr const char* msgElementSizeMismatch = "The list does not hold points !";
inline constexpr const char* msgNilBlob = "Cannot add a nil blob !";
// Image files.
inline constexpr const char* msgInvalidBitmapFile = "Invalid bitmap file !";
inline constexpr const char* msgInvalidFileFormat = "Invalid file format !";
inline constexpr const char* msgInvalidGraphicFileType = "Invalid graphic file type !";
// Preceded by the extension.
inline constexpr const char* msgUnknownExtension = " is unknown extension type!";
// ReadJPEGStream appends std::to_string of the decoder's component count, so a count of 4 gives
// "Invalid samples count: 4".
inline constexpr const char* msgInvalidSamplesCount = "Invalid samples count: ";  // + the count
// The JPEG writer raises this for any pixel format other than 8 and 24 bits.
inline constexpr const char* msgInvalidBitDepth = "Invalid bit depth !";
inline constexpr const char* msgUnsupportedPngBitDepth = "Unsupported PNG bit depth unsupported!";
inline constexpr const char* msgPngTooShort = "PNG error: the file is too short for its image !";
inline constexpr const char* msgGifNoImage = "GIF error: the file holds no image !";
// 65535 is the largest width or height that a GIF's 16-bit size fields can hold.
inline constexpr const char* msgGifTooLarge = "GIF error: the image is larger than 65535 pixels !";

inline constexpr const char* msgInvalidBorderSize = "Invalid border size !";
// At 1 and 4 bits several pixels share a byte, so operations that work one byte per pixel refuse
// these depths.
inline constexpr const char* msgNoSubByteRows = "This operation doesn't support 1 and 4 bit per pixel bitmaps !";
inline constexpr const char* msgInvalidHistoSize = "Invalid histo size";
inline constexpr const char* msgNegativeHistoValue = "Invalid negative histo value !";
inline constexpr const char* msgStartOutside = "Start point outside the image !";
// A step of (0, 0) would never leave its start point.
inline constexpr const char* msgZeroLineStep = "Invalid line step (0, 0) !";

// Drawing.
inline constexpr const char* msgNoPointToDraw = "No point in the blob list to draw!";
inline constexpr const char* msgHistSizeHeight = "Hist size different than Height !";
inline constexpr const char* msgHistSizeWidth = "Hist size different than Width !";
inline constexpr const char* msgNoIntersections =
    "ForceLineInRect error: NO intersections between line and image canvas!!!";
inline constexpr const char* msgForceLineLogical = "ForceLineInRect logical error!!! ";
// For drawing whose points fall outside the bitmap.
inline constexpr const char* msgDrawOutside = "Drawing outside the image !";

// Counts and profiles.
inline constexpr const char* msgUnsupportedBitDepth = "Unsupported bit depth...";
inline constexpr const char* msgInvalidStartLine = "Invalid start line";
inline constexpr const char* msgInvalidEndLine = "Invalid end line";
inline constexpr const char* msgInvalidStartColumn = "Invalid start column";
inline constexpr const char* msgInvalidEndColumn = "Invalid end column";
inline constexpr const char* msgSegmentOutside = "Segment outside the image !";
inline constexpr const char* msgInvalidProjectionStep = "Invalid projection step !";
inline constexpr const char* msgEmptyProjection = "Invalid projection: no entries !";
// A stretch range must fit inside the projection it stretches.
inline constexpr const char* msgStretchBeyondProjection = "Invalid stretch range: longer than the projection !";
