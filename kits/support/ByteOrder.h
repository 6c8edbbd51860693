/*
 * Provides byte-order conversion as inline swaps and macros for single values, and swap_data for
 * whole buffers. The macros resolve at compile time to a cast or a swap, while swap_data picks
 * from a swap_action at run time using the same host flags.
 */
#pragma once

#include <cstring>

#include "TypeConstants.h"

enum swap_action {
	B_SWAP_HOST_TO_LENDIAN,
	B_SWAP_HOST_TO_BENDIAN,
	B_SWAP_LENDIAN_TO_HOST,
	B_SWAP_BENDIAN_TO_HOST,
	B_SWAP_ALWAYS,
};

// Converts the numeric values of the given type in place. Types that are not
// numeric are left alone and report B_BAD_VALUE.
status_t swap_data(type_code type, void* data, size_t length, swap_action action);
bool is_type_swapped(type_code type);

inline uint16 __swap_int16(uint16 v) { return __builtin_bswap16(v); }
inline uint32 __swap_int32(uint32 v) { return __builtin_bswap32(v); }
inline uint64 __swap_int64(uint64 v) { return __builtin_bswap64(v); }
inline float __swap_float(float v)
{
	// The float's bits are copied to an integer and back because a cast would convert the value
	// instead of keeping its pattern.
	uint32 bits;
	std::memcpy(&bits, &v, 4);
	bits = __builtin_bswap32(bits);
	std::memcpy(&v, &bits, 4);
	return v;
}
inline double __swap_double(double v)
{
	uint64 bits;
	std::memcpy(&bits, &v, 8);
	bits = __builtin_bswap64(bits);
	std::memcpy(&v, &bits, 8);
	return v;
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Both flags need a value, since _NeedsSwap negates them in ordinary expressions.
#define B_HOST_IS_LENDIAN 1
#define B_HOST_IS_BENDIAN 0
// Little-endian conversions keep the bits but yield an unsigned type, so an int16 of -1 comes out
// as 65535.
#define B_HOST_TO_LENDIAN_INT16(v) ((uint16)(v))
#define B_HOST_TO_LENDIAN_INT32(v) ((uint32)(v))
#define B_HOST_TO_LENDIAN_INT64(v) ((uint64)(v))
// 0x1234 becomes 0x3412.
#define B_HOST_TO_BENDIAN_INT16(v) __swap_int16(v)
#define B_HOST_TO_BENDIAN_INT32(v) __swap_int32(v)
#define B_HOST_TO_BENDIAN_INT64(v) __swap_int64(v)
#define B_HOST_TO_BENDIAN_FLOAT(v) __swap_float(v)
#define B_HOST_TO_BENDIAN_DOUBLE(v) __swap_double(v)
#define B_LENDIAN_TO_HOST_INT16(v) ((uint16)(v))
#define B_LENDIAN_TO_HOST_INT32(v) ((uint32)(v))
#define B_LENDIAN_TO_HOST_INT64(v) ((uint64)(v))
#define B_BENDIAN_TO_HOST_INT16(v) __swap_int16(v)
#define B_BENDIAN_TO_HOST_INT32(v) __swap_int32(v)
#define B_BENDIAN_TO_HOST_INT64(v) __swap_int64(v)
#define B_BENDIAN_TO_HOST_FLOAT(v) __swap_float(v)
#define B_BENDIAN_TO_HOST_DOUBLE(v) __swap_double(v)
#else
#error "Quillbrook is built for little-endian hosts"
#endif
