// Texts of the numerical helpers' errors, letter for letter as the library shows them.
#pragma once

// Error texts kept as inline constant C strings, grouped by the helpers that raise them: first the
// line-fitting and line-geometry routines, then the complex-number and complex-matrix routines.
// Each is a pointer to a string literal with static storage, so one definition serves every file
// that includes this header. The texts are kept exactly as they are, spelling included, and only
// the discriminant message has a %s place to fill.
inline constexpr const char* msgRansacInvalidPointCount = "TRansacLineFitting: invalid number of points to fit!";
inline constexpr const char* msgRansacInvalidSelection = "Ransac selection method not valid!";
inline constexpr const char* msgLineNotOblique = "Slope and intercept not calculable as line is not oblique";
inline constexpr const char* msgDistanceHortogonalUndefined = "DistanceHortogonalFromPoint: the line is undefined!";
inline constexpr const char* msgDistanceManhattanUndefined = "DistanceManhattanFromPoint: the line is undefined!";
inline constexpr const char* msgNearestHortogonalUndefined = "NearestHortogonalPoint: the line is undefined!";
inline constexpr const char* msgNearestManhattanUndefined = "NearestManhattanPoint: the line is undefined!";
inline constexpr const char* msgIntersectionUndefined = "IntersectionPointsInRect: the line is undefined!";
// Of the line texts, this is the only one about horizontal or vertical lines; the others in its
// group report a line that is undefined.
inline constexpr const char* msgLineNotHorzOrVert = "GetHorzOrVertOffset: the line is neither horizontal nor vertical!";
// Complex numbers and complex matrices. The first keeps a %s for the divisor's text.
inline constexpr const char* msgComplexDiscriminantZero = "Evaluting Can't Complete Because Descriminant of %s Equal Zero";
inline constexpr const char* msgComplexDivideByZero = "Evaluting Can't Complete Because Deviding By Zero";
inline constexpr const char* msgMatrixNotSquare = "Matrix Not Square.";
inline constexpr const char* msgMatrixNotSameSize = "Appliyng Matrix Not Same Size";
// The text states the product's rule: the first matrix's column count must equal the second's row
// count.
inline constexpr const char* msgMatrixMulSizes = "Operation can't complete because first matrix column count not equal second matrix row count.";
inline constexpr const char* msgMatrixArrayShort = "Comes Short elements in array.";
inline constexpr const char* msgMatrixWrongSignature = "Wrong signature of matrix";
inline constexpr const char* msgMatrixWrongHeader = "Wrong header of matrix";
inline constexpr const char* msgMatrixWrongVersion = "Version of file not supported";
// Checks of the matrix that the original did not make.
inline constexpr const char* msgMatrixSingular = "Matrix is singular.";
inline constexpr const char* msgMatrixInvalidSize = "Invalid matrix size.";
// Arrays and streams have separate short-input texts, so the message tells which source of
// elements ran out.
inline constexpr const char* msgMatrixStreamShort = "Matrix stream ends before its elements.";
