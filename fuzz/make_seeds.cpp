// fuzz-seeds SAMPLES-FOLDER OUT-FOLDER: small copies of the sample cheques in every format the
// fuzz targets read (out/bmp, out/jpeg, out/png, out/gif, and out/read: the packed bitmap).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: fuzz-seeds SAMPLES-FOLDER OUT-FOLDER\n");
    return 2;
  }
  const fs::path Out = argv[2];
  for (const char* Kind : {"bmp", "jpeg", "png", "gif", "read"}) fs::create_directories(Out / Kind);
  int Made = 0;
  for (const auto& Entry : fs::directory_iterator(argv[1])) {
    if (Entry.path().extension() != ".bmp") continue;
    try {
      TDIB Sample;
      Sample.LoadFromFile(Entry.path().string(), 0, 300, nullptr, true, nullptr, nullptr);
      // A strip of the bottom, where the code line lies, at a size the fuzzer handles fast.
      const int32_t W = int32_t(Sample.Width()) / 4, H = int32_t(Sample.Height()) / 4;
      std::unique_ptr<TDIB> Small = Sample.ScaledCopy(W, H);
      const std::string Name = Entry.path().stem().string();
      Small->SaveBMPToFile((Out / "bmp" / (Name + ".bmp")).string());
      Small->SavePNGToFile((Out / "png" / (Name + ".png")).string());
      Small->SaveGIFToFile((Out / "gif" / (Name + ".gif")).string());
      if (Small->PixelFormat() == pf8bit || Small->PixelFormat() == pf24bit)
        Small->SaveJPEGToFile((Out / "jpeg" / (Name + ".jpg")).string(), false, 75);
      // The block a host hands over: the BMP file less its 14-byte file header.
      rtl::TMemoryStream Bmp;
      Small->SaveBMPToStream(Bmp);
      rtl::TFileStream Block((Out / "read" / (Name + ".dib")).string(), rtl::fmCreate);
      Block.WriteBuffer(Bmp.Memory() + 14, Bmp.Size() - 14);
      ++Made;
    } catch (const rtl::Exception& E) {
      std::fprintf(stderr, "fuzz-seeds: %s: %s\n", Entry.path().c_str(), E.Message().c_str());
    }
  }
  std::printf("%d samples made into seeds in %s\n", Made, argv[2]);
  return Made > 0 ? 0 : 1;
}
