// A 4-connected region walk that keeps its whole path in one work byte per pixel, so regions of
// any size are walked without recursion or a stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Work byte: the low four bits hold the directions already tried from the pixel, the high four
// bits the step that reached it (0 at the seed).
namespace region_walk {

inline constexpr uint8_t TriedLeft = 1;
inline constexpr uint8_t TriedDown = 2;
inline constexpr uint8_t TriedRight = 4;
inline constexpr uint8_t TriedUp = 8;
inline constexpr uint8_t CameRight = 0x10;
inline constexpr uint8_t CameUp = 0x20;
inline constexpr uint8_t CameLeft = 0x40;
inline constexpr uint8_t CameDown = 0x80;

}  // namespace region_walk

// Walks from (X, Y), trying left, right, up and down in that order, into pixels whose work byte
// is 0 and that CanEnter(x, y) accepts; Reach(x, y) is called once per pixel, the seed first.
// With no direction left the walk steps back against its arrival, and it ends at the seed.
// Work holds Width x Height bytes, row by row; every walked pixel ends with a non-zero byte.
template <class EnterFn, class ReachFn>
void WalkRegion4(std::vector<uint8_t>& Work, int32_t Width, int32_t Height, int32_t X, int32_t Y,
                 EnterFn&& CanEnter, ReachFn&& Reach) {
  using namespace region_walk;
  struct TStep {
    uint8_t Tried, Arrival;
    int32_t dx, dy;
  };
  static constexpr TStep Steps[4] = {
      {TriedLeft, CameLeft, -1, 0}, {TriedRight, CameRight, 1, 0}, {TriedUp, CameUp, 0, -1}, {TriedDown, CameDown, 0, 1}};
  auto At = [&](int32_t x, int32_t y) -> uint8_t& { return Work[size_t(y) * size_t(Width) + size_t(x)]; };
  const int32_t SeedX = X, SeedY = Y;
  Reach(X, Y);
  for (;;) {
    uint8_t& Here = At(X, Y);
    const TStep* Step = nullptr;
    for (const TStep& S : Steps)
      if (!(Here & S.Tried)) {
        Step = &S;
        break;
      }
    if (!Step) {
      if (X == SeedX && Y == SeedY) return;
      // Back against the arrival step.
      for (const TStep& S : Steps)
        if ((Here & 0xF0) == S.Arrival) {
          X -= S.dx;
          Y -= S.dy;
          break;
        }
      continue;
    }
    Here |= Step->Tried;
    const int32_t nx = X + Step->dx, ny = Y + Step->dy;
    if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) continue;
    if (At(nx, ny) != 0 || !CanEnter(nx, ny)) continue;
    At(nx, ny) = Step->Arrival;
    X = nx;
    Y = ny;
    Reach(X, Y);
  }
}
