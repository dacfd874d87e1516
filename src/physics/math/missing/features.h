/* For platforms whose C library has no <features.h> (MinGW): found only
 * after the platform's own headers. musl's files need nothing from it that
 * musl_names.h does not define. */
