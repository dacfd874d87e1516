/* For platforms whose C library has no <endian.h> (MinGW): found only after
 * the platform's own headers. Every platform the program builds for is
 * little-endian. */
#ifndef QUORVEL_MISSING_ENDIAN_H
#define QUORVEL_MISSING_ENDIAN_H
#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#define __BYTE_ORDER __LITTLE_ENDIAN
#endif
