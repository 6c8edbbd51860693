#include "UTF8.h"

#include "private/ConverterCache.h"
#include "private/IconvConversion.h"
#include "private/Iso2022Jp.h"

using namespace BPrivate;

namespace {

struct Encoding {
	const char* decoder;  // the C library's name when converting to UTF-8
	const char* encoder;  // and from UTF-8
	int32 unit;           // bytes per code unit of the encoding
};

// Indexed by the conversion constant. ISO-2022-JP has its own converter.
const Encoding kEncodings[] = {
	{"ISO-8859-1", "ISO-8859-1", 1},
	{"ISO-8859-2", "ISO-8859-2", 1},
	{"ISO-8859-3", "ISO-8859-3", 1},
	{"ISO-8859-4", "ISO-8859-4", 1},
	{"ISO-8859-5", "ISO-8859-5", 1},
	{"ISO-8859-6", "ISO-8859-6", 1},
	{"ISO-8859-7", "ISO-8859-7", 1},
	{"ISO-8859-8", "ISO-8859-8", 1},
	{"ISO-8859-9", "ISO-8859-9", 1},
	{"ISO-8859-10", "ISO-8859-10", 1},
	{"MACINTOSH", "MACINTOSH", 1},
	// The Windows variant keeps 0x5C a backslash and has the NEC and IBM
	// extensions that Japanese mail labelled Shift_JIS commonly contains.
	{"CP932", "CP932", 1},
	{"EUC-JP", "EUC-JP", 1},
	{nullptr, nullptr, 1},
	{"WINDOWS-1252", "WINDOWS-1252", 1},
	// Text labelled utf-8 gets this constant: it is checked, so that bytes
	// that are not UTF-8 become the substitute rather than reaching the screen.
	{"UTF-8", "UTF-8", 1},
	{"KOI8-R", "KOI8-R", 1},
	{"WINDOWS-1251", "WINDOWS-1251", 1},
	{"CP866", "CP866", 1},
	{"CP437", "CP437", 1},
	// Korean mail labelled EUC-KR often holds the extended syllables of CP949;
	// what is written stays within EUC-KR.
	{"CP949", "EUC-KR", 1},
};

const uint32 kEncodingCount = sizeof(kEncodings) / sizeof(kEncodings[0]);

bool
valid_arguments(const char* src, const int32* srcLen, const char* dst, const int32* dstLen)
{
	return srcLen != nullptr && dstLen != nullptr && *srcLen >= 0 && *dstLen >= 0
		&& (src != nullptr || *srcLen == 0) && (dst != nullptr || *dstLen == 0);
}

}  // namespace

status_t
convert_to_utf8(uint32 srcEncoding, const char* src, int32* srcLen, char* dst, int32* dstLen,
	int32* state, char substitute)
{
	if (!valid_arguments(src, srcLen, dst, dstLen))
		return B_BAD_VALUE;
	if (srcEncoding >= kEncodingCount)
		return B_ERROR;
	if (srcEncoding == B_JIS_CONVERSION)
		return iso2022jp_to_utf8(src, srcLen, dst, dstLen, state, substitute);

	const Encoding& encoding = kEncodings[srcEncoding];
	iconv_t cd = cached_converter("UTF-8", encoding.decoder);
	if (cd == (iconv_t)-1)
		return B_ERROR;
	return iconv_convert(cd, true, encoding.unit, src, srcLen, dst, dstLen, substitute);
}

status_t
convert_from_utf8(uint32 dstEncoding, const char* src, int32* srcLen, char* dst, int32* dstLen,
	int32* state, char substitute)
{
	if (!valid_arguments(src, srcLen, dst, dstLen))
		return B_BAD_VALUE;
	if (dstEncoding >= kEncodingCount)
		return B_ERROR;
	if (dstEncoding == B_JIS_CONVERSION)
		return utf8_to_iso2022jp(src, srcLen, dst, dstLen, state, substitute);

	iconv_t cd = cached_converter(kEncodings[dstEncoding].encoder, "UTF-8");
	if (cd == (iconv_t)-1)
		return B_ERROR;
	return iconv_convert(cd, false, 1, src, srcLen, dst, dstLen, substitute);
}
