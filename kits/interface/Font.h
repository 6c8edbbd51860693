#pragma once

#include "SupportDefs.h"

class BString;

constexpr int32 B_FONT_FAMILY_LENGTH = 63;
constexpr int32 B_FONT_STYLE_LENGTH = 63;
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Faces (bits of a uint16).
constexpr uint16 B_ITALIC_FACE = 0x0001;
constexpr uint16 B_UNDERSCORE_FACE = 0x0002;
constexpr uint16 B_NEGATIVE_FACE = 0x0004;
constexpr uint16 B_OUTLINED_FACE = 0x0008;
constexpr uint16 B_STRIKEOUT_FACE = 0x0010;
constexpr uint16 B_BOLD_FACE = 0x0020;
constexpr uint16 B_REGULAR_FACE = 0x0040;
constexpr uint16 B_CONDENSED_FACE = 0x0080;
constexpr uint16 B_LIGHT_FACE = 0x0100;
constexpr uint16 B_HEAVY_FACE = 0x0200;

// Which attributes a BView::SetFont takes over.
constexpr uint32 B_FONT_FAMILY_AND_STYLE = 0x0001;
constexpr uint32 B_FONT_SIZE = 0x0002;
constexpr uint32 B_FONT_SHEAR = 0x0004;
constexpr uint32 B_FONT_ROTATION = 0x0008;
constexpr uint32 B_FONT_SPACING = 0x0010;
constexpr uint32 B_FONT_ENCODING = 0x0020;
constexpr uint32 B_FONT_FACE = 0x0040;
constexpr uint32 B_FONT_FLAGS = 0x0080;
constexpr uint32 B_FONT_ALL = 0x00ff;

// Font flags.
constexpr uint32 B_DISABLE_ANTIALIASING = 0x0001;
constexpr uint32 B_FORCE_ANTIALIASING = 0x0002;

// Family flags from get_font_family and get_font_style.
constexpr uint32 B_IS_FIXED = 0x0001;
constexpr uint32 B_HAS_TUNED_FONT = 0x0002;

constexpr uint8 B_CHAR_SPACING = 0;
constexpr uint8 B_STRING_SPACING = 1;
constexpr uint8 B_BITMAP_SPACING = 2;
constexpr uint8 B_FIXED_SPACING = 3;

constexpr uint8 B_UNICODE_UTF8 = 0;
constexpr uint8 B_ISO_8859_1 = 1;

// Truncation modes: where the ellipsis replaces what does not fit.
constexpr uint32 B_TRUNCATE_END = 0;
constexpr uint32 B_TRUNCATE_BEGINNING = 1;
constexpr uint32 B_TRUNCATE_MIDDLE = 2;
constexpr uint32 B_TRUNCATE_SMART = 3;

struct font_height {
	float ascent;
	float descent;
	float leading;
};

namespace BPrivate {
struct FontData;
class FontAccess;
}

// A font: family and style (as installed; names that are not installed, such
// as "Swis721 BT", map to an installed family of the same kind), size in
// pixels (size 10 is a 10-pixel em), face, shear, rotation, spacing, encoding
// and flags. Shear, rotation, spacing and encoding are kept but do not change
// how text is drawn. Measuring is thread-safe.
class BFont {
public:
	// be_plain_font's settings.
	constexpr BFont() : BFont("DejaVu Sans", "Book", 10.0f, B_REGULAR_FACE) {}
	BFont(const BFont& font);
	BFont(const BFont* font);
	BFont& operator=(const BFont& font);

	// Always B_OK for a family name, as an unknown family maps to an installed
	// one; B_BAD_VALUE without one. A style the family lacks maps to the
	// family's nearest style.
	status_t SetFamilyAndStyle(const font_family family, const font_style style);
	status_t SetFamilyAndFace(const font_family family, uint16 face);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	void SetSize(float size);
	float Size() const { return fSize; }
	void SetShear(float shear);
	float Shear() const { return fShear; }
	void SetRotation(float rotation) { fRotation = rotation; }
	float Rotation() const { return fRotation; }
	void SetSpacing(uint8 spacing) { fSpacing = spacing; }
	uint8 Spacing() const { return fSpacing; }
	void SetEncoding(uint8 encoding) { fEncoding = encoding; }
	uint8 Encoding() const { return fEncoding; }
	// Picks the family's style for the face; underscore and strikeout are kept.
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }
	void SetFlags(uint32 flags) { fFlags = flags; }
	uint32 Flags() const { return fFlags; }
	bool IsFixed() const;

	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
		float widthArray[]) const;
	void GetHeight(font_height* height) const;

	// Shortens the string to fit width, an ellipsis marking what was left out.
	void TruncateString(BString* string, uint32 mode, float width) const;
	void GetTruncatedStrings(const char* stringArray[], int32 numStrings, uint32 mode,
		float width, BString resultArray[]) const;
	// Each result buffer must hold the input's length + 3 bytes.
	void GetTruncatedStrings(const char* stringArray[], int32 numStrings, uint32 mode,
		float width, char* resultArray[]) const;

	bool operator==(const BFont& font) const;
	bool operator!=(const BFont& font) const { return !(*this == font); }

	void PrintToStream() const;

	// Constant initialisation for the system fonts.
	constexpr BFont(const char* family, const char* style, float size, uint16 face)
		: fFamily(), fStyle(), fSize(size), fFace(face)
	{
		for (int i = 0; family[i] != '\0' && i < B_FONT_FAMILY_LENGTH; i++)
			fFamily[i] = family[i];
		for (int i = 0; style[i] != '\0' && i < B_FONT_STYLE_LENGTH; i++)
			fStyle[i] = style[i];
	}

private:
	friend class BPrivate::FontAccess;

	const BPrivate::FontData* _Data() const;

	font_family fFamily;
	font_style fStyle;
	float fSize = 10.0f;
	float fShear = 90.0f;
	float fRotation = 0.0f;
	uint8 fSpacing = B_BITMAP_SPACING;
	uint8 fEncoding = B_UNICODE_UTF8;
	uint16 fFace = B_REGULAR_FACE;
	uint32 fFlags = 0;
	// The font engine's entry for this family, style and size, looked up on
	// first use (atomically, since the system fonts are shared by every
	// thread); entries live as long as the program.
	mutable const BPrivate::FontData* fData = nullptr;
};

extern const BFont* const be_plain_font;
extern const BFont* const be_bold_font;
extern const BFont* const be_fixed_font;

// Installed families and their styles, sorted by name (case-insensitively).
int32 count_font_families();
status_t get_font_family(int32 index, font_family* family, uint32* flags = nullptr);
int32 count_font_styles(const font_family family);
status_t get_font_style(const font_family family, int32 index, font_style* style,
	uint16* face = nullptr, uint32* flags = nullptr);
