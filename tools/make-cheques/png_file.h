// Writes an image as a PNG file (grey or RGB), for previews and charts.
#pragma once

#include <string>

class TDIB;

namespace cheques {

// 1- and 8-bit images become grey through their palette, others RGB. Throws
// std::runtime_error when the file cannot be written.
void SavePng(const TDIB& Image, const std::string& Path);

}  // namespace cheques
