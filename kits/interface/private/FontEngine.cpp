/*
 * Finds installed fonts, measures text and renders glyphs into coverage images with fontconfig,
 * Pango and cairo. Family and style names resolve to a FaceEntry, and a face with a size to a
 * FontData, the handle that callers keep. Text made of plain characters is measured by adding
 * cached advances; other text goes through a Pango layout held in a bounded cache. Both ways lead
 * to glyph images cached per scaled font. The caches sit in one shared Engine, whose lock the
 * public functions take before using them.
 */
#include "FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "String.h"

namespace BPrivate {

// One installed style of a family. Entries are not freed, so pointers to them can be kept and can
// serve as cache keys.
struct FaceEntry {
	std::string family;
	std::string style;
	uint16 face = B_REGULAR_FACE;
	bool fixed = false;
	PangoFontDescription* description = nullptr;  // without a size
};

// Rendered images of one scaled font, by glyph number. Holding a reference keeps the font's
// address from being reused, which matters because fGlyphCaches is keyed by that address.
struct GlyphCache {
	cairo_scaled_font_t* font = nullptr;  // referenced for as long as the program runs
	std::unordered_map<uint32, GlyphImage*> images;
};

enum : uint8 {
	kUnknownChar,
	kSimpleChar,
	kComplexChar,
};

// glyph and advance mean something only for kSimpleChar. kComplexChar sends the text to a Pango
// layout, and kUnknownChar means Char has not looked yet.
struct CharInfo {
	float advance = 0;
	uint32 glyph = 0;
	uint8 kind = kUnknownChar;
};

// A face at one size. ascii and others fill up as characters are met and need the engine's lock;
// the rest is set before Font returns the object and then stays, so it can be read without the
// lock. If font is not null, neither is glyphs.
struct FontData {
	const FaceEntry* face = nullptr;
	float size = 0;
	PangoFontDescription* description = nullptr;  // with the size
	PangoFont* font = nullptr;  // null when no font could be loaded at all
	GlyphCache* glyphs = nullptr;
	font_height height = {0, 0, 0};
	CharInfo ascii[128];
	// An unordered_map leaves its elements in place when it grows, so the references Char returns
	// stay valid.
	std::unordered_map<uint32, CharInfo> others;
};

}  // namespace BPrivate

using namespace BPrivate;

namespace {

constexpr const char* kEllipsisText = "\xe2\x80\xa6";
constexpr size_t kComplexCacheSize = 1024;

struct FamilyEntry {
	std::string name;
	// B_IS_FIXED if every face of the family is fixed, else 0.
	uint32 flags = 0;
	std::vector<FaceEntry*> faces;  // sorted by style name
};

// One glyph of a shaped line. It names its own cache because Pango may take the glyphs of one text
// from several fonts.
struct ComplexGlyph {
	GlyphCache* cache;
	uint32 glyph;
	float x;
	float y;
	float width;  // the advance, for drawing a box for a missing glyph
};

struct ComplexLayout {
	float width = 0;
	std::vector<ComplexGlyph> glyphs;
};

// Names that differ only in case fall back to a plain comparison, so the order is the same each
// time.
bool
less_name(const std::string& a, const std::string& b)
{
	int result = strcasecmp(a.c_str(), b.c_str());
	return result != 0 ? result < 0 : a < b;
}

std::string
lower(std::string_view text)
{
	std::string result(text);
	for (char& c : result) {
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	}
	return result;
}

// A plain substring search: a word also matches inside a longer one, and the text must already be
// lower case.
bool
contains_any(const std::string& text, std::initializer_list<const char*> words)
{
	for (const char* word : words) {
		if (text.find(word) != std::string::npos)
			return true;
	}
	return false;
}

// Heavy, bold and light exclude each other. Any slant other than roman, oblique included, counts
// as italic, and B_REGULAR_FACE is the answer when no trait was found.
uint16
face_from_pattern(int weight, int slant, int width)
{
	uint16 face = 0;
	if (weight >= FC_WEIGHT_HEAVY)
		face |= B_HEAVY_FACE;
	else if (weight >= FC_WEIGHT_DEMIBOLD)
		face |= B_BOLD_FACE;
	else if (weight <= FC_WEIGHT_LIGHT)
		face |= B_LIGHT_FACE;
	if (slant != FC_SLANT_ROMAN)
		face |= B_ITALIC_FACE;
	if (width < FC_WIDTH_NORMAL)
		face |= B_CONDENSED_FACE;
	return face != 0 ? face : (uint16)B_REGULAR_FACE;
}

// Reads the traits of a style from words in its name. The heavy words are tested first because
// "extrabold" also contains "bold". A null or unknown name gives B_REGULAR_FACE.
uint16
face_from_style_name(const char* style)
{
	std::string name = lower(style != nullptr ? style : "");
	uint16 face = 0;
	if (contains_any(name, {"heavy", "black", "extrabold", "ultrabold"}))
		face |= B_HEAVY_FACE;
	else if (contains_any(name, {"bold", "demi"}))
		face |= B_BOLD_FACE;
	else if (contains_any(name, {"light", "thin"}))
		face |= B_LIGHT_FACE;
	if (contains_any(name, {"italic", "oblique", "slanted"}))
		face |= B_ITALIC_FACE;
	if (contains_any(name, {"condensed", "narrow"}))
		face |= B_CONDENSED_FACE;
	return face != 0 ? face : (uint16)B_REGULAR_FACE;
}

// How far a face is from the one asked for; lower is better.
int
face_distance(uint16 wanted, uint16 have)
{
	struct Weight {
		uint16 bit;
		int cost;
	};
	// A trait costs the same whether it is missing or unwanted. For bold italic, a bold italic
	// face costs 0, a bold one 4 and a regular one 8.
	static const Weight kWeights[] = {
		{B_BOLD_FACE, 4}, {B_ITALIC_FACE, 4}, {B_HEAVY_FACE, 3}, {B_LIGHT_FACE, 2},
		{B_CONDENSED_FACE, 1},
	};
	int distance = 0;
	for (const Weight& weight : kWeights) {
		if ((wanted & weight.bit) != (have & weight.bit))
			distance += weight.cost;
	}
	return distance;
}

// One character of UTF-8, with invalid bytes read as U+FFFD one at a time.
uint32
decode_utf8(const char* text, int32 length, int32* index)
{
	// Needs *index below length and moves it on by at least one byte, so loops over a text come to
	// an end. After an invalid start just one byte is passed, and the next is tried as a new
	// character.
	const uint8* s = reinterpret_cast<const uint8*>(text);
	int32 i = *index;
	uint8 c = s[i];
	if (c < 0x80) {
		*index = i + 1;
		return c;
	}
	int32 count;
	uint32 value;
	// The smallest value that needs this many bytes; anything less is an overlong form. c0 80
	// would decode to 0, below 0x80, so it reads as two U+FFFD.
	uint32 minimum;
	if ((c & 0xe0) == 0xc0) {
		count = 1;
		value = c & 0x1f;
		minimum = 0x80;
	} else if ((c & 0xf0) == 0xe0) {
		count = 2;
		value = c & 0x0f;
		minimum = 0x800;
	} else if ((c & 0xf8) == 0xf0) {
		count = 3;
		value = c & 0x07;
		minimum = 0x10000;
	} else {
		*index = i + 1;
		return 0xfffd;
	}
	// The text ends inside the character: for e2 80 alone, count is 2 and 0 + 2 >= 2.
	if (i + count >= length) {
		*index = i + 1;
		return 0xfffd;
	}
	for (int32 k = 1; k <= count; k++) {
		if ((s[i + k] & 0xc0) != 0x80) {
			*index = i + 1;
			return 0xfffd;
		}
		value = (value << 6) | (s[i + k] & 0x3f);
	}
	// Surrogates and values above U+10FFFF are refused even when their bytes are well formed.
	if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
		*index = i + 1;
		return 0xfffd;
	}
	*index = i + count + 1;
	return value;
}

