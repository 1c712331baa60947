/*
** Fuzzes the session screen model: its byte rules (escape sequences land as cells), boundaries,
** clearing, scrolling and snapshot records.
**
** The input's first two bytes give the size (1-90 columns, 1-30 rows); the rest is output bytes,
** with 0xF0-0xF7 followed by arguments standing for the other calls. Checked, besides the
** sanitizers' own checks:
**   - after every call the model equals a reference screen written from the byte rules: every cell,
**     the cursor, the boundary, the attribute and the scrolling flag;
**   - a snapshot saved, then restored after more output, gives the saved screen back;
**   - arbitrary bytes offered as a snapshot are either refused, changing nothing, or give a screen
**     whose cursor lies inside its boundary.
*/
#include <vector>

#include "ODScrn.h"
#include "doorkit.h"
#include "fuzzsupport.h"

/* The reference: cells absolute, cursor relative to the boundary, all 0-based. */
struct tReference {
  int nWidth, nHeight, nLeft, nTop, nRight, nBottom, nColumn, nRow, bScrolling;
  uint8_t btAttribute;
  std::vector<uint16_t> Cells;
  uint16_t &At(int nColumn, int nRow) { return Cells[(size_t)nRow * (size_t)nWidth + (size_t)nColumn]; }
  int BoundaryWidth() const { return nRight - nLeft + 1; }
  int BoundaryHeight() const { return nBottom - nTop + 1; }
  void Fill(int nL, int nT, int nR, int nB) {
    for (int r = nT; r <= nB; ++r)
      for (int c = nL; c <= nR; ++c) At(c, r) = (uint16_t)(' ' | btAttribute << 8);
  }
  void Reset(int w, int h) {
    nWidth = w, nHeight = h, nLeft = 0, nTop = 0, nRight = w - 1, nBottom = h - 1, nColumn = 0, nRow = 0;
    bScrolling = 1, btAttribute = 7;
    Cells.assign((size_t)w * (size_t)h, 0);
    Fill(0, 0, w - 1, h - 1);
  }
  void LineFeed() {
    if (nRow < BoundaryHeight() - 1) {
      ++nRow;
    } else if (bScrolling) {
      for (int r = nTop; r < nBottom; ++r)
        for (int c = nLeft; c <= nRight; ++c) At(c, r) = At(c, r + 1);
      Fill(nLeft, nBottom, nRight, nBottom);
    }
  }
  void Byte(uint8_t bt) {
    if (bt == 7) return;
    if (bt == 8) {
      if (nColumn > 0) --nColumn;
    } else if (bt == 9) {
      int nNext = (nColumn / 8 + 1) * 8;
      if (nNext < BoundaryWidth()) {
        nColumn = nNext;
      } else {
        nColumn = 0;
        LineFeed();
      }
    } else if (bt == 10) {
      LineFeed();
    } else if (bt == 13) {
      nColumn = 0;
    } else {
      At(nLeft + nColumn, nTop + nRow) = (uint16_t)(bt | btAttribute << 8);
      if (++nColumn >= BoundaryWidth()) {
        nColumn = 0;
        LineFeed();
      }
    }
  }
};

static void CheckSame(tReference *pRef) {
  tODScrnTextInfo Info;
  ODSessionScreenGetInfo(&Info);
  FuzzCheck(Info.nLeft == pRef->nLeft + 1 && Info.nTop == pRef->nTop + 1 && Info.nRight == pRef->nRight + 1 &&
                Info.nBottom == pRef->nBottom + 1,
            "boundary");
  FuzzCheck(Info.nCursorColumn == pRef->nColumn + 1 && Info.nCursorRow == pRef->nRow + 1, "cursor");
  FuzzCheck(Info.btAttribute == pRef->btAttribute && (Info.bScrolling != 0) == (pRef->bScrolling != 0), "attribute");
  for (int r = 0; r < pRef->nHeight; ++r)
    for (int c = 0; c < pRef->nWidth; ++c) FuzzCheck(ODSessionScreenCell(c, r) == pRef->At(c, r), "cell");
}

/* Reads argument bytes; past the end they read as 0. */
struct tArgs {
  const uint8_t *pbt;
  size_t n, i;
  int Next() { return i < n ? pbt[i++] : 0; }
};

