#pragma once

#include <unordered_map>

#include "Font.h"
#include "GraphicsDefs.h"

namespace BPrivate {

// A font and colour of a text view's runs, with its metrics and the widths
// of the characters measured so far: laying out a line looks each width up
// instead of asking the font engine again.
struct TextStyle {
	TextStyle(const BFont& font, rgb_color color);

	// The advance of the one character at text (length bytes, length >= 1).
	float Width(const char* text, int32 length) const
	{
		uint8 first = (uint8)text[0];
		if (first < 0x80) {
			float& width = fAscii[first];
			if (width < 0)
				width = first < 0x20 ? 0 : font.StringWidth(text, 1);
			return width;
		}
		return _WideWidth(text, length);
	}

	BFont font;
	rgb_color color;
	float ascent = 0;
	float descent = 0;
	float leading = 0;

private:
	float _WideWidth(const char* text, int32 length) const;

	mutable float fAscii[128];
	mutable std::unordered_map<uint32, float> fWide;  // by the character's bytes
};

// UTF-8 helpers on byte offsets: a character is a lead byte and its
// continuation bytes (10xxxxxx).
inline bool
is_continuation_byte(uint8 byte)
{
	return (byte & 0xc0) == 0x80;
}

// The length of the character whose lead byte this is (1 for stray bytes).
inline int32
utf8_char_length(uint8 lead)
{
	if (lead < 0xc0)
		return 1;
	if (lead < 0xe0)
		return 2;
	if (lead < 0xf0)
		return 3;
	return 4;
}

// The code point at text (at most length bytes); stray bytes are themselves.
uint32 utf8_decode(const char* text, int32 length);

}  // namespace BPrivate
