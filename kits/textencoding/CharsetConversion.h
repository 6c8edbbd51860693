#pragma once

#include "UTF8.h"

// Conversion by MIME charset name ("windows-1252", "iso-8859-15", "big5",
// "utf-8", ...), for any charset the C library's converters know. Names are
// compared without regard to case; a few names common in mail that the C
// library spells differently ("x-sjis", "ks_c_5601-1987", ...) are mapped.

// Like convert_to_utf8, from the named charset. Each call starts from the
// charset's initial state. Returns B_ERROR when the charset is unknown.
status_t convert_to_utf8_by_name(const char* charset, const char* src, int32* srcLen,
	char* dst, int32* dstLen, char substitute = B_SUBSTITUTE);

// Whether convert_to_utf8_by_name can convert from the named charset.
bool charset_is_known(const char* charset);
