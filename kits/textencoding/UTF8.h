#pragma once

#include "SupportDefs.h"

// Conversion constants: the numbering is fixed, programs store it in settings.
enum {
	B_ISO1_CONVERSION = 0,           // ISO-8859-1
	B_ISO2_CONVERSION,               // ISO-8859-2
	B_ISO3_CONVERSION,               // ISO-8859-3
	B_ISO4_CONVERSION,               // ISO-8859-4
	B_ISO5_CONVERSION,               // ISO-8859-5
	B_ISO6_CONVERSION,               // ISO-8859-6
	B_ISO7_CONVERSION,               // ISO-8859-7
	B_ISO8_CONVERSION,               // ISO-8859-8
	B_ISO9_CONVERSION,               // ISO-8859-9
	B_ISO10_CONVERSION,              // ISO-8859-10
	B_MAC_ROMAN_CONVERSION,          // 10: Mac Roman
	B_SJIS_CONVERSION,               // 11: Shift-JIS (the Windows variant, CP932)
	B_EUC_CONVERSION,                // 12: EUC-JP
	B_JIS_CONVERSION,                // 13: ISO-2022-JP, stateful
	B_MS_WINDOWS_CONVERSION,         // 14: windows-1252
	B_UNICODE_CONVERSION,            // 15: UTF-8, checked (bad bytes become the substitute)
	B_KOI8R_CONVERSION,              // 16: KOI8-R
	B_MS_WINDOWS_1251_CONVERSION,    // 17: windows-1251
	B_MS_DOS_866_CONVERSION,         // 18: CP866
	B_MS_DOS_CONVERSION,             // 19: CP437
	B_EUC_KR_CONVERSION,             // 20: EUC-KR (decoded as its superset CP949)
};

// The substitute callers conventionally pass for what cannot be converted.
#define B_SUBSTITUTE 0x1a

// Converts *srcLen bytes of src in the given encoding into at most *dstLen
// bytes of UTF-8 at dst. On return *srcLen is the number of source bytes
// consumed and *dstLen the number of bytes written; the conversion stops
// before a character that would not fit, so no character is ever split.
//
// Bytes that cannot be converted become the substitute character (written as
// UTF-8 of the code point (uchar)substitute). A multibyte sequence that is cut
// off by the end of src is left unconsumed, so that the caller can pass it
// again together with the bytes that follow.
//
// *state carries the shift state of ISO-2022-JP from one call to the next;
// start with 0. It is unused (and may be null) for the other encodings.
//
// Returns B_OK, B_ERROR for an unknown encoding, B_BAD_VALUE for bad arguments.
status_t convert_to_utf8(uint32 srcEncoding, const char* src, int32* srcLen, char* dst,
	int32* dstLen, int32* state, char substitute = B_SUBSTITUTE);

// The reverse: UTF-8 at src into the given encoding at dst, with the same
// rules for lengths and cut-off sequences. Characters the encoding cannot
// represent, and bytes that are not UTF-8, become the substitute character
// encoded in the target encoding.
//
// ISO-2022-JP: Kanji are entered with ESC $ B, and the first single-byte
// character after them is preceded by ESC ( J. A call that ends inside Kanji
// leaves the shift open in *state; converting one more ASCII character with
// the same state closes it.
status_t convert_from_utf8(uint32 dstEncoding, const char* src, int32* srcLen, char* dst,
	int32* dstLen, int32* state, char substitute = B_SUBSTITUTE);
