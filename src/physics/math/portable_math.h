/* musl's versions of the math functions a roll reaches, under the names
 * they are compiled with (see musl_names.h). routed.c gives them their
 * standard names. */
#ifndef QUORVEL_PORTABLE_MATH_H
#define QUORVEL_PORTABLE_MATH_H

float quorvel_musl_sinf(float x);
float quorvel_musl_cosf(float x);
void quorvel_musl_sincosf(float x, float* sine, float* cosine);
float quorvel_musl_asinf(float x);
float quorvel_musl_acosf(float x);
float quorvel_musl_atanf(float x);
float quorvel_musl_atan2f(float y, float x);
float quorvel_musl_powf(float x, float y);

#endif
