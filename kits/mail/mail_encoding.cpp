/*
 * Encodes and decodes base64, with optional CRLF line breaks on encoding and optional CRLF to LF
 * conversion on decoding. The length function must follow the encoder's line breaking exactly, as
 * it predicts the size of its output. No terminating NUL is written.
 */
#include "mail_encoding.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;

// The value of each alphabet character; -1 for every other byte.
struct DecodingTable {
	constexpr DecodingTable()
		:
		values()
	{
		for (int i = 0; i < 256; i++)
			values[i] = -1;
		for (int i = 0; i < 64; i++)
			values[(unsigned char)kAlphabet[i]] = (signed char)i;
	}

	signed char values[256];
};

constexpr DecodingTable kDecoding;

}  // namespace

ssize_t
base64_encoded_length(off_t length, bool headerMode)
{
	if (length <= 0)
		return 0;
	ssize_t characters = (length + 2) / 3 * 4;
	// A break goes only between lines: 57 bytes give 76 characters and no break, 58 give 80 plus
	// 2.
	if (!headerMode)
		characters += (characters - 1) / kLineLength * 2;
	return characters;
}

ssize_t
encode_base64(char* out, const char* in, off_t length, bool headerMode)
{
	if (length < 0 || (length > 0 && (out == nullptr || in == nullptr)))
		return B_BAD_VALUE;

	const unsigned char* bytes = (const unsigned char*)in;
	char* start = out;
	int column = 0;
	for (off_t i = 0; i < length; i += 3) {
		if (!headerMode && column == kLineLength) {
			*out++ = '\r';
			*out++ = '\n';
			column = 0;
		}
		off_t left = length - i;
		// Missing bytes count as zero bits: the single byte 0x4D gives indexes 19 and 16, hence
		// "TQ==".
		uint32 group = bytes[i] << 16;
		if (left > 1)
			group |= bytes[i + 1] << 8;
		if (left > 2)
			group |= bytes[i + 2];
		out[0] = kAlphabet[group >> 18];
		out[1] = kAlphabet[(group >> 12) & 63];
		out[2] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
		out[3] = left > 2 ? kAlphabet[group & 63] : '=';
		out += 4;
		column += 4;
	}
	return out - start;
}

ssize_t
decode_base64(char* out, const char* in, off_t length, bool replaceCR)
{
	if (length < 0 || (length > 0 && (out == nullptr || in == nullptr)))
		return B_BAD_VALUE;

	// Output never overtakes input: four characters are read for every
	// three bytes written, which is what makes decoding in place safe.
	char* start = out;
	uint32 bits = 0;
	int bitCount = 0;
	bool pendingCR = false;
	for (off_t i = 0; i < length; i++) {
		unsigned char c = in[i];
		if (c == '=')
			break;
		int value = kDecoding.values[c];
		// Line breaks and other bytes outside the alphabet are skipped.
		if (value < 0)
			continue;
		bits = (bits << 6) | value;
		bitCount += 6;
		if (bitCount < 8)
			continue;
		// At most 6 bits stay behind; older ones above them are masked off below.
		bitCount -= 8;
		char byte = (char)((bits >> bitCount) & 0xff);
		if (replaceCR) {
			// A CR is held until the next byte: before LF it is dropped, otherwise written, so CR
			// CR LF becomes CR LF.
			if (pendingCR && byte != '\n')
				*out++ = '\r';
			pendingCR = byte == '\r';
			if (pendingCR)
				continue;
		}
		*out++ = byte;
	}
	if (pendingCR)
		*out++ = '\r';
	return out - start;
}
