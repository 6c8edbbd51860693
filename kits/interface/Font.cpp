/*
 * Describes a font by names, size and drawing attributes, and leaves measuring, truncating and
 * name resolution to FontEngine. The engine's data for a font is cached in fData: changing family,
 * style, face or size clears it, and _Data looks it up again when next needed. Const methods can
 * therefore fill the cache, even on the shared fonts below, which is why _Data reads and writes it
 * atomically.
 */
#include "Font.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "String.h"
#include "private/FontEngine.h"

using BPrivate::FontEngine;

namespace {

// constinit has these fonts initialised at compile time, so static constructors elsewhere can
// already use them.
constinit const BFont sPlainFont("DejaVu Sans", "Book", 10.0f, B_REGULAR_FACE);
constinit const BFont sBoldFont("DejaVu Sans", "Bold", 12.0f, B_BOLD_FACE);
constinit const BFont sFixedFont("DejaVu Sans Mono", "Book", 12.0f, B_REGULAR_FACE);

// These bits are carried over by the setters themselves, separately from the face that the engine
// resolves.
constexpr uint16 kDecorationFaces
	= B_UNDERSCORE_FACE | B_STRIKEOUT_FACE | B_NEGATIVE_FACE | B_OUTLINED_FACE;

}  // namespace

const BFont* const be_plain_font = &sPlainFont;
const BFont* const be_bold_font = &sBoldFont;
const BFont* const be_fixed_font = &sFixedFont;

BFont::BFont(const BFont& font)
{
	*this = font;
}

// A null pointer gives a default font.
BFont::BFont(const BFont* font)
	:
	BFont()
{
	if (font != nullptr)
		*this = *font;
}

BFont&
BFont::operator=(const BFont& font)
{
	// memcpy must not be given overlapping memory, which assigning a font to itself would do.
	if (this == &font)
		return *this;
	memcpy(fFamily, font.fFamily, sizeof(fFamily));
	memcpy(fStyle, font.fStyle, sizeof(fStyle));
	fSize = font.fSize;
	fShear = font.fShear;
	fRotation = font.fRotation;
	fSpacing = font.fSpacing;
	fEncoding = font.fEncoding;
	fFace = font.fFace;
	fFlags = font.fFlags;
	// The source's cache may be filled by another thread during the copy, so it is read
	// atomically. Null and a filled pointer both suit the copied names and size; null only means a
	// later lookup.
	std::atomic_ref<const BPrivate::FontData*> data(font.fData);
	std::atomic_ref<const BPrivate::FontData*>(fData).store(data.load(std::memory_order_acquire),
		std::memory_order_release);
	return *this;
}

status_t
BFont::SetFamilyAndStyle(const font_family family, const font_style style)
{
	// A null family means the current one, but at least one of the two names must be given.
	if (family == nullptr) {
		if (style == nullptr)
			return B_BAD_VALUE;
		family = fFamily;
	}
	uint16 face;
	// With a null family argument, fFamily is both the input and the output of this call.
	FontEngine::ResolveFamilyAndStyle(family, style, &fFamily, &fStyle, &face);
	// Decorations survive a change of style: an underscored font stays underscored when it goes
	// from Bold to Book.
	fFace = face | (fFace & kDecorationFaces);
	fData = nullptr;
	return B_OK;
}

status_t
BFont::SetFamilyAndFace(const font_family family, uint16 face)
{
	FontEngine::ResolveFamilyAndFace(family != nullptr ? family : fFamily, face, &fFamily,
		&fStyle, &fFace);
	// Decorations are taken from the argument here, while SetFamilyAndStyle takes them from the
	// old face.
	fFace |= face & kDecorationFaces;
	fData = nullptr;
	return B_OK;
}

void
BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	// The names come from the data that the lookup found, so they can differ from the stored
	// fFamily and fStyle.
	const BPrivate::FontData* data = _Data();
	font_family resolvedFamily;
	font_style resolvedStyle;
	FontEngine::GetNames(data, &resolvedFamily, &resolvedStyle);
	if (family != nullptr)
		memcpy(*family, resolvedFamily, sizeof(font_family));
	if (style != nullptr)
		memcpy(*style, resolvedStyle, sizeof(font_style));
}

void
BFont::SetSize(float size)
{
	// NaN fails both comparisons below and would otherwise end up in fSize.
	if (std::isnan(size))
		return;
	// Limits that keep glyph rendering sane.
	fSize = size < 1.0f ? 1.0f : (size > 2000.0f ? 2000.0f : size);
	fData = nullptr;
}

