/*
** ODSafe.cpp - size arithmetic that reports overflow instead of wrapping.
*/
#include "ODSafe.h"

#include <cstdint>

int ODSafeAddSize(size_t nA, size_t nB, size_t *pnResult) {
  if (nA > SIZE_MAX - nB) return 0;
  *pnResult = nA + nB;
  return 1;
}

int ODSafeMulSize(size_t nA, size_t nB, size_t *pnResult) {
  if (nA != 0 && nB > SIZE_MAX / nA) return 0;
  *pnResult = nA * nB;
  return 1;
}
