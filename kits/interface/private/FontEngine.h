#pragma once

#include <vector>

#include "Font.h"

class BString;

namespace BPrivate {

// The coverage of one rendered glyph.
struct GlyphImage {
	int32 left = 0;  // of the image's top-left pixel from the glyph's origin
	int32 top = 0;   // (the pen position on the baseline, a pixel corner)
	int32 width = 0;
	int32 height = 0;
	std::vector<uint8> coverage;  // width * height, rows from the top
};

struct PlacedGlyph {
	const GlyphImage* image;
	float x;  // of the glyph's origin from the string's origin
	float y;
};

class FontAccess {
public:
	static const FontData* Data(const BFont& font) { return font._Data(); }
};

// All of pango and fontconfig is behind this engine's one lock, since pango
// objects may not be used from several threads at once. Text takes one of two
// paths, chosen per string and the same for measuring and drawing:
// - simple text (Latin, Greek and Cyrillic characters the font has, without
//   combining marks) is laid out here from cached per-character advances, no
//   kerning, which makes StringWidth a table lookup per character;
// - anything else is shaped by pango (fallback fonts, marks, right-to-left),
//   and the result cached.
// Glyph images and FontData entries are never freed, so pointers to them stay
// valid without the lock.
class FontEngine {
public:
	static void ResolveFamilyAndStyle(const char* family, const char* style,
		font_family* outFamily, font_style* outStyle, uint16* outFace);
	static void ResolveFamilyAndFace(const char* family, uint16 face, font_family* outFamily,
		font_style* outStyle, uint16* outFace);
	static const FontData* Lookup(const char* family, const char* style, float size);

	static void GetNames(const FontData* data, font_family* family, font_style* style);
	static uint16 Face(const FontData* data);
	static bool IsFixed(const FontData* data);
	static void GetHeight(const FontData* data, font_height* height);
	static float StringWidth(const FontData* data, const char* text, int32 length);
	static void Truncate(const FontData* data, const char* text, int32 length, uint32 mode,
		float width, BString* result);
	// The glyphs of a string and its advance.
	static float Layout(const FontData* data, const char* text, int32 length,
		std::vector<PlacedGlyph>* glyphs);

	static int32 CountFamilies();
	static status_t GetFamily(int32 index, font_family* family, uint32* flags);
	static int32 CountStyles(const char* family);
	static status_t GetStyle(const char* family, int32 index, font_style* style, uint16* face,
		uint32* flags);
};

}  // namespace BPrivate
