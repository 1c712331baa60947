/*
** pngwrite.cpp - PNG chunks around a zlib stream of stored (uncompressed) deflate blocks.
*/
#include "pngwrite.h"

#include <cstdio>

namespace {

// The value is inverted on entry and on return, so passing an earlier result as nCrc continues
// that checksum over further bytes.
uint32_t Crc32(const uint8_t *pData, size_t nSize, uint32_t nCrc = 0) {
  nCrc = ~nCrc;
  for (size_t i = 0; i < nSize; ++i) {
    nCrc ^= pData[i];
    // 0u minus the low bit is all ones or zero, so the polynomial is applied only when a 1 is
    // shifted out, without a branch.
    for (int bit = 0; bit < 8; ++bit) nCrc = (nCrc >> 1) ^ (0xEDB88320u & (0u - (nCrc & 1)));
  }
  return ~nCrc;
}

// Both sums stay below 65521 and so fit 16 bits each. The single byte 97 gives a = 98 and b = 98,
// hence 0x00620062.
uint32_t Adler32(const std::vector<uint8_t> &data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutBig32(std::vector<uint8_t> *pOut, uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) pOut->push_back((uint8_t)(n >> shift));
}

// The length field counts the body alone, while the CRC covers the four type letters and the body.
void PutChunk(std::vector<uint8_t> *pOut, const char *pszType, const std::vector<uint8_t> &body) {
  PutBig32(pOut, (uint32_t)body.size());
  std::vector<uint8_t> typed(pszType, pszType + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  pOut->insert(pOut->end(), typed.begin(), typed.end());
  PutBig32(pOut, Crc32(typed.data(), typed.size()));
}

/* The zlib stream of raw: a header, stored blocks of at most 65535 bytes, the Adler-32. */
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t> &raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t nAt = 0;
  do {
    size_t nBlock = raw.size() - nAt < 65535 ? raw.size() - nAt : 65535;
    // The flag is 1 on the last block only, followed by the length and its complement, low byte
    // first. 70000 bytes make blocks of 65535 and 4465; the second length, 0x1171, is written 71
    // 11 8E EE. Empty input still gets one final block, as the loop tests at its end.
    out.push_back(nAt + nBlock == raw.size() ? 1 : 0);
    out.push_back((uint8_t)nBlock);
    out.push_back((uint8_t)(nBlock >> 8));
    out.push_back((uint8_t)~nBlock);
    out.push_back((uint8_t)(~nBlock >> 8));
    out.insert(out.end(), raw.begin() + (long)nAt, raw.begin() + (long)(nAt + nBlock));
    nAt += nBlock;
  } while (nAt < raw.size());
  PutBig32(&out, Adler32(raw));
  return out;
}

}  // namespace

bool TestWritePng(const std::string &path, int nWidth, int nHeight, const std::vector<uint8_t> &rgb) {
  // The exact size is required because the row copies below index rgb without further checks.
  if (nWidth <= 0 || nHeight <= 0 || rgb.size() != (size_t)nWidth * (size_t)nHeight * 3) return false;
  std::vector<uint8_t> raw;
  for (int y = 0; y < nHeight; ++y) {
    raw.push_back(0); /* no filter */
    raw.insert(raw.end(), rgb.begin() + (long)y * nWidth * 3, rgb.begin() + (long)(y + 1) * nWidth * 3);
  }
  std::vector<uint8_t> header;
  PutBig32(&header, (uint32_t)nWidth);
  PutBig32(&header, (uint32_t)nHeight);
  header.insert(header.end(), {8, 2, 0, 0, 0}); /* 8-bit RGB, no interlace */
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&file, "IHDR", header);
  PutChunk(&file, "IDAT", StoredZlib(raw));
  PutChunk(&file, "IEND", {});
  FILE *pFile = fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  bool bOk = fwrite(file.data(), 1, file.size(), pFile) == file.size();
  return fclose(pFile) == 0 && bOk;
}
