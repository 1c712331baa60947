/*
** fuzzsupport.h - what the fuzz targets share: a failed check aborts (libFuzzer keeps the input),
** inputs split into parts, and a private directory for parsers that read files.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

/* Aborts with what broke; libFuzzer saves the input as a crash. */
inline void FuzzCheck(bool bHolds, const char *pszWhat) {
  if (bHolds) return;
  fprintf(stderr, "fuzz check failed: %s\n", pszWhat);
  abort();
}

/* The input as text, cut at its first zero byte the way a C reader would see it. */
inline std::string FuzzText(const uint8_t *pbtData, size_t nSize) {
  const char *pch = reinterpret_cast<const char *>(pbtData);
  return std::string(pch, strnlen(pch, nSize));
}

/* Splits the input at its first zero byte: the text before it and the bytes after it. */
inline void FuzzSplit(const uint8_t *pbtData, size_t nSize, std::string *pFirst, std::string *pRest) {
  *pFirst = FuzzText(pbtData, nSize);
  size_t nUsed = pFirst->size() < nSize ? pFirst->size() + 1 : nSize;
  pRest->assign(reinterpret_cast<const char *>(pbtData) + nUsed, nSize - nUsed);
}

/* 1 when text (length bytes) holds a zero byte before its end, so a terminated copy ends early. */
template <size_t N> inline bool FuzzTerminated(const char (&szField)[N]) {
  return memchr(szField, '\0', N) != nullptr;
}

/* A directory of this process's own, removed at exit. */
inline const std::string &FuzzWorkDir(void) {
  static std::string sDir;
  if (sDir.empty()) {
    std::random_device device;
    sDir = (std::filesystem::temp_directory_path() / ("hollox-fuzz-" + std::to_string(device()))).string();
    std::filesystem::create_directories(sDir);
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(sDir, ec);
    });
  }
  return sDir;
}

/*
** The work directory is the current one while this lives, for readers of fixed relative paths;
** libFuzzer reads the corpus directories it was given by their paths between inputs.
*/
struct FuzzInWorkDir {
  std::filesystem::path Before = std::filesystem::current_path();
  FuzzInWorkDir() { std::filesystem::current_path(FuzzWorkDir()); }
  ~FuzzInWorkDir() { std::filesystem::current_path(Before); }
  FuzzInWorkDir(const FuzzInWorkDir &) = delete;
  FuzzInWorkDir &operator=(const FuzzInWorkDir &) = delete;
};

/* Writes bytes to name (relative to the work directory unless absolute) and gives its path. */
inline std::string FuzzWriteFile(const std::string &name, const void *pData, size_t nSize) {
  std::filesystem::path path = std::filesystem::path(FuzzWorkDir()) / name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  FILE *pFile = fopen(path.string().c_str(), "wb");
  FuzzCheck(pFile != nullptr, "cannot create the input file");
  if (nSize > 0) FuzzCheck(fwrite(pData, 1, nSize, pFile) == nSize, "cannot write the input file");
  FuzzCheck(fclose(pFile) == 0, "cannot close the input file");
  return path.string();
}

/* The whole file, or an empty text when it cannot be read. */
inline std::string FuzzReadFile(const std::string &path) {
  std::string text;
  FILE *pFile = fopen(path.c_str(), "rb");
  if (pFile == nullptr) return text;
  char ach[4096];
  size_t n;
  while ((n = fread(ach, 1, sizeof ach, pFile)) > 0) text.append(ach, n);
  fclose(pFile);
  return text;
}
