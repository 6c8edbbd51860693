/*
 * Shared base types: fixed-width integers, plain integer aliases for statuses, times and ids, and
 * by-value min and max.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "Errors.h"

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

typedef int32 thread_id;
typedef int32 sem_id;
typedef int32 team_id;
typedef int32 port_id;

#ifndef B_INFINITE_TIMEOUT
/* The largest int64: adding a positive time to it overflows, so compare before computing a
   deadline. */
#define B_INFINITE_TIMEOUT ((bigtime_t)INT64_MAX)
#endif

#define B_EMPTY_STRING ""

/* Both arguments must deduce one T: min_c(1, 2.5) does not compile. */
template <typename T>
inline T min_c(T a, T b) { return a < b ? a : b; }
template <typename T>
inline T max_c(T a, T b) { return a > b ? a : b; }
