// The watershed transform's node set and queue. A node is one pixel of a rectangle; the nodes
// live in arrays indexed by their place in the rectangle (row by row), and their 8 neighbours
// follow from that place, so a large image costs a few bytes per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dib_types.h"

class TDIB;

// Labels of a node.
inline constexpr int32_t wsInit = -1;        // not yet reached
inline constexpr int32_t wsMask = -2;        // at the level being flooded, not yet assigned
inline constexpr int32_t wsFictitious = -3;  // the level separator in the queue
inline constexpr int32_t wsWatershed = 0;    // where basins meet; basins count from 1

// One node: its height (the low byte of the pixel's raw value), label and flooding distance.
struct TWatershedPixel {
  uint8_t height = 0;
  int32_t label_ = wsInit;
  int32_t dist = 0;
};

// -1 or 0 or 1 as A's height is less than, equal to or greater than B's.
int CompareWatershedPixels(const TWatershedPixel& A, const TWatershedPixel& B);

// The nodes of an inclusive rectangle of an image, with their order by ascending height as
// the run-time's (unstable) list sort leaves it.
class TWatershedStructure {
public:
  TWatershedStructure(const TDIB& ip, const TRect& R);

  int32_t Count() const { return int32_t(FNodes.size()); }
  // The node at place Index of the sorted order, and its index in the rectangle.
  int32_t Items(int32_t Index) const { return watershedStructure[size_t(Index)]; }
  TWatershedPixel& Node(int32_t Node) { return FNodes[size_t(Node)]; }
  const TWatershedPixel& Node(int32_t Node) const { return FNodes[size_t(Node)]; }
  int32_t X(int32_t Node) const { return Node % FWidth; }
  int32_t Y(int32_t Node) const { return Node / FWidth; }

  // The neighbours inside the rectangle in the order right, up-right, down-right, left,
  // up-left, down-left, up, down; returns how many there are.
  int neighbours(int32_t Node, int32_t (&Out)[8]) const;
  // True when every neighbour is a watershed node (also when there is none).
  bool allNeighboursAreWSHED(int32_t Node) const;

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<TWatershedPixel> FNodes;
  std::vector<int32_t> watershedStructure;
};

// A first-in-first-out queue of node indices; wsFictitious stands for the separator node.
class TWatershedFIFO {
public:
  void fifo_add(int32_t Node) { LinkedList.push_back(Node); }
  void fifo_add_FICTITIOUS() { LinkedList.push_back(wsFictitious); }
  // Takes the oldest entry; an empty queue raises EListError and stays empty.
  int32_t fifo_remove();
  bool fifo_empty() const { return FHead == LinkedList.size(); }

private:
  std::vector<int32_t> LinkedList;
  size_t FHead = 0;
};
