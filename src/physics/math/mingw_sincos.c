/* Windows only. MinGW's runtime keeps sincos, sincosf and sincosl in one
 * object file: a program that calls sincos or sincosl (the toolkit's
 * drawing does) would bring in the runtime's sincosf with them, beside the
 * portable one. The other two are defined here from the runtime's sin and
 * cos, so that its object is never linked. Neither is reached by a roll.
 * Compiled without builtins: the compiler would otherwise turn the pair of
 * calls back into a call of the function being defined. */
#include <math.h>

void sincos(double x, double* sine, double* cosine);
void sincosl(long double x, long double* sine, long double* cosine);

void sincos(double x, double* sine, double* cosine)
{
    *sine = sin(x);
    *cosine = cos(x);
}

void sincosl(long double x, long double* sine, long double* cosine)
{
    *sine = sinl(x);
    *cosine = cosl(x);
}
