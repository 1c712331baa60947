/*
** pngwrite.h - a picture of a test written as a PNG file, for a person to look at: RGB pixels,
** stored without compression, so nothing beyond the C library is needed.
*/
#ifndef PNGWRITE_H
#define PNGWRITE_H

#include <cstdint>
#include <string>
#include <vector>

/* nWidth x nHeight pixels, 3 bytes (red, green, blue) each, row by row from the top. */
bool TestWritePng(const std::string &path, int nWidth, int nHeight, const std::vector<uint8_t> &rgb);

#endif
