// Shared steps of the page-edge searches on photographs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class TDIB;
class TEdgeLine;
struct TPoint;

// A pf8bit copy reduced by Factor (box means) with its contrast stretched.
std::unique_ptr<TDIB> ReducedWorkingCopy(const TDIB& Source, int32_t Factor);
// Hough votes (all angles, each once) of the strong edges of the kernels Kind1 and Kind2 in the
// outer band of the image; the central half of each side does not vote.
std::unique_ptr<TDIB> PageEdgeVotes(const TDIB& Source, uint8_t Kind1, uint8_t Kind2);
// The left and right (Horizontal: top and bottom) document edges of D.
void FindPageEdgePair(const TDIB& D, bool Horizontal, TEdgeLine& First, TEdgeLine& Second, int32_t MaxSkew,
                      int32_t MinVotes, int32_t MaxPasses);
// Raises the message of the first of the corners top-left, top-right, bottom-right, bottom-left
// that lies outside a w x h image.
void RequireCornersInside(const std::array<TPoint, 4>& Corners, int32_t w, int32_t h);