// Expects a code point as decode_utf8 returns it. U+2026 takes the three-byte branch: 0xe0 | 2,
// 0x80 | 0 and 0x80 | 0x26 give e2 80 a6.
void
append_utf8(std::string& out, uint32 c)
{
	if (c < 0x80) {
		out += (char)c;
	} else if (c < 0x800) {
		out += (char)(0xc0 | (c >> 6));
		out += (char)(0x80 | (c & 0x3f));
	} else if (c < 0x10000) {
		out += (char)(0xe0 | (c >> 12));
		out += (char)(0x80 | ((c >> 6) & 0x3f));
		out += (char)(0x80 | (c & 0x3f));
	} else {
		out += (char)(0xf0 | (c >> 18));
		out += (char)(0x80 | ((c >> 12) & 0x3f));
		out += (char)(0x80 | ((c >> 6) & 0x3f));
		out += (char)(0x80 | (c & 0x3f));
	}
}

// Control characters take the place of a space, so that a tab or a line
// break inside a one-line label neither vanishes nor starts a new line.
uint32
visible_char(uint32 c)
{
	if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
		return ' ';
	return c;
}

// Whether a character may be measured on its own. Marks and format characters act on their
// neighbours, and scripts other than those listed may change shape with the context, so they need
// a layout. True is only a first test; Char still checks what shaping gives.
bool
may_be_simple(uint32 c)
{
	GUnicodeType type = g_unichar_type(c);
	switch (type) {
		case G_UNICODE_CONTROL:
		case G_UNICODE_FORMAT:
		case G_UNICODE_UNASSIGNED:
		case G_UNICODE_SURROGATE:
		case G_UNICODE_SPACING_MARK:
		case G_UNICODE_ENCLOSING_MARK:
		case G_UNICODE_NON_SPACING_MARK:
			return false;
		default:
			break;
	}
	switch (g_unichar_get_script(c)) {
		case G_UNICODE_SCRIPT_COMMON:
		case G_UNICODE_SCRIPT_LATIN:
		case G_UNICODE_SCRIPT_GREEK:
		case G_UNICODE_SCRIPT_CYRILLIC:
			break;
		default:
			return false;
	}
	// Emoji and other pictographs may combine with what follows.
	return c < 0x1f000;
}

// The state behind FontEngine. The methods do not lock: a caller holds fLock for the call and for
// as long as it uses a returned reference to cached data.
class Engine {
public:
	Engine();

	std::mutex fLock;  // guards everything below and every pango call

