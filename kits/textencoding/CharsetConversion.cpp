#include "CharsetConversion.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "private/ConverterCache.h"
#include "private/IconvConversion.h"
#include "private/Iso2022Jp.h"

using namespace BPrivate;

namespace {

// Mail names the C library lacks or maps less usefully than mail software does.
const struct {
	const char* name;
	const char* iconvName;
} kAliases[] = {
	// Plain SHIFT_JIS reads 0x5C as a yen sign; mail means CP932.
	{"shift_jis", "CP932"},
	{"shift-jis", "CP932"},
	{"x-sjis", "CP932"},
	{"sjis", "CP932"},
	{"ms_kanji", "CP932"},
	{"windows-31j", "CP932"},
	{"x-euc-jp", "EUC-JP"},
	{"x-mac-roman", "MACINTOSH"},
	{"dos-866", "CP866"},
	{"euc-kr", "CP949"},
	{"ks_c_5601-1987", "CP949"},
	{"ks_c_5601", "CP949"},
	// Chinese mail labelled gb2312 routinely uses the rest of GBK.
	{"gb2312", "GB18030"},
	{"gbk", "GB18030"},
	{"x-gbk", "GB18030"},
	{"euc-cn", "GB18030"},
	{"iso-8859-8-i", "ISO-8859-8"},
	{"unicode-1-1-utf-7", "UTF-7"},
};

// Names come from mail headers: only the characters of registered charset
// names get through, so that a name cannot add the C library's "//" options.
bool
plausible_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return false;
	size_t length = 0;
	for (const char* c = name; *c != '\0'; c++, length++) {
		if (length >= 64)
			return false;
		if (!isalnum((uchar)*c) && strchr("-_.:+", *c) == nullptr)
			return false;
	}
	return true;
}

const char*
iconv_name(const char* charset)
{
	for (const auto& alias : kAliases) {
		if (strcasecmp(charset, alias.name) == 0)
			return alias.iconvName;
	}
	return charset;
}

bool
is_iso2022jp(const char* charset)
{
	return strcasecmp(charset, "iso-2022-jp") == 0 || strcasecmp(charset, "csiso2022jp") == 0;
}

int32
code_unit(const char* name)
{
	if (strncasecmp(name, "utf-16", 6) == 0 || strncasecmp(name, "ucs-2", 5) == 0
		|| strncasecmp(name, "unicode", 7) == 0) {
		return 2;
	}
	if (strncasecmp(name, "utf-32", 6) == 0 || strncasecmp(name, "ucs-4", 5) == 0)
		return 4;
	return 1;
}

// The C library remembers a byte order mark it has read even across a reset of
// the descriptor; charsets that look for one get a descriptor of their own.
bool
reads_byte_order_mark(const char* name, int32 unit)
{
	if (unit == 1)
		return false;
	size_t length = strlen(name);
	return length < 2 || (strcasecmp(name + length - 2, "be") != 0
		&& strcasecmp(name + length - 2, "le") != 0);
}

}  // namespace

status_t
convert_to_utf8_by_name(const char* charset, const char* src, int32* srcLen, char* dst,
	int32* dstLen, char substitute)
{
	if (!plausible_name(charset))
		return B_ERROR;
	if (is_iso2022jp(charset)) {
		int32 state = 0;
		return convert_to_utf8(B_JIS_CONVERSION, src, srcLen, dst, dstLen, &state, substitute);
	}
	if (srcLen == nullptr || dstLen == nullptr || *srcLen < 0 || *dstLen < 0
		|| (src == nullptr && *srcLen > 0) || (dst == nullptr && *dstLen > 0)) {
		return B_BAD_VALUE;
	}

	const char* name = iconv_name(charset);
	int32 unit = code_unit(name);
	if (reads_byte_order_mark(name, unit)) {
		iconv_t cd = iconv_open("UTF-8", name);
		if (cd == (iconv_t)-1)
			return B_ERROR;
		status_t status = iconv_convert(cd, true, unit, src, srcLen, dst, dstLen, substitute);
		iconv_close(cd);
		return status;
	}

	iconv_t cd = cached_converter("UTF-8", name);
	if (cd == (iconv_t)-1)
		return B_ERROR;
	return iconv_convert(cd, true, unit, src, srcLen, dst, dstLen, substitute);
}

bool
charset_is_known(const char* charset)
{
	if (!plausible_name(charset))
		return false;
	if (is_iso2022jp(charset))
		return true;
	return cached_converter("UTF-8", iconv_name(charset)) != (iconv_t)-1;
}
