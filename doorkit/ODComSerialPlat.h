/*
** ODComSerialPlat.h - the serial-port calls the OS halves (ODComSerial_*.cpp) offer the serial
** transport, each in one small function, so ODComSerial.cpp keeps the rules and never sees an OS
** header.
**
** A port is carried as uintptr_t: a descriptor number on Linux, a HANDLE on Windows.
*/
#ifndef ODCOMSERIALPLAT_H
#define ODCOMSERIALPLAT_H

#include <cstddef>
#include <cstdint>

#include "ODComPlat.h"

/* What the layer asks of a port it opens itself. */
struct tODComSerialSettings {
  uint32_t nSpeed;        /* bits per second; 0 leaves the driver's speed */
  uint8_t btFlowControl;  /* 128 leaves it; bit value 2 RTS/CTS; anything else RTS on, CTS not watched */
  uint8_t btWordFormat;   /* bits 0-1 data bits - 5; bit 2 two stop bits; bits 3-4 parity 0, 8 odd, 24 even */
  uint32_t nReceiveBufferSize;
  uint32_t nTransmitBufferSize;
};

/*
** Opens serial port nPort (0 is the first: COM1, /dev/ttyS0) for reading and writing, exclusive,
** with the settings applied and DTR raised. 1 on success; on any failure the port is closed again.
*/
int ODComPlatSerialOpen(unsigned nPort, const tODComSerialSettings *pSettings, uintptr_t *phSerial);
void ODComPlatSerialClose(uintptr_t hSerial);

/* The modem's carrier detect line. 1 when the status could be read. */
int ODComPlatSerialCarrier(uintptr_t hSerial, int *pbCarrier);
/* Raises (bHigh 1) or drops DTR. 1 on success. */
int ODComPlatSerialSetDTR(uintptr_t hSerial, int bHigh);

/* Sets reads to block until a byte arrives (bBlock 1) or to return at once. 1 on success. */
int ODComPlatSerialSetReadMode(uintptr_t hSerial, int bBlock);
/*
** Reads at most one byte: kComIODone with *pnRead 0 or 1, kComIOClosed after a hang-up, or a failure.
** bWait repeats the read mode last set, for a platform that waits by other means.
*/
int ODComPlatSerialRead(uintptr_t hSerial, int bWait, uint8_t *pbtByte, int *pnRead);
/* One blocking write of every byte. 1 when all were written; else the port's error state is cleared. */
int ODComPlatSerialWrite(uintptr_t hSerial, const uint8_t *pbtBuffer, size_t nSize);

/* Bytes waiting in the driver's send (Outbound) and receive (Inbound) queues. 1 on success. */
int ODComPlatSerialOutbound(uintptr_t hSerial, int *pnWaiting);
int ODComPlatSerialInbound(uintptr_t hSerial, int *pnWaiting);
/* Drops unread input or unsent output. 1 on success. */
int ODComPlatSerialClearInbound(uintptr_t hSerial);
int ODComPlatSerialClearOutbound(uintptr_t hSerial);

#endif
