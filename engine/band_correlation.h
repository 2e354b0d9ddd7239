// The template recogniser's score maps: many glyph templates correlated over the same rows of
// the same channel images, each score Round(ncc x 128) + 127 of TemplateCorrelation, bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/template_correlation.h"
#include "image/dib_types.h"

class TDIB;

// The instructions the correlator runs on: by default the widest the machine has; the narrower
// ones serve machines without them and the comparison of all three.
enum class TCorrelationPath { Widest, Avx2, PerWindow };

class TBandCorrelator {
public:
  // Channels are 8-bit images of one size that outlive the correlator; windows may cover the
  // pixels of Reach.
  TBandCorrelator(const std::vector<const TDIB*>& Channels, const TRect& Reach);
  ~TBandCorrelator();

  // For every centre (x, y) of Centres whose column is not marked in Skip, the window of each
  // template at (x - width div 2, y - height div 2) is scored on every channel, and the cell of
  // (x, y) in Maps[t] keeps the largest of its value and the scores of Templates[t]. The
  // templates share one size. Each map holds the cells of MapArea row by row. Windows must lie
  // inside Reach, centres inside MapArea and Skip.
  void RaiseScores(const std::vector<const TDIB*>& Templates, const TRect& Centres, const std::vector<bool>& Skip,
                   const std::vector<uint8_t*>& Maps, const TRect& MapArea);

  void SetPath(TCorrelationPath Path) { FPath = Path; }

  // Statistics of eight vertically adjacent windows, for the vector routines.
  struct TBlockStats;

private:
  // The statistics of the windows of every centre, for templates of W by H pixels.
  void ComputeStats(int32_t W, int32_t H, const TRect& Centres);
  void RaisePerWindow(const TCorrelationTemplate& T, const TRect& Centres, const std::vector<bool>& Skip,
                      uint8_t* Map, const TRect& MapArea);
  // Second, when given, is scored alongside First in the upper half of the widest vectors; the
  // bases are each template's most frequent value less its mean.
  void RaiseVector(const TCorrelationTemplate& First, int32_t FirstBase, const TCorrelationTemplate* Second,
                   int32_t SecondBase, const TRect& Centres, const std::vector<bool>& Skip, uint8_t* FirstMap,
                   uint8_t* SecondMap, const TRect& MapArea);

  TRect FReach;
  size_t FPairStride = 0;  // entries per transposed column
  TCorrelationPath FPath = TCorrelationPath::Widest;
  std::vector<const TDIB*> FSources;
  // Per channel, the rows transposed into vertical pairs (I[y][x], I[y + 1][x]), column by column.
  std::vector<std::vector<int32_t>> FPairs;
  // Per channel, made on first use by the per-window path.
  std::vector<std::unique_ptr<TCorrelationImage>> FRows;
  // Per channel, block b of centre column x at (x - Centres.Left) x FBlocksPerColumn + b.
  std::vector<std::vector<TBlockStats>> FStats;
  int32_t FBlocksPerColumn = 0;
  // The steps of the current template's dot products.
  std::vector<int32_t> FStepOffsets, FStepValues;
};

// For every cell of Count maps of Width by Height cells, held one after the other, the largest
// value into Best and the index of its map into the 8-bit image Class; the lowest index wins a
// tie, and a cell that is 0 in every map gets NoIndex.
void BestOfMaps(const uint8_t* Maps, int32_t Count, int32_t Width, int32_t Height, uint8_t NoIndex, uint8_t* Best,
                TDIB& Class);
