// What the scanner does to the printed document: dark background around it, rotation, blur,
// sensor noise, lossy compression, and the pixel format it delivers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "conditions.h"
#include "raster.h"
#include "rng.h"

class TDIB;

namespace cheques {

// 8-bit samples, one or three channels (R, G, B) per pixel, rows top to bottom.
struct Samples {
  int W = 0, H = 0, Channels = 1;
  std::vector<uint8_t> V;
};

// Page turned by Degrees counter-clockwise about its centre onto a canvas with Margin pixels
// on each side (left, top, right, bottom) filled with Fill.
Page Rotate(const Page& Src, double Degrees, const int Margin[4], float Fill);
void GaussianBlur(Plane& P, double Sigma);
// Compresses to JPEG at Quality and decodes again.
Samples JpegRoundTrip(const Samples& S, int Quality);

// Samples of the page in the format's channels (grey for grey and bitonal), with Gaussian
// noise of NoiseSigma levels when it is above 0.
Samples Quantise(const Page& Pg, Format Pixels, double NoiseSigma, Rng& R);
// A new image of the samples at Dpi; bitonal images are black below Threshold.
std::unique_ptr<TDIB> ToDib(const Samples& S, Format Pixels, int Dpi, int Threshold = 128);

std::unique_ptr<TDIB> Scan(const Page& Printed, const Conditions& C, Rng& R);

}  // namespace cheques