	const FamilyEntry* FindFamily(const char* name) const;
	const FamilyEntry* MapFamily(const char* name);
	const FaceEntry* MatchStyle(const FamilyEntry* family, const char* style) const;
	const FaceEntry* MatchFace(const FamilyEntry* family, uint16 face) const;
	const FaceEntry* Resolve(const char* family, const char* style);
	FontData* Font(const FaceEntry* face, float size);

	const CharInfo& Char(FontData* data, uint32 c);
	GlyphCache* CacheFor(cairo_scaled_font_t* font);
	const GlyphImage* Image(GlyphCache* cache, uint32 glyph, float boxWidth, float boxHeight);
	const ComplexLayout& Complex(FontData* data, const char* text, int32 length);
	// Sum of advances when the whole text takes the simple path, else -1.
	float SimpleWidth(FontData* data, const char* text, int32 length);
	float Width(FontData* data, const char* text, int32 length);

	// Filled and sorted by the constructor, then left unchanged, because MapFamily returns
	// pointers into it and GetFamily's index is a position in it.
	std::vector<FamilyEntry> fFamilies;

private:
	PangoFontMap* fFontMap = nullptr;
	PangoContext* fContext = nullptr;
	// Used when no usable family was listed.
	FaceEntry fFallbackFace;
	std::unordered_map<std::string, const FaceEntry*> fResolved;
	std::unordered_map<std::string, FontData*> fFonts;
	std::unordered_map<cairo_scaled_font_t*, GlyphCache*> fGlyphCaches;
	// The list owns the layouts and fComplex finds them by key, so both must hold the same
	// entries.
	std::list<std::pair<std::string, ComplexLayout>> fComplexOrder;  // most recent first
	std::unordered_map<std::string, std::list<std::pair<std::string, ComplexLayout>>::iterator>
		fComplex;
};

Engine&
engine()
{
	// Never destroyed: other threads may still measure text while the program
	// exits.
	static Engine* sEngine = new Engine;
	return *sEngine;
}

Engine::Engine()
{
	// Load fontconfig's configuration here, before pango starts its own
	// loading thread, so the two never build it at the same time.
	FcInit();
	fFontMap = pango_cairo_font_map_new();
	fContext = pango_font_map_create_context(fFontMap);
	// Fixed rendering settings, whatever the desktop prefers, so that text
	// measures the same everywhere: unhinted metrics, slight outline hinting,
	// greyscale antialiasing.
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
	cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
	pango_cairo_context_set_font_options(fContext, options);
	cairo_font_options_destroy(options);
	// At 72 dots an inch one point is one pixel.
	pango_cairo_context_set_resolution(fContext, 72.0);
	// Otherwise layouts would round glyph positions to whole pixels while Char keeps fractional
	// advances, and the two paths would measure differently.
	pango_context_set_round_glyph_positions(fContext, FALSE);

	// An empty pattern matches each installed font; the object set names the properties to read.
	FcPattern* pattern = FcPatternCreate();
	FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH,
		FC_SPACING, nullptr);
	FcFontSet* set = FcFontList(nullptr, pattern, objects);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	std::unordered_map<std::string, size_t> familyIndex;
	for (int i = 0; set != nullptr && i < set->nfont; i++) {
		FcPattern* font = set->fonts[i];
		FcChar8* family = nullptr;
		FcChar8* style = nullptr;
		if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch
			|| FcPatternGetString(font, FC_STYLE, 0, &style) != FcResultMatch)
			continue;
		std::string familyName(reinterpret_cast<const char*>(family));
		std::string styleName(reinterpret_cast<const char*>(style));
		// Names too long for the public buffers are left out, so copy_name does not cut a listed
		// name and it can be looked up again.
		if (familyName.empty() || familyName.size() > B_FONT_FAMILY_LENGTH || styleName.empty()
			|| styleName.size() > B_FONT_STYLE_LENGTH)
			continue;
		// FcPatternGetInteger leaves its output alone when the property is missing, so these
		// defaults then stand.
		int weight = FC_WEIGHT_REGULAR;
		int slant = FC_SLANT_ROMAN;
		int width = FC_WIDTH_NORMAL;
		int spacing = FC_PROPORTIONAL;
		FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
		FcPatternGetInteger(font, FC_SLANT, 0, &slant);
		FcPatternGetInteger(font, FC_WIDTH, 0, &width);
		FcPatternGetInteger(font, FC_SPACING, 0, &spacing);

		// familyIndex holds positions, not pointers, since push_back may move the entries. The
		// positions are good only until fFamilies is sorted below.
		auto found = familyIndex.find(familyName);
		if (found == familyIndex.end()) {
			found = familyIndex.emplace(familyName, fFamilies.size()).first;
			fFamilies.push_back(FamilyEntry{familyName, 0, {}});
		}
		FamilyEntry& entry = fFamilies[found->second];
		// Several font files may offer the same style; the first one listed is kept.
		bool known = false;
		for (const FaceEntry* face : entry.faces)
			known = known || face->style == styleName;
		if (known)
			continue;
		FaceEntry* face = new FaceEntry;
		face->family = familyName;
		face->style = styleName;
		face->face = face_from_pattern(weight, slant, width);
		// FC_CHARCELL lies above FC_MONO and counts as fixed too; FC_DUAL lies below and does not.
		face->fixed = spacing >= FC_MONO;
		face->description = pango_fc_font_description_from_pattern(font, FALSE);
		entry.faces.push_back(face);
	}
	if (set != nullptr)
		FcFontSetDestroy(set);

	// This order gives GetStyle its index and settles ties in MatchFace.
	for (FamilyEntry& family : fFamilies) {
		std::sort(family.faces.begin(), family.faces.end(),
			[](const FaceEntry* a, const FaceEntry* b) { return less_name(a->style, b->style); });
		bool fixed = !family.faces.empty();
		for (const FaceEntry* face : family.faces)
			fixed = fixed && face->fixed;
		family.flags = fixed ? B_IS_FIXED : 0;
	}
	std::sort(fFamilies.begin(), fFamilies.end(),
		[](const FamilyEntry& a, const FamilyEntry& b) { return less_name(a.name, b.name); });

	fFallbackFace.family = "Sans";
	fFallbackFace.style = "Regular";
	fFallbackFace.description = pango_font_description_from_string("Sans");
}

