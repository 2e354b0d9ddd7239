// Writes an image as a BMP file: the 14-byte file header followed by the packed bitmap.
#pragma once

#include <string>

class TDIB;

namespace cheques {

// Throws std::runtime_error when the file cannot be written.
void SaveBmp(const TDIB& Image, const std::string& Path);

}  // namespace cheques
