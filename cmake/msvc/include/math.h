// math.h for the MSVC-ABI build: Wine's own math.h, plus the declarations of the float and
// long double forms that the C++ library's <cmath> names but the C runtime's header lacks.
// They are declarations only: the library calls none of them, so none is ever imported.
#pragma once
#include_next <math.h>

#ifdef __cplusplus
extern "C" {
#endif
float acoshf(float);
long double acoshl(long double);
long double acosl(long double);
float asinhf(float);
long double asinhl(long double);
long double asinl(long double);
long double atan2l(long double, long double);
float atanhf(float);
long double atanhl(long double);
long double atanl(long double);
long double cbrtl(long double);
long double ceill(long double);
long double coshl(long double);
long double cosl(long double);
float erfcf(float);
long double erfcl(long double);
float erff(float);
long double erfl(long double);
long double exp2l(long double);
long double expl(long double);
long double expm1l(long double);
long double fabsl(long double);
float fdimf(float, float);
long double fdiml(long double, long double);
long double floorl(long double);
float fmaxf(float, float);
long double fmaxl(long double, long double);
float fminf(float, float);
long double fminl(long double, long double);
long double fmodl(long double, long double);
long double frexpl(long double, int*);
long double hypotl(long double, long double);
int ilogbl(long double);
long double ldexpl(long double, int);
float lgammaf(float);
long double lgammal(long double);
long double log10l(long double);
long double log1pl(long double);
long double log2l(long double);
long double logbl(long double);
long double logl(long double);
long double modfl(long double, long double*);
long double nearbyintl(long double);
float nextafterf(float, float);
long double nextafterl(long double, long double);
float nexttowardf(float, long double);
long double nexttowardl(long double, long double);
long double powl(long double, long double);
float remainderf(float, float);
long double remainderl(long double, long double);
long double remquol(long double, long double, int*);
long double scalblnl(long double, long);
long double scalbnl(long double, int);
long double sinhl(long double);
long double sinl(long double);
long double sqrtl(long double);
long double tanhl(long double);
long double tanl(long double);
float tgammaf(float);
long double tgammal(long double);
#ifdef __cplusplus
}
#endif
