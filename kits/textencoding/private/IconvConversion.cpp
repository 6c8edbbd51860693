#include "IconvConversion.h"

#include <cerrno>
#include <cstring>

namespace BPrivate {

int32
utf8_sequence_length(const uchar* s, size_t n)
{
	if (n == 0)
		return 0;
	uchar lead = s[0];
	if (lead < 0x80)
		return 1;

	int32 length;
	// The range of the second byte excludes overlong forms and surrogates.
	uchar low = 0x80, high = 0xbf;
	if (lead >= 0xc2 && lead <= 0xdf)
		length = 2;
	else if (lead >= 0xe0 && lead <= 0xef) {
		length = 3;
		if (lead == 0xe0)
			low = 0xa0;
		else if (lead == 0xed)
			high = 0x9f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		length = 4;
		if (lead == 0xf0)
			low = 0x90;
		else if (lead == 0xf4)
			high = 0x8f;
	} else
		return -1;

	for (int32 i = 1; i < length; i++) {
		if ((size_t)i >= n)
			return 0;
		uchar c = s[i];
		if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf))
			return -1;
	}
	return length;
}

int32
encode_utf8(uint32 c, char* out)
{
	if (c < 0x80) {
		out[0] = (char)c;
		return 1;
	}
	if (c < 0x800) {
		out[0] = (char)(0xc0 | (c >> 6));
		out[1] = (char)(0x80 | (c & 0x3f));
		return 2;
	}
	if (c < 0x10000) {
		out[0] = (char)(0xe0 | (c >> 12));
		out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
		out[2] = (char)(0x80 | (c & 0x3f));
		return 3;
	}
	out[0] = (char)(0xf0 | (c >> 18));
	out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
	out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
	out[3] = (char)(0x80 | (c & 0x3f));
	return 4;
}

namespace {

// The substitute as the target encoding spells it.
size_t
encoded_substitute(iconv_t cd, bool toUtf8, char substitute, char* out, size_t size)
{
	char utf8[4];
	size_t length = encode_utf8((uchar)substitute, utf8);
	if (toUtf8) {
		memcpy(out, utf8, length);
		return length;
	}
	char* in = utf8;
	char* o = out;
	size_t outLeft = size;
	if (iconv(cd, &in, &length, &o, &outLeft) == (size_t)-1 || length != 0) {
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		out[0] = substitute;
		return 1;
	}
	return o - out;
}

}  // namespace

status_t
iconv_convert(iconv_t cd, bool toUtf8, int32 sourceUnit, const char* src, int32* srcLen,
	char* dst, int32* dstLen, char substitute)
{
	iconv(cd, nullptr, nullptr, nullptr, nullptr);

	char* in = const_cast<char*>(src);
	size_t inLeft = *srcLen;
	char* out = dst;
	size_t outLeft = *dstLen;
	char replacement[16];
	size_t replacementLength = 0;
	status_t status = B_OK;

	// The C library converts through an intermediate buffer and pays for it
	// on every restart after an error; where errors are dense, short windows
	// of input keep that cost small.
	const size_t kErrorWindow = 64;
	size_t window = inLeft;

	while (inLeft > 0) {
		size_t chunk = window < inLeft ? window : inLeft;
		size_t chunkLeft = chunk;
		size_t result = iconv(cd, &in, &chunkLeft, &out, &outLeft);
		int error = result == (size_t)-1 ? errno : 0;
		inLeft -= chunk - chunkLeft;
		if (error == 0) {
			window = window < SIZE_MAX / 2 ? window * 2 : SIZE_MAX;
			continue;
		}
		if (error == E2BIG)
			break;
		if (error == EINVAL) {
			if (chunkLeft == inLeft)
				break;  // a sequence cut off by the end of the input
			window = chunk * 2;  // cut off by the window only
			continue;
		}
		if (error != EILSEQ) {
			status = B_ERROR;
			break;
		}
		window = kErrorWindow;

		size_t skip;
		if (toUtf8)
			skip = (size_t)sourceUnit < inLeft ? (size_t)sourceUnit : inLeft;
		else {
			// A character the target lacks is skipped whole, a stray byte alone.
			int32 length = utf8_sequence_length((const uchar*)in, inLeft);
			skip = length > 0 ? length : 1;
		}
		if (replacementLength == 0) {
			replacementLength = encoded_substitute(cd, toUtf8, substitute, replacement,
				sizeof(replacement));
		}
		if (outLeft < replacementLength)
			break;
		memcpy(out, replacement, replacementLength);
		out += replacementLength;
		outLeft -= replacementLength;
		in += skip;
		inLeft -= skip;
	}

	*srcLen = in - src;
	*dstLen = out - dst;
	return status;
}

}  // namespace BPrivate
