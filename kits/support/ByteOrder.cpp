/*
 * Reverses the bytes of typed values in place, taking the element width from the type code and the
 * need for a swap from the action. swap_data looks up the width first, so an unsupported type
 * fails even when no swap is due.
 */
#include "ByteOrder.h"

#include "Point.h"
#include "Rect.h"

namespace {

size_t
_ElementSize(type_code type)
{
	switch (type) {
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_TIME_TYPE:
		case B_SSIZE_T_TYPE:
		case B_SIZE_T_TYPE:
		// Rects and points are swapped as runs of four-byte values, so 16 bytes give four swaps.
		case B_RECT_TYPE:
		case B_POINT_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_OFF_T_TYPE:
			return 8;
		default:
			return 0;
	}
}

bool
_NeedsSwap(swap_action action)
{
	switch (action) {
		case B_SWAP_ALWAYS:
			return true;
		case B_SWAP_HOST_TO_LENDIAN:
		case B_SWAP_LENDIAN_TO_HOST:
			return !B_HOST_IS_LENDIAN;
		case B_SWAP_HOST_TO_BENDIAN:
		case B_SWAP_BENDIAN_TO_HOST:
			return !B_HOST_IS_BENDIAN;
	}
	return false;
}

}  // namespace

bool
is_type_swapped(type_code type)
{
	return _ElementSize(type) != 0;
}

status_t
swap_data(type_code type, void* data, size_t length, swap_action action)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	size_t size = _ElementSize(type);
	if (size == 0)
		return B_BAD_VALUE;
	if (!_NeedsSwap(action))
		return B_OK;
	uint8* bytes = static_cast<uint8*>(data);
	// A tail shorter than one element stays untouched: 10 bytes of a four-byte type swap two
	// values and leave 2 bytes.
	for (size_t at = 0; at + size <= length; at += size) {
		if (size == 2) {
			uint16 v;
			memcpy(&v, bytes + at, 2);
			v = __swap_int16(v);
			memcpy(bytes + at, &v, 2);
		} else if (size == 4) {
			uint32 v;
			memcpy(&v, bytes + at, 4);
			v = __swap_int32(v);
			memcpy(bytes + at, &v, 4);
		} else {
			uint64 v;
			memcpy(&v, bytes + at, 8);
			v = __swap_int64(v);
			memcpy(bytes + at, &v, 8);
		}
	}
	return B_OK;
}
