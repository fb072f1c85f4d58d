#ifndef QUARNEL_SI_H
#define QUARNEL_SI_H

#include <ctime>

typedef unsigned char __u8;
typedef unsigned int __u32;

// Decimal value 0..99 of a byte of two BCD digits (bits above the low byte
// are ignored); -1 when a nibble is not a decimal digit.
int fromBCD(int bcd);

// The time_t of a DVB start_time: 16-bit MJD (t1 high, t2 low), then hours,
// minutes and seconds in BCD, UTC.
time_t parseDVBtime(__u8 t1, __u8 t2, __u8 t3, __u8 t4, __u8 t5);

// CRC-32 of MPEG-2 (polynomial 0x04C11DB7, most significant bit first), one
// entry per byte value.
extern const __u32 crc32_table[256];

#endif
