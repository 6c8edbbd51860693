#pragma once

#include "SupportDefs.h"

namespace BPrivate {

// ISO-2022-JP over the C library's EUC-JP tables, so that the shift state
// lives in the caller's int32 and not in a shared descriptor, and so that
// Kanji end with ESC ( J (JIS X 0201 Roman), as mail software expects.
// The conventions are those of convert_to_utf8 and convert_from_utf8.
status_t iso2022jp_to_utf8(const char* src, int32* srcLen, char* dst, int32* dstLen,
	int32* state, char substitute);
status_t utf8_to_iso2022jp(const char* src, int32* srcLen, char* dst, int32* dstLen,
	int32* state, char substitute);

}  // namespace BPrivate
