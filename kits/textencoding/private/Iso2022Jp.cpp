#include "Iso2022Jp.h"

#include <cerrno>
#include <cstring>

#include "ConverterCache.h"
#include "IconvConversion.h"

namespace BPrivate {

namespace {

// Values of the state argument. The first two are both plain single-byte
// text: JIS X 0201 Roman differs from ASCII only at 0x5C and 0x7E, and mail
// software writes ESC ( J where it means ASCII.
enum {
	kAscii = 0,
	kRoman = 1,
	kKanji = 2,      // JIS X 0208
	kKatakana = 3,   // JIS X 0201 half-width katakana, read only
	kSupplement = 4, // JIS X 0212, read only
	kStateCount
};

const char kToKanji[] = "\x1b$B";
const char kToRoman[] = "\x1b(J";

// The escape sequence at s: returns its length and sets *next to the state it
// selects (-1: none); returns 0 when the n bytes are the beginning of one that
// the end cuts off, -1 when it is none of those known.
int32
parse_escape(const uchar* s, size_t n, int32* next)
{
	static const struct {
		const char* sequence;
		int32 state;
	} kEscapes[] = {
		{"\x1b(B", kAscii},
		{"\x1b(J", kRoman},
		{"\x1b(I", kKatakana},
		{"\x1b$@", kKanji},
		{"\x1b$B", kKanji},
		{"\x1b$(B", kKanji},
		{"\x1b$(D", kSupplement},
		// Announces the 1990 edition of JIS X 0208; the ESC $ B after it shifts.
		{"\x1b&@", -1},
	};

	bool cutOff = false;
	for (const auto& escape : kEscapes) {
		size_t length = strlen(escape.sequence);
		if (n >= length) {
			if (memcmp(s, escape.sequence, length) == 0) {
				*next = escape.state;
				return length;
			}
		} else if (memcmp(s, escape.sequence, n) == 0)
			cutOff = true;
	}
	return cutOff ? 0 : -1;
}

int32
valid_state(const int32* state)
{
	if (state == nullptr || *state < 0 || *state >= kStateCount)
		return kAscii;
	return *state;
}

bool
is_94_set_byte(uchar c)
{
	return c >= 0x21 && c <= 0x7e;
}

}  // namespace

status_t
iso2022jp_to_utf8(const char* src, int32* srcLen, char* dst, int32* dstLen, int32* state,
	char substitute)
{
	iconv_t cd = cached_converter("UTF-8", "EUC-JP");
	if (cd == (iconv_t)-1)
		return B_ERROR;
	iconv(cd, nullptr, nullptr, nullptr, nullptr);

	const uchar* in = (const uchar*)src;
	size_t length = *srcLen;
	size_t i = 0;
	char* out = dst;
	size_t outLeft = *dstLen;
	int32 shift = valid_state(state);

	char replacement[4];
	size_t replacementLength = encode_utf8((uchar)substitute, replacement);
	auto replace = [&](size_t skip) {
		if (outLeft < replacementLength)
			return false;
		memcpy(out, replacement, replacementLength);
		out += replacementLength;
		outLeft -= replacementLength;
		i += skip;
		return true;
	};

	while (i < length) {
		uchar c = in[i];
		if (c == 0x1b) {
			int32 next;
			int32 escapeLength = parse_escape(in + i, length - i, &next);
			if (escapeLength == 0)
				break;
			if (escapeLength < 0) {
				if (!replace(1))
					break;
				continue;
			}
			if (next >= 0)
				shift = next;
			i += escapeLength;
			continue;
		}
		if (c >= 0x80) {
			if (!replace(1))
				break;
			continue;
		}
		// Controls and space are single bytes in every set.
		if (shift == kAscii || shift == kRoman || c < 0x21 || c == 0x7f) {
			if (outLeft == 0)
				break;
			*out++ = c;
			outLeft--;
			i++;
			continue;
		}

		char euc[512];
		size_t eucLength;
		size_t sourceBytes;
		if (shift == kKatakana) {
			if (c > 0x5f) {
				if (!replace(1))
					break;
				continue;
			}
			euc[0] = (char)0x8e;
			euc[1] = (char)(c | 0x80);
			eucLength = 2;
			sourceBytes = 1;
		} else {
			if (i + 1 >= length)
				break;  // the second byte may come with the next call
			if (!is_94_set_byte(in[i + 1])) {
				if (!replace(1))
					break;
				continue;
			}
			if (shift == kSupplement) {
				euc[0] = (char)0x8f;
				euc[1] = (char)(c | 0x80);
				euc[2] = (char)(in[i + 1] | 0x80);
				eucLength = 3;
				sourceBytes = 2;
			} else {
				// A run of Kanji in one call: in EUC-JP each byte just gains its
				// high bit, so consumed EUC bytes are consumed source bytes.
				eucLength = 0;
				while (eucLength + 2 <= sizeof(euc) && i + eucLength + 1 < length
					&& is_94_set_byte(in[i + eucLength])
					&& is_94_set_byte(in[i + eucLength + 1])) {
					euc[eucLength] = (char)(in[i + eucLength] | 0x80);
					euc[eucLength + 1] = (char)(in[i + eucLength + 1] | 0x80);
					eucLength += 2;
				}
				sourceBytes = 0;
			}
		}

		char* eucIn = euc;
		size_t eucLeft = eucLength;
		size_t result = iconv(cd, &eucIn, &eucLeft, &out, &outLeft);
		int error = result == (size_t)-1 ? errno : 0;
		if (sourceBytes == 0)
			i += eucIn - euc;
		else if (error == 0)
			i += sourceBytes;
		if (error == 0)
			continue;
		if (error == E2BIG)
			break;
		// A code point the tables lack.
		if (!replace(sourceBytes == 0 ? 2 : sourceBytes))
			break;
	}

	if (state != nullptr)
		*state = shift;
	*srcLen = i;
	*dstLen = out - dst;
	return B_OK;
}

status_t
utf8_to_iso2022jp(const char* src, int32* srcLen, char* dst, int32* dstLen, int32* state,
	char substitute)
{
	iconv_t cd = cached_converter("EUC-JP", "UTF-8");
	if (cd == (iconv_t)-1)
		return B_ERROR;
	iconv(cd, nullptr, nullptr, nullptr, nullptr);

	const uchar* in = (const uchar*)src;
	size_t length = *srcLen;
	size_t i = 0;
	char* out = dst;
	size_t outLeft = *dstLen;
	int32 shift = valid_state(state);
	if (shift != kAscii && shift != kRoman && shift != kKanji)
		shift = kKatakana;  // a state this side never makes: shift before anything

	while (i < length) {
		uchar c = in[i];
		size_t characterLength = 1;
		char bytes[2] = {(char)c, 0};
		size_t byteCount = 1;
		// The set the bytes belong to; kAscii is any single-byte set.
		int32 set = kAscii;

		if (c >= 0x80) {
			int32 sequence = utf8_sequence_length(in + i, length - i);
			if (sequence == 0)
				break;  // the rest may come with the next call
			bytes[0] = substitute;
			if (sequence > 0) {
				characterLength = sequence;
				char euc[4];
				char* utf8In = (char*)in + i;
				size_t utf8Left = sequence;
				char* eucOut = euc;
				size_t eucLeft = sizeof(euc);
				if (iconv(cd, &utf8In, &utf8Left, &eucOut, &eucLeft) != (size_t)-1) {
					size_t eucLength = eucOut - euc;
					uchar first = euc[0];
					if (eucLength == 2 && first >= 0xa1 && (uchar)euc[1] >= 0xa1) {
						set = kKanji;
						bytes[0] = (char)(first & 0x7f);
						bytes[1] = (char)(euc[1] & 0x7f);
						byteCount = 2;
					} else if (eucLength == 1 && first < 0x80) {
						// The yen sign and the overline of JIS X 0201 Roman.
						set = kRoman;
						bytes[0] = euc[0];
					}
					// Half-width katakana and JIS X 0212 are not ISO-2022-JP.
				} else
					iconv(cd, nullptr, nullptr, nullptr, nullptr);
			}
		}

		const char* escape = nullptr;
		int32 next = shift;
		if (set == kKanji) {
			if (shift != kKanji) {
				escape = kToKanji;
				next = kKanji;
			}
		} else if (set == kRoman ? shift != kRoman : shift != kAscii && shift != kRoman) {
			escape = kToRoman;
			next = kRoman;
		}

		size_t escapeLength = escape != nullptr ? 3 : 0;
		if (outLeft < escapeLength + byteCount)
			break;
		if (escape != nullptr)
			memcpy(out, escape, escapeLength);
		memcpy(out + escapeLength, bytes, byteCount);
		out += escapeLength + byteCount;
		outLeft -= escapeLength + byteCount;
		shift = next;
		i += characterLength;
	}

	if (state != nullptr)
		*state = shift;
	*srcLen = i;
	*dstLen = out - dst;
	return B_OK;
}

}  // namespace BPrivate
