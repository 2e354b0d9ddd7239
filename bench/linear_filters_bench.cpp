// Convolution and Gaussian blur of a 300-dpi grey page, beside OpenCV's filter2D and
// GaussianBlur when that library is there.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "grey_page.h"
#include "image/dibunit.h"

#ifdef HALVE13B_WITH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int PageW = 2550, PageH = 3300;  // Letter at 300 dpi

// A Size x Size kernel: whole numbers (a sharpening kernel, centre Size x Size, rim -1) or
// fractions (Gaussian weights of standard deviation Size / 4).
TKernel MakeKernel(int Size, bool Whole) {
  TKernel K;
  CreateKernel(K, Size, Size, 0);
  const int h = Size / 2;
  for (int i = 0; i < Size; ++i)
    for (int j = 0; j < Size; ++j) {
      const double s = Size / 4.0, dx = i - h, dy = j - h;
      K.Values[size_t(i)][size_t(j)] =
          Whole ? (i == h && j == h ? Size * Size : -1) : std::exp(-(dx * dx + dy * dy) / (2 * s * s));
    }
  return K;
}

double KernelSum(const TKernel& K) {
  double S = 0;
  for (const auto& Column : K.Values)
    for (double v : Column) S += v;
  return S;
}

// Runs Op on a fresh copy of the page each iteration; only Op is timed.
template <class F>
void OnPage(benchmark::State& State, F Op) {
  static TDIB Page;
  if (Page.Empty()) MakeGray(Page, PageW, PageH);
  TDIB D;
  D.New(Page.Handle());
  for (auto _ : State) {
    State.PauseTiming();
    for (int y = 0; y < PageH; ++y) std::memcpy(D.ScanLine(y), Page.ScanLine(y), PageW);
    State.ResumeTiming();
    Op(D);
    benchmark::DoNotOptimize(D.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(PageW) * PageH);
}

void BM_Convolve(benchmark::State& State) {
  const TKernel K = MakeKernel(int(State.range(0)), State.range(1) != 0);
  const double Divisor = KernelSum(K);
  OnPage(State, [&](TDIB& D) { D.Convolve(K, Divisor, 0, false); });
}

void BM_GaussianBlur(benchmark::State& State) {
  OnPage(State, [&](TDIB& D) { D.GaussianBlur(int32_t(State.range(0))); });
}

#ifdef HALVE13B_WITH_OPENCV
cv::Mat PageMat() {
  TDIB Page;
  MakeGray(Page, PageW, PageH);
  cv::Mat M(PageH, PageW, CV_8UC1);
  for (int y = 0; y < PageH; ++y) std::memcpy(M.ptr(y), Page.ScanLine(y), PageW);
  return M;
}

void BM_OpenCV_filter2D(benchmark::State& State) {
  const TKernel K = MakeKernel(int(State.range(0)), State.range(1) != 0);
  const double Divisor = KernelSum(K);
  const int Size = int(State.range(0));
  cv::Mat Kernel(Size, Size, CV_32F);
  for (int i = 0; i < Size; ++i)
    for (int j = 0; j < Size; ++j) Kernel.at<float>(j, i) = float(K.Values[size_t(i)][size_t(j)] / Divisor);
  const cv::Mat Src = PageMat();
  cv::Mat Dst;
  cv::setNumThreads(1);
  for (auto _ : State) {
    cv::filter2D(Src, Dst, -1, Kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(Dst.data);
  }
  State.SetItemsProcessed(State.iterations() * int64_t(PageW) * PageH);
}

void BM_OpenCV_GaussianBlur(benchmark::State& State) {
  const double Sigma = double(State.range(0));
  const cv::Mat Src = PageMat();
  cv::Mat Dst;
  cv::setNumThreads(1);
  for (auto _ : State) {
    // The kernel size OpenCV picks for 8-bit images from sigma alone.
    cv::GaussianBlur(Src, Dst, cv::Size(0, 0), Sigma, Sigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(Dst.data);
  }
  State.SetItemsProcessed(State.iterations() * int64_t(PageW) * PageH);
}
#endif

}  // namespace

// Arguments: kernel size, whole (1) or fractional (0) coefficients.
BENCHMARK(BM_Convolve)->ArgNames({"size", "whole"})->Args({3, 1})->Args({3, 0})->Args({7, 1})->Args({7, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlur)->ArgName("sigma")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
#ifdef HALVE13B_WITH_OPENCV
BENCHMARK(BM_OpenCV_filter2D)->ArgNames({"size", "whole"})->Args({3, 1})->Args({3, 0})->Args({7, 1})->Args({7, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_GaussianBlur)->ArgName("sigma")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
#endif