static void Apply(tReference *pRef, int nOp, tArgs *pArgs) {
  switch (nOp) {
  case 0xF0: {
    uint8_t bt = (uint8_t)pArgs->Next();
    ODSessionScreenSetAttribute(bt);
    pRef->btAttribute = bt;
    break;
  }
  case 0xF1: {
    int b = pArgs->Next() & 1;
    ODSessionScreenEnableScrolling(b);
    pRef->bScrolling = b;
    break;
  }
  case 0xF2: {
    int c = pArgs->Next() % 100, r = pArgs->Next() % 40;
    ODSessionScreenSetCursorPos(c, r);
    if (c >= 1 && r >= 1 && c <= pRef->BoundaryWidth() && r <= pRef->BoundaryHeight()) pRef->nColumn = c - 1, pRef->nRow = r - 1;
    break;
  }
  case 0xF3:
    ODSessionScreenClear();
    pRef->Fill(pRef->nLeft, pRef->nTop, pRef->nRight, pRef->nBottom);
    pRef->nColumn = pRef->nRow = 0;
    break;
  case 0xF4:
    ODSessionScreenClearToEndOfLine();
    pRef->Fill(pRef->nLeft + pRef->nColumn, pRef->nTop + pRef->nRow, pRef->nRight, pRef->nTop + pRef->nRow);
    break;
  case 0xF5: {
    int l = pArgs->Next() % 100, t = pArgs->Next() % 40, rr = pArgs->Next() % 100, b = pArgs->Next() % 40;
    int bOk = ODSessionScreenSetBoundary(l, t, rr, b);
    int bValid = l >= 1 && t >= 1 && l <= rr && t <= b && rr <= pRef->nWidth && b <= pRef->nHeight;
    FuzzCheck(bOk == bValid, "boundary refused or taken wrongly");
    if (bValid) pRef->nLeft = l - 1, pRef->nTop = t - 1, pRef->nRight = rr - 1, pRef->nBottom = b - 1, pRef->nColumn = pRef->nRow = 0;
    break;
  }
  default: {
    /* 0xF6 and 0xF7: the next byte is output as it is, so every byte value can be written. */
    uint8_t bt = (uint8_t)(nOp >= 0xF6 ? pArgs->Next() : nOp);
    char ch = (char)bt;
    ODSessionScreenDisplayBuffer(&ch, 1);
    pRef->Byte(bt);
  }
  }
}

static void CheckSnapshotBytes(const uint8_t *pbtData, size_t nSize) {
  std::vector<uint8_t> Before(ODSessionScreenSnapshotSize());
  FuzzCheck(ODSessionScreenSave(Before.data(), (uint32_t)Before.size()) == 1, "snapshot not saved");
  if (ODSessionScreenRestore(pbtData, (uint32_t)nSize)) {
    tODScrnTextInfo Info;
    ODSessionScreenGetInfo(&Info);
    FuzzCheck(Info.nCursorColumn >= 1 && Info.nCursorRow >= 1 && Info.nCursorColumn <= Info.nRight - Info.nLeft + 1 &&
                  Info.nCursorRow <= Info.nBottom - Info.nTop + 1,
              "a restored cursor outside its boundary");
    return;
  }
  std::vector<uint8_t> After(Before.size());
  FuzzCheck(ODSessionScreenSave(After.data(), (uint32_t)After.size()) == 1 && After == Before, "a refused snapshot changed the screen");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbtData, size_t nSize) {
  if (nSize < 2) return 0;
  od_control.local_sound_off = 1;
  int nWidth = 1 + pbtData[0] % 90, nHeight = 1 + pbtData[1] % 30;
  FuzzCheck(ODSessionScreenInitialize(nWidth, nHeight) == 1, "model not built");
  static tReference Ref;
  Ref.Reset(nWidth, nHeight);
  CheckSame(&Ref);
  tArgs Args = {pbtData, nSize, 2};
  std::vector<uint8_t> Saved;
  tReference AtSave = Ref;
  while (Args.i < Args.n) {
    int nOp = Args.Next();
    Apply(&Ref, nOp, &Args);
    CheckSame(&Ref);
    if (Saved.empty() && Args.i * 2 >= Args.n) {
      Saved.resize(ODSessionScreenSnapshotSize());
      FuzzCheck(ODSessionScreenSave(Saved.data(), (uint32_t)Saved.size()) == 1, "snapshot not saved");
      AtSave = Ref;
    }
  }
  if (!Saved.empty()) {
    FuzzCheck(ODSessionScreenRestore(Saved.data(), (uint32_t)Saved.size()) == 1, "own snapshot refused");
    CheckSame(&AtSave);
  }
  CheckSnapshotBytes(pbtData + 2, nSize - 2);
  ODSessionScreenShutdown();
  return 0;
}
