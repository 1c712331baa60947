/*
** ODSafe.h - size arithmetic that reports overflow instead of wrapping.
*/
#ifndef ODSAFE_H
#define ODSAFE_H

#include <cstddef>

/* Each stores the result and returns 1, or returns 0 on overflow and leaves *pnResult alone. */
int ODSafeAddSize(size_t nA, size_t nB, size_t *pnResult);
int ODSafeMulSize(size_t nA, size_t nB, size_t *pnResult);

#endif