void
BFont::SetShear(float shear)
{
	if (std::isnan(shear))
		return;
	// Limits the angle to 45 to 135, so 30 becomes 45. The cache stays, because the lookup does
	// not use the shear.
	fShear = shear < 45.0f ? 45.0f : (shear > 135.0f ? 135.0f : shear);
}

void
BFont::SetFace(uint16 face)
{
	SetFamilyAndFace(nullptr, face);
}

bool
BFont::IsFixed() const
{
	return FontEngine::IsFixed(_Data());
}

float
BFont::StringWidth(const char* string) const
{
	// The length -1 stands for the whole string.
	return StringWidth(string, -1);
}

float
BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr)
		return 0;
	return FontEngine::StringWidth(_Data(), string, length);
}

void
BFont::GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
	float widthArray[]) const
{
	for (int32 i = 0; i < numStrings; i++)
		widthArray[i] = StringWidth(stringArray[i], lengthArray != nullptr ? lengthArray[i] : -1);
}

void
BFont::GetHeight(font_height* height) const
{
	if (height != nullptr)
		FontEngine::GetHeight(_Data(), height);
}

void
BFont::TruncateString(BString* string, uint32 mode, float width) const
{
	if (string == nullptr)
		return;
	// The engine reads from the string's own buffer, so the result is built separately and
	// assigned afterwards.
	BString result;
	FontEngine::Truncate(_Data(), string->String(), string->Length(), mode, width, &result);
	*string = result;
}

void
BFont::GetTruncatedStrings(const char* stringArray[], int32 numStrings, uint32 mode, float width,
	BString resultArray[]) const
{
	for (int32 i = 0; i < numStrings; i++) {
		// A null entry counts as an empty string, so its result is still written.
		const char* text = stringArray[i] != nullptr ? stringArray[i] : "";
		FontEngine::Truncate(_Data(), text, -1, mode, width, &resultArray[i]);
	}
}

void
BFont::GetTruncatedStrings(const char* stringArray[], int32 numStrings, uint32 mode, float width,
	char* resultArray[]) const
{
	for (int32 i = 0; i < numStrings; i++) {
		const char* text = stringArray[i] != nullptr ? stringArray[i] : "";
		BString result;
		// The caller's buffers must have room for the text and its null byte: a result of 5 bytes
		// copies 6.
		FontEngine::Truncate(_Data(), text, -1, mode, width, &result);
		// The result is never longer than the input plus the ellipsis.
		memcpy(resultArray[i], result.String(), result.Length() + 1);
	}
}

bool
BFont::operator==(const BFont& font) const
{
	// The plain fields come first, as comparing them needs no lookup.
	if (fSize != font.fSize || fShear != font.fShear || fRotation != font.fRotation
		|| fSpacing != font.fSpacing || fEncoding != font.fEncoding || fFace != font.fFace
		|| fFlags != font.fFlags)
		return false;
	if (strcmp(fFamily, font.fFamily) == 0 && strcmp(fStyle, font.fStyle) == 0)
		return true;
	// Fonts with different names are still equal when both resolve to the same engine data. This
	// can trigger a lookup for either font.
	return _Data() == font._Data();
}

void
BFont::PrintToStream() const
{
	font_family family;
	font_style style;
	GetFamilyAndStyle(&family, &style);
	printf("BFont: \"%s\" \"%s\" %.1f, face 0x%x, flags 0x%x\n", family, style, fSize,
		(unsigned)fFace, (unsigned)fFlags);
}

const BPrivate::FontData*
BFont::_Data() const
{
	// Threads that find null at the same time each do the lookup and store what they get. Release
	// and acquire make sure that a thread seeing the pointer also sees the data behind it. The
	// setters write fData without atomics, so a font must not be changed while another thread uses
	// it.
	std::atomic_ref<const BPrivate::FontData*> data(fData);
	const BPrivate::FontData* current = data.load(std::memory_order_acquire);
	if (current == nullptr) {
		current = FontEngine::Lookup(fFamily, fStyle, fSize);
		data.store(current, std::memory_order_release);
	}
	return current;
}

int32
count_font_families()
{
	return FontEngine::CountFamilies();
}

// The index and both pointers go to the engine as given, and the status is the engine's.
status_t
get_font_family(int32 index, font_family* family, uint32* flags)
{
	return FontEngine::GetFamily(index, family, flags);
}

int32
count_font_styles(const font_family family)
{
	return FontEngine::CountStyles(family);
}

status_t
get_font_style(const font_family family, int32 index, font_style* style, uint16* face,
	uint32* flags)
{
	return FontEngine::GetStyle(family, index, style, face, flags);
}