const FamilyEntry*
Engine::FindFamily(const char* name) const
{
	for (const FamilyEntry& family : fFamilies) {
		if (strcasecmp(family.name.c_str(), name) == 0)
			return &family;
	}
	return nullptr;
}

// Returns null only when no family is listed. A name that is not installed is sorted by the words
// in it into monospace, serif or sans-serif, and fontconfig then names a family for that kind.
const FamilyEntry*
Engine::MapFamily(const char* name)
{
	if (const FamilyEntry* family = FindFamily(name))
		return family;
	if (fFamilies.empty())
		return nullptr;

	// The old system's families, and anything else not installed, become the
	// installed family fontconfig picks for their kind.
	std::string lowered = lower(name);
	const char* generic = "sans-serif";
	// The order of the tests matters: a "Sans Mono" name is monospace, and a "Sans Serif" name
	// contains "serif" but stays sans-serif because of "sans".
	if (contains_any(lowered, {"mono", "courier", "fixed", "typewriter", "console", "code"}))
		generic = "monospace";
	else if (contains_any(lowered, {"serif", "dutch", "times", "roman", "georgia", "baskerville",
				 "garamond", "palatino", "century", "bodoni"})
		&& !contains_any(lowered, {"sans"}))
		generic = "serif";

	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
	// FcFontMatch expects a pattern that has been through both of these substitutions.
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	const FamilyEntry* family = nullptr;
	if (match != nullptr) {
		FcChar8* matched = nullptr;
		if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
			family = FindFamily(reinterpret_cast<const char*>(matched));
		FcPatternDestroy(match);
	}
	// The family fontconfig picked may not be listed, for example because its name was too long.
	// Then the first family with the same kind of spacing is taken, and failing that the first of
	// all.
	if (family == nullptr) {
		bool wantFixed = strcmp(generic, "monospace") == 0;
		for (const FamilyEntry& candidate : fFamilies) {
			if (((candidate.flags & B_IS_FIXED) != 0) == wantFixed)
				return &candidate;
		}
		family = &fFamilies.front();
	}
	return family;
}

// An exact style name wins, case aside. Otherwise its traits decide, so "Bold Oblique" can find a
// face called "Bold Italic" at distance 0.
const FaceEntry*
Engine::MatchStyle(const FamilyEntry* family, const char* style) const
{
	if (style != nullptr) {
		for (const FaceEntry* face : family->faces) {
			if (strcasecmp(face->style.c_str(), style) == 0)
				return face;
		}
	}
	return MatchFace(family, face_from_style_name(style));
}

// On a tie the earlier face stays. If bold italic is wanted and only Bold and Italic exist, both
// cost 4 and Bold is taken, being first by name.
const FaceEntry*
Engine::MatchFace(const FamilyEntry* family, uint16 face) const
{
	const FaceEntry* best = nullptr;
	int bestDistance = 0;
	for (const FaceEntry* candidate : family->faces) {
		int distance = face_distance(face, candidate->face);
		if (best == nullptr || distance < bestDistance) {
			best = candidate;
			bestDistance = distance;
		}
	}
	return best;
}

// Gives a face for any names, null ones included, and the fallback face if nothing else is found.
const FaceEntry*
Engine::Resolve(const char* family, const char* style)
{
	std::string key(family != nullptr ? family : "");
	// The separator keeps "A" with "BC" apart from "AB" with "C".
	key += '\x1f';
	key += style != nullptr ? style : "";
	auto found = fResolved.find(key);
	if (found != fResolved.end())
		return found->second;
	const FaceEntry* face = &fFallbackFace;
	if (const FamilyEntry* entry = MapFamily(family != nullptr ? family : "")) {
		if (const FaceEntry* matched = MatchStyle(entry, style))
			face = matched;
	}
	// Any name a caller asks for adds an entry, so the cache is emptied once it has grown past
	// 4096. The faces do not belong to it and stay valid.
	if (fResolved.size() > 4096)
		fResolved.clear();
	fResolved.emplace(std::move(key), face);
	return face;
}

