/* The LZMA SDK's decoder, built as part of the file library (the SDK ships as source). */
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <lzma/LzmaDec.c>
