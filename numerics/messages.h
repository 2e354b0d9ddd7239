// Texts of the numerical helpers' errors, letter for letter as the library shows them.
#pragma once

inline constexpr const char* msgRansacInvalidPointCount = "TRansacLineFitting: invalid number of points to fit!";
inline constexpr const char* msgRansacInvalidSelection = "Ransac selection method not valid!";
inline constexpr const char* msgLineNotOblique = "Slope and intercept not calculable as line is not oblique";
inline constexpr const char* msgDistanceHortogonalUndefined = "DistanceHortogonalFromPoint: the line is undefined!";
inline constexpr const char* msgDistanceManhattanUndefined = "DistanceManhattanFromPoint: the line is undefined!";
inline constexpr const char* msgNearestHortogonalUndefined = "NearestHortogonalPoint: the line is undefined!";
inline constexpr const char* msgNearestManhattanUndefined = "NearestManhattanPoint: the line is undefined!";
inline constexpr const char* msgIntersectionUndefined = "IntersectionPointsInRect: the line is undefined!";
inline constexpr const char* msgLineNotHorzOrVert = "GetHorzOrVertOffset: the line is neither horizontal nor vertical!";