// Makes one FontData per face and size and keeps it, since callers hold on to the pointer.
FontData*
Engine::Font(const FaceEntry* face, float size)
{
	std::string key(reinterpret_cast<const char*>(&face), sizeof(face));
	key.append(reinterpret_cast<const char*>(&size), sizeof(size));
	auto found = fFonts.find(key);
	if (found != fFonts.end())
		return found->second;

	FontData* data = new FontData;
	data->face = face;
	data->size = size;
	data->description = pango_font_description_copy(face->description);
	// The size is given in Pango units: 12 becomes 12 * 1024 = 12288.
	pango_font_description_set_absolute_size(data->description, size * PANGO_SCALE);
	data->font = pango_font_map_load_font(fFontMap, fContext, data->description);
	if (data->font != nullptr) {
		cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(data->font));
		// Without a working scaled font the font is given up. A null font makes Char call each
		// character complex, and Complex then returns an empty layout of width 0.
		if (scaled != nullptr && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
			data->glyphs = CacheFor(scaled);
			cairo_font_extents_t extents;
			cairo_scaled_font_extents(scaled, &extents);
			data->height.ascent = (float)extents.ascent;
			data->height.descent = (float)extents.descent;
			// With ascent 9.5, descent 2.5 and height 13 the leading is 1; a line height below
			// ascent plus descent gives 0.
			data->height.leading
				= (float)std::max(0.0, extents.height - extents.ascent - extents.descent);
		} else {
			g_object_unref(data->font);
			data->font = nullptr;
		}
	}
	fFonts.emplace(std::move(key), data);
	return data;
}

// Shapes a character alone, once, to learn whether its advance and glyph can be reused wherever it
// appears.
const CharInfo&
Engine::Char(FontData* data, uint32 c)
{
	CharInfo* info;
	if (c < 128) {
		info = &data->ascii[c];
	} else {
		info = &data->others[c];
	}
	if (info->kind != kUnknownChar)
		return *info;

	// Complex until shown to be simple, so an early return leaves a valid answer in the cache.
	info->kind = kComplexChar;
	if (data->font == nullptr || !may_be_simple(c))
		return *info;
	std::string text;
	append_utf8(text, c);
	// Filled in by hand rather than by itemizing, so only this font is tried. A character it lacks
	// comes back as an unknown glyph and is left to Complex, where Pango may choose another font.
	PangoAnalysis analysis;
	memset(&analysis, 0, sizeof(analysis));
	analysis.font = data->font;
	analysis.level = 0;
	analysis.gravity = PANGO_GRAVITY_SOUTH;
	analysis.script = (guint8)PANGO_SCRIPT_COMMON;
	analysis.language = pango_language_get_default();
	PangoGlyphString* glyphs = pango_glyph_string_new();
	pango_shape_with_flags(text.c_str(), (int)text.size(), text.c_str(), (int)text.size(),
		&analysis, glyphs, PANGO_SHAPE_NONE);
	// CharInfo has no place for offsets, so a glyph that is not drawn exactly at the pen stays
	// complex, as do several glyphs for one character.
	if (glyphs->num_glyphs == 1 && (glyphs->glyphs[0].glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0
		&& glyphs->glyphs[0].glyph != PANGO_GLYPH_EMPTY
		&& glyphs->glyphs[0].geometry.x_offset == 0 && glyphs->glyphs[0].geometry.y_offset == 0) {
		info->kind = kSimpleChar;
		info->glyph = glyphs->glyphs[0].glyph;
		info->advance = (float)glyphs->glyphs[0].geometry.width / PANGO_SCALE;
	}
	pango_glyph_string_free(glyphs);
	return *info;
}

GlyphCache*
Engine::CacheFor(cairo_scaled_font_t* font)
{
	auto found = fGlyphCaches.find(font);
	if (found != fGlyphCaches.end())
		return found->second;
	GlyphCache* cache = new GlyphCache;
	cache->font = cairo_scaled_font_reference(font);
	fGlyphCaches.emplace(font, cache);
	return cache;
}

// The image is stored before it is drawn, so blank glyphs are cached too and not tried again. left
// and top are relative to the pen on the baseline, with y going down.
const GlyphImage*
Engine::Image(GlyphCache* cache, uint32 glyph, float boxWidth, float boxHeight)
{
	auto found = cache->images.find(glyph);
	if (found != cache->images.end())
		return found->second;

	GlyphImage* image = new GlyphImage;
	cache->images.emplace(glyph, image);
	if ((glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) {
		// A hollow box where no installed font has the character.
		int32 width = std::max(3, (int32)std::lround(boxWidth) - 2);
		// A box 10.4 wide and 8.4 high becomes 8 by 8 pixels, with one column free on each side
		// and its last row just above the baseline. At least 3 by 3 keeps it hollow. The first
		// request sets the size for this glyph.
		int32 height = std::max(3, (int32)std::lround(boxHeight));
		image->left = 1;
		image->top = -height;
		image->width = width;
		image->height = height;
		image->coverage.assign((size_t)width * height, 0);
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
					image->coverage[(size_t)y * width + x] = 255;
			}
		}
		return image;
	}

	cairo_glyph_t cairoGlyph = {glyph, 0, 0};
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(cache->font, &cairoGlyph, 1, &extents);
	if (extents.width <= 0 || extents.height <= 0)
		return image;
	// A margin for what hinting may move past the outline's extents.
	int32 left = (int32)std::floor(extents.x_bearing) - 2;
	// Edges round outwards before the margin is added: with x_bearing 0.6 and width 6.1, left is 0
	// - 2 = -2, right is 7 + 2 = 9, and the image is 11 pixels wide.
	int32 top = (int32)std::floor(extents.y_bearing) - 2;
	int32 right = (int32)std::ceil(extents.x_bearing + extents.width) + 2;
	int32 bottom = (int32)std::ceil(extents.y_bearing + extents.height) + 2;
	int32 width = right - left;
	int32 height = bottom - top;
	if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
		return image;
	// cairo pads its rows, for A8 to a multiple of 4, so 11 pixels take 12 bytes. The copy at the
	// end drops the padding.
	int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
	std::vector<uint8> pixels((size_t)stride * height, 0);
	cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(),
		CAIRO_FORMAT_A8, width, height, stride);
	cairo_t* cr = cairo_create(surface);
	cairo_set_scaled_font(cr, cache->font);
	cairo_set_source_rgba(cr, 0, 0, 0, 1);
	// Shifts the pen so that the image's first column is left and its first row top: left -2 puts
	// the pen at x = 2.
	cairoGlyph.x = -left;
	cairoGlyph.y = -top;
	cairo_show_glyphs(cr, &cairoGlyph, 1);
	cairo_destroy(cr);
	// cairo has to finish writing before pixels is read, and pixels must outlive the surface,
	// which only borrows it.
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);

	image->left = left;
	image->top = top;
	image->width = width;
	image->height = height;
	image->coverage.resize((size_t)width * height);
	for (int32 y = 0; y < height; y++)
		memcpy(&image->coverage[(size_t)y * width], &pixels[(size_t)y * stride], width);
	return image;
}

