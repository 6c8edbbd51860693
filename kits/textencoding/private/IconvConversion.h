#pragma once

#include <iconv.h>

#include "SupportDefs.h"

namespace BPrivate {

// The length of the UTF-8 sequence at s, of which n bytes are available:
// its length when it is complete and valid, 0 when the available bytes are a
// valid beginning cut off by the end, -1 when it is not UTF-8.
int32 utf8_sequence_length(const uchar* s, size_t n);

// Writes code point c (below 0x110000) as UTF-8 to out; returns the length.
int32 encode_utf8(uint32 c, char* out);

// Converts with cd under the conventions of convert_to_utf8: stops before what
// does not fit, leaves a cut-off sequence unconsumed and turns what cannot be
// converted into the substitute. toUtf8 tells the direction; sourceUnit is
// the size of the source's code units when converting to UTF-8 (2 for
// UCS-2), which is how far an unconvertible unit is skipped.
status_t iconv_convert(iconv_t cd, bool toUtf8, int32 sourceUnit, const char* src,
	int32* srcLen, char* dst, int32* dstLen, char substitute);

}  // namespace BPrivate
