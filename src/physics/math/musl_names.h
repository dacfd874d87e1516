/* Included first in every musl file that the build compiles. The platform's
 * headers come first, as they are; then musl's functions and helpers are
 * given names of their own, so that they never clash with the C library's
 * names or declarations and can never be taken for them. The functions are
 * reached under their standard names through routed.c. */
#ifndef QUORVEL_MUSL_NAMES_H
#define QUORVEL_MUSL_NAMES_H

#include <float.h>
#include <math.h>
#include <stdint.h>

/* The functions a roll reaches. */
#define sinf quorvel_musl_sinf
#define cosf quorvel_musl_cosf
#define sincosf quorvel_musl_sincosf
#define asinf quorvel_musl_asinf
#define acosf quorvel_musl_acosf
#define atanf quorvel_musl_atanf
#define atan2f quorvel_musl_atan2f
#define powf quorvel_musl_powf
/* Declared under their own names: <math.h> declared only the standard
 * ones, and a musl file that calls another (atan2f calls atanf) must not
 * reach it undeclared. */
#include "portable_math.h"

/* The helpers that musl's internal header declares, whether used or not. */
#define __rem_pio2_large quorvel_musl_rem_pio2_large
#define __rem_pio2 quorvel_musl_rem_pio2
#define __sin quorvel_musl_sin_kernel
#define __cos quorvel_musl_cos_kernel
#define __tan quorvel_musl_tan_kernel
#define __expo2 quorvel_musl_expo2
#define __rem_pio2f quorvel_musl_rem_pio2f
#define __sindf quorvel_musl_sindf_kernel
#define __cosdf quorvel_musl_cosdf_kernel
#define __tandf quorvel_musl_tandf_kernel
#define __expo2f quorvel_musl_expo2f
#define __rem_pio2l quorvel_musl_rem_pio2l
#define __sinl quorvel_musl_sinl_kernel
#define __cosl quorvel_musl_cosl_kernel
#define __tanl quorvel_musl_tanl_kernel
#define __polevll quorvel_musl_polevll
#define __p1evll quorvel_musl_p1evll
#define __signgam quorvel_musl_signgam
#define __lgamma_r quorvel_musl_lgamma_r
#define __lgammaf_r quorvel_musl_lgammaf_r
#define __math_xflowf quorvel_musl_math_xflowf
#define __math_uflowf quorvel_musl_math_uflowf
#define __math_oflowf quorvel_musl_math_oflowf
#define __math_divzerof quorvel_musl_math_divzerof
#define __math_invalidf quorvel_musl_math_invalidf
#define __math_xflow quorvel_musl_math_xflow
#define __math_uflow quorvel_musl_math_uflow
#define __math_oflow quorvel_musl_math_oflow
#define __math_divzero quorvel_musl_math_divzero
#define __math_invalid quorvel_musl_math_invalid
#define __math_invalidl quorvel_musl_math_invalidl
#define __exp2f_data quorvel_musl_exp2f_data
#define __powf_log2_data quorvel_musl_powf_log2_data

/* musl hides its helpers from its shared library; here they are linked
 * statically, so plain external names do. */
#define hidden

#endif