// Lays out text the simple path cannot take. The reference is good until later layouts push the
// entry out of the cache.
const ComplexLayout&
Engine::Complex(FontData* data, const char* text, int32 length)
{
	// FontData objects are not freed, so the pointer stands for face and size. The key holds the
	// text as given, so a hit needs no decoding.
	std::string key(reinterpret_cast<const char*>(&data), sizeof(data));
	key.append(text, length);
	auto found = fComplex.find(key);
	if (found != fComplex.end()) {
		// splice moves the entry to the front without copying it, and the iterator in fComplex
		// stays valid.
		fComplexOrder.splice(fComplexOrder.begin(), fComplexOrder, found->second);
		return found->second->second;
	}

	ComplexLayout layout;
	if (data->font != nullptr) {
		std::string clean;
		clean.reserve(length);
		for (int32 i = 0; i < length;)
			append_utf8(clean, visible_char(decode_utf8(text, length, &i)));
		PangoLayout* pangoLayout = pango_layout_new(fContext);
		pango_layout_set_font_description(pangoLayout, data->description);
		pango_layout_set_single_paragraph_mode(pangoLayout, TRUE);
		pango_layout_set_text(pangoLayout, clean.c_str(), (int)clean.size());
		PangoLayoutLine* line = pango_layout_get_line_readonly(pangoLayout, 0);
		int x = 0;
		// Runs come in visual order, so adding widths from the left also places right-to-left
		// text.
		for (GSList* run = line != nullptr ? line->runs : nullptr; run != nullptr;
			 run = run->next) {
			PangoGlyphItem* item = static_cast<PangoGlyphItem*>(run->data);
			GlyphCache* cache = nullptr;
			if (item->item->analysis.font != nullptr) {
				cairo_scaled_font_t* scaled
					= pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->item->analysis.font));
				if (scaled != nullptr && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS)
					cache = CacheFor(scaled);
			}
			for (int g = 0; g < item->glyphs->num_glyphs; g++) {
				const PangoGlyphInfo& info = item->glyphs->glyphs[g];
				// A glyph that is skipped here still moves x on below, so it keeps its space.
				if (cache != nullptr && info.glyph != PANGO_GLYPH_EMPTY
					&& info.glyph != PANGO_GLYPH_INVALID_INPUT) {
					layout.glyphs.push_back(ComplexGlyph{cache, info.glyph,
						(float)(x + info.geometry.x_offset) / PANGO_SCALE,
						(float)info.geometry.y_offset / PANGO_SCALE,
						(float)info.geometry.width / PANGO_SCALE});
				}
				x += info.geometry.width;
			}
		}
		layout.width = (float)x / PANGO_SCALE;
		g_object_unref(pangoLayout);
	}

	// The list gets a copy of the key before the map takes the original. Eviction needs that copy
	// to find the map entry.
	fComplexOrder.emplace_front(key, std::move(layout));
	fComplex.emplace(std::move(key), fComplexOrder.begin());
	if (fComplexOrder.size() > kComplexCacheSize) {
		fComplex.erase(fComplexOrder.back().first);
		fComplexOrder.pop_back();
	}
	return fComplexOrder.front().second;
}

// Each character was shaped alone, so the sum contains no kerning. -1 cannot be mistaken for the
// width of an empty text, which is 0.
float
Engine::SimpleWidth(FontData* data, const char* text, int32 length)
{
	float width = 0;
	for (int32 i = 0; i < length;) {
		const CharInfo& info = Char(data, visible_char(decode_utf8(text, length, &i)));
		if (info.kind != kSimpleChar)
			return -1;
		width += info.advance;
	}
	return width;
}

