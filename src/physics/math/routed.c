/* The standard names of the math functions that a roll reaches, routed to
 * musl's versions compiled into the program (see cmake/portable_math.cmake).
 * Bullet, our own code and a shared Bullet loaded with the program all call
 * these names; defined here, they are never taken from the C library, so a
 * roll computes the same bits on every platform and processor.
 *
 * A function that a roll comes to call must be added here, to
 * portable_math.h and musl_names.h, to the list of musl's files and to the
 * symbol test. */

#include "portable_math.h"

/* Defined without <math.h>, whose declarations of some of them depend on
 * the platform (MinGW's are inline unless told otherwise). */
float sinf(float x) { return quorvel_musl_sinf(x); }
float cosf(float x) { return quorvel_musl_cosf(x); }
void sincosf(float x, float* sine, float* cosine) { quorvel_musl_sincosf(x, sine, cosine); }
float asinf(float x) { return quorvel_musl_asinf(x); }
float acosf(float x) { return quorvel_musl_acosf(x); }
float atanf(float x) { return quorvel_musl_atanf(x); }
float atan2f(float y, float x) { return quorvel_musl_atan2f(y, x); }
float powf(float x, float y) { return quorvel_musl_powf(x, y); }
