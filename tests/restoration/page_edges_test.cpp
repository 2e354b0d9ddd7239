/*
 * Checks that RequireCornersInside accepts the four corners of a 20 x 10 copy and raises the
 * message naming a corner moved one pixel past any edge. When two corners lie outside, the message
 * names the one that comes first in the array order: top-left, top-right, bottom-right,
 * bottom-left.
 */
#include "restoration/page_edges.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "image/dib_types.h"
#include "image/expect_message.h"
#include "restoration/messages.h"

namespace {

TEST(PageEdges, CornersOutsideTheCopyRaiseTheMessageOfTheFirst) {
  // The corners of a 20 x 10 copy, then one or two of them a pixel outside it.
  using TCorners = std::array<TPoint, 4>;
  const TCorners Inside{TPoint{0, 0}, TPoint{19, 0}, TPoint{19, 9}, TPoint{0, 9}};
  // Corners at 0 and at width or height minus one pass, so the accepted range is 0 to 19 across
  // and 0 to 9 down.
  RequireCornersInside(Inside, 20, 10);
  struct TCase {
    TCorners Corners;
    std::string Message;
  };
  // Each corner is moved once across and once down, and the last two cases put two corners outside
  // to show which message wins.
  for (const TCase& C : {TCase{{TPoint{-1, 0}, Inside[1], Inside[2], Inside[3]}, msgTopLeftCornerOutside},
                         TCase{{TPoint{0, -1}, Inside[1], Inside[2], Inside[3]}, msgTopLeftCornerOutside},
                         TCase{{Inside[0], TPoint{20, 0}, Inside[2], Inside[3]}, msgTopRightCornerOutside},
                         TCase{{Inside[0], TPoint{19, -1}, Inside[2], Inside[3]}, msgTopRightCornerOutside},
                         TCase{{Inside[0], Inside[1], TPoint{20, 9}, Inside[3]}, msgBottomRightCornerOutside},
                         TCase{{Inside[0], Inside[1], TPoint{19, 10}, Inside[3]}, msgBottomRightCornerOutside},
                         TCase{{Inside[0], Inside[1], Inside[2], TPoint{-1, 9}}, msgBottomLeftCornerOutside},
                         TCase{{Inside[0], Inside[1], Inside[2], TPoint{0, 10}}, msgBottomLeftCornerOutside},
                         TCase{{Inside[0], TPoint{25, 3}, Inside[2], TPoint{-4, 12}}, msgTopRightCornerOutside},
                         TCase{{TPoint{5, -9}, Inside[1], TPoint{30, 30}, Inside[3]}, msgTopLeftCornerOutside}})
    ExpectHalvenmoric([&] { RequireCornersInside(C.Corners, 20, 10); }, C.Message);
}

}  // namespace