// Layout takes the same two steps, so a string is drawn as wide as it is measured.
float
Engine::Width(FontData* data, const char* text, int32 length)
{
	if (length <= 0)
		return 0;
	float width = SimpleWidth(data, text, length);
	if (width >= 0)
		return width;
	return Complex(data, text, length).width;
}

// A negative length means up to the terminating zero, and a longer one than the text is cut there:
// "abc" gives 3 for -1 and for 10, and 2 for 2.
int32
clamp_length(const char* text, int32 length)
{
	if (text == nullptr)
		return 0;
	int32 size = (int32)strnlen(text, length >= 0 ? (size_t)length : SIZE_MAX);
	return length >= 0 ? std::min(length, size) : size;
}

}  // namespace

namespace BPrivate {

// Writes up to capacity + 1 bytes; target needs that extra one for the terminating zero.
static void
copy_name(char* target, const std::string& name, int32 capacity)
{
	size_t count = std::min(name.size(), (size_t)capacity);
	memcpy(target, name.data(), count);
	target[count] = '\0';
}

void
FontEngine::ResolveFamilyAndStyle(const char* family, const char* style,
	font_family* outFamily, font_style* outStyle, uint16* outFace)
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	const FaceEntry* face = e.Resolve(family, style);
	copy_name(*outFamily, face->family, B_FONT_FAMILY_LENGTH);
	copy_name(*outStyle, face->style, B_FONT_STYLE_LENGTH);
	*outFace = face->face;
}

void
FontEngine::ResolveFamilyAndFace(const char* family, uint16 face, font_family* outFamily,
	font_style* outStyle, uint16* outFace)
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	const FaceEntry* entry = nullptr;
	if (const FamilyEntry* familyEntry = e.MapFamily(family != nullptr ? family : ""))
		entry = e.MatchFace(familyEntry, face);
	// Happens only when no family is listed; Resolve then supplies the fallback face.
	if (entry == nullptr)
		entry = e.Resolve(family, nullptr);
	copy_name(*outFamily, entry->family, B_FONT_FAMILY_LENGTH);
	copy_name(*outStyle, entry->style, B_FONT_STYLE_LENGTH);
	*outFace = entry->face;
}

// The result belongs to the engine and lasts as long as the program. Callers must not free it.
const FontData*
FontEngine::Lookup(const char* family, const char* style, float size)
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	return e.Font(e.Resolve(family, style), size);
}

// Reads only what was settled when data was made, so it takes no lock; the next three functions do
// the same.
void
FontEngine::GetNames(const FontData* data, font_family* family, font_style* style)
{
	copy_name(*family, data->face->family, B_FONT_FAMILY_LENGTH);
	copy_name(*style, data->face->style, B_FONT_STYLE_LENGTH);
}

uint16
FontEngine::Face(const FontData* data)
{
	return data->face->face;
}

bool
FontEngine::IsFixed(const FontData* data)
{
	return data->face->fixed;
}

void
FontEngine::GetHeight(const FontData* data, font_height* height)
{
	*height = data->height;
}

float
FontEngine::StringWidth(const FontData* data, const char* text, int32 length)
{
	length = clamp_length(text, length);
	if (length == 0)
		return 0;
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	// The const is cast away because measuring may add characters to data's cache, under the lock.
	return e.Width(const_cast<FontData*>(data), text, length);
}

float
FontEngine::Layout(const FontData* constData, const char* text, int32 length,
	std::vector<PlacedGlyph>* glyphs)
{
	glyphs->clear();
	length = clamp_length(text, length);
	if (length == 0)
		return 0;
	FontData* data = const_cast<FontData*>(constData);
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	// The height of the box for a missing glyph: an ascent of 12 gives 8.4.
	float boxHeight = data->height.ascent * 0.7f;
	// A width of 0 or more means that each character is simple, so each has a glyph and
	// data->glyphs is not null.
	if (e.SimpleWidth(data, text, length) >= 0) {
		float x = 0;
		for (int32 i = 0; i < length;) {
			const CharInfo& info = e.Char(data, visible_char(decode_utf8(text, length, &i)));
			const GlyphImage* image = e.Image(data->glyphs, info.glyph, info.advance, boxHeight);
			if (image->width > 0)
				glyphs->push_back(PlacedGlyph{image, x, 0});
			x += info.advance;
		}
		return x;
	}
	// Image does not touch the layout cache, so the reference holds throughout the loop.
	const ComplexLayout& layout = e.Complex(data, text, length);
	for (const ComplexGlyph& glyph : layout.glyphs) {
		const GlyphImage* image = e.Image(glyph.cache, glyph.glyph, glyph.width, boxHeight);
		if (image->width > 0)
			glyphs->push_back(PlacedGlyph{image, glyph.x, glyph.y});
	}
	return layout.width;
}

// Keeps whole characters at one or both ends and puts an ellipsis in place of the rest. If not
// even the ellipsis fits, the result is empty. The kept parts are copied from the original bytes,
// so a tab is measured as a space but stays a tab.
void
FontEngine::Truncate(const FontData* constData, const char* text, int32 length, uint32 mode,
	float width, BString* result)
{
	length = clamp_length(text, length);
	FontData* data = const_cast<FontData*>(constData);
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	if (e.Width(data, text, length) <= width) {
		result->SetTo(text, length);
		return;
	}
	float ellipsis = e.Width(data, kEllipsisText, 3);
	if (ellipsis > width || length == 0) {
		result->SetTo("");
		return;
	}

	// Character boundaries and, on the simple path, the advance before each.
	std::vector<int32> offsets;
	offsets.reserve(length + 1);
	for (int32 i = 0; i < length;) {
		offsets.push_back(i);
		decode_utf8(text, length, &i);
	}
	// The end closes the list, so character k runs from offsets[k] to offsets[k + 1].
	offsets.push_back(length);
	int32 count = (int32)offsets.size() - 1;
	std::vector<float> before;
	bool simple = e.SimpleWidth(data, text, length) >= 0;
	if (simple) {
		// Running sums let measure subtract instead of adding again: advances 5, 3 and 6 give 0,
		// 5, 8, 14, and the last two characters measure 14 - 5 = 9.
		before.resize(count + 1, 0);
		for (int32 k = 0; k < count; k++) {
			int32 i = offsets[k];
			const CharInfo& info = e.Char(data, visible_char(decode_utf8(text, length, &i)));
			before[k + 1] = before[k] + info.advance;
		}
	}
	auto measure = [&](int32 from, int32 to) -> float {
		if (from >= to)
			return 0;
		if (simple)
			return before[to] - before[from];
		return e.Width(data, text + offsets[from], offsets[to] - offsets[from]);
	};
	// The most characters n in [0, limit] with fits(n), for a monotone fits.
	auto most = [](int32 limit, auto fits) {
		int32 low = 0;
		int32 high = limit;
		while (low < high) {
			// Rounding up keeps middle above low, so each step narrows the range and the loop
			// ends; between 0 and 5 it tries 3 first.
			int32 middle = (low + high + 1) / 2;
			if (fits(middle))
				low = middle;
			else
				high = middle - 1;
		}
		return low;
	};

	int32 head = 0;
	int32 tail = 0;
	float room = width - ellipsis;
	switch (mode) {
		case B_TRUNCATE_BEGINNING:
			tail = most(count, [&](int32 n) { return measure(count - n, count) <= room; });
			break;
		case B_TRUNCATE_MIDDLE:
		case B_TRUNCATE_SMART:
			// The head gets up to half the room and the tail what the head left: of 90, a head of
			// 42 leaves 48. The limit count - head keeps the two from overlapping.
			head = most(count, [&](int32 n) { return measure(0, n) <= room / 2; });
			tail = most(count - head,
				[&](int32 n) { return measure(count - n, count) <= room - measure(0, head); });
			break;
		case B_TRUNCATE_END:
		default:
			head = most(count, [&](int32 n) { return measure(0, n) <= room; });
			break;
	}

	// Shaped text need not be additive: shorten until the whole fits.
	for (;;) {
		std::string composed(text, offsets[head]);
		composed += kEllipsisText;
		composed.append(text + offsets[count - tail], length - offsets[count - tail]);
		if (simple || head + tail == 0
			|| e.Width(data, composed.c_str(), (int32)composed.size()) <= width) {
			result->SetTo(composed.c_str(), (int32)composed.size());
			return;
		}
		// The longer side gives up a character, the head on a tie. With both at 0 only the
		// ellipsis remains, which was found to fit above.
		if (head >= tail)
			head--;
		else
			tail--;
	}
}

int32
FontEngine::CountFamilies()
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	return (int32)e.fFamilies.size();
}

// The index follows the families' name order, which stays the same while the program runs. flags
// may be null.
status_t
FontEngine::GetFamily(int32 index, font_family* family, uint32* flags)
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	if (family == nullptr || index < 0 || index >= (int32)e.fFamilies.size())
		return B_BAD_VALUE;
	copy_name(*family, e.fFamilies[index].name, B_FONT_FAMILY_LENGTH);
	if (flags != nullptr)
		*flags = e.fFamilies[index].flags;
	return B_OK;
}

// Looks for the family itself, case aside, without mapping it to another: one that is not
// installed has 0 styles.
int32
FontEngine::CountStyles(const char* family)
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	const FamilyEntry* entry = family != nullptr ? e.FindFamily(family) : nullptr;
	return entry != nullptr ? (int32)entry->faces.size() : 0;
}

// The index follows the order of the style names. face and flags may be null, and nothing is
// written when an error is returned.
status_t
FontEngine::GetStyle(const char* family, int32 index, font_style* style, uint16* face,
	uint32* flags)
{
	Engine& e = engine();
	std::lock_guard<std::mutex> lock(e.fLock);
	const FamilyEntry* entry = family != nullptr ? e.FindFamily(family) : nullptr;
	if (entry == nullptr)
		return B_NAME_NOT_FOUND;
	if (style == nullptr || index < 0 || index >= (int32)entry->faces.size())
		return B_BAD_VALUE;
	const FaceEntry* faceEntry = entry->faces[index];
	copy_name(*style, faceEntry->style, B_FONT_STYLE_LENGTH);
	if (face != nullptr)
		*face = faceEntry->face;
	if (flags != nullptr)
		*flags = faceEntry->fixed ? B_IS_FIXED : 0;
	return B_OK;
}

}  // namespace BPrivate
