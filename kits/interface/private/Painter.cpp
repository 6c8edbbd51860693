/*
 * Draws lines, shapes, text and bitmaps in software into a 32-bit pixel buffer. Public calls turn
 * view coordinates into target pixels through the state's scale and fOrigin, and copy the colours
 * and mode they need into a Paint. Rects and one-pixel lines become spans directly; thick lines,
 * curves, polygons and glyphs are first gathered in an 8-bit coverage Mask, partly with cairo's
 * help, and composited afterwards. Both routes are cut by the banded clip list and end in
 * _CompositeSpan. Setting a target resets the clip to the whole buffer, so a caller's own clipping
 * has to follow it.
 */
#include "Painter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include "Bitmap.h"
#include "FontEngine.h"
#include "PixelFormats.h"
#include "ScreenPrivate.h"

// The blending code shifts whole uint32 values while the bitmap code reads single bytes; the two
// views of a pixel agree only on a little-endian machine.
static_assert(std::endian::native == std::endian::little,
	"32-bit pixels are B, G, R, A bytes in memory");

namespace BPrivate {

// The colours, mode and pattern of one drawing call. allSet and noneSet must match bits, because
// _CompositeSpan trusts them and skips the pattern test for solid fills. The defaults describe a
// plain copy of the high colour, so InvertRect and EraseRect only set what differs.
struct Painter::Paint {
	drawing_mode mode = B_OP_COPY;
	rgb_color high = {0, 0, 0, 255};
	rgb_color low = {255, 255, 255, 255};
	bool constantAlpha = false;
	bool composite = false;
	pattern bits = B_SOLID_HIGH;
	bool allSet = true;
	bool noneSet = false;
};

// Coverage of a shape over a rect of target pixels: 0 is outside, 255 inside.
struct Painter::Mask {
	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	int32 stride = 0;
	std::vector<uint8> data;

	// Both edges of the bounds are included, so a rect from 3 to 3 is one pixel wide. An empty
	// rect returns false before any storage exists, and callers give up drawing at that point.
	bool Init(const clipping_rect& bounds)
	{
		if (bounds.right < bounds.left || bounds.bottom < bounds.top)
			return false;
		left = bounds.left;
		top = bounds.top;
		width = bounds.right - bounds.left + 1;
		height = bounds.bottom - bounds.top + 1;
		// Cairo pads A8 rows to its own alignment: a width of 5 gives a stride of 8. Row
		// arithmetic therefore has to use stride, not width.
		stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
		data.assign((size_t)stride * height, 0);
		return true;
	}
	clipping_rect Bounds() const
	{
		return clipping_rect{left, top, left + width - 1, top + height - 1};
	}
	bool Contains(int32 x, int32 y) const
	{
		return x >= left && y >= top && x < left + width && y < top + height;
	}
	// Does no range check; (x, y) must lie inside Bounds(). Get() answers 0 outside instead.
	uint8& At(int32 x, int32 y) { return data[(size_t)(y - top) * stride + (x - left)]; }
	uint8 Get(int32 x, int32 y) const
	{
		return Contains(x, y) ? data[(size_t)(y - top) * stride + (x - left)] : 0;
	}
	const uint8* Row(int32 y) const { return data.data() + (size_t)(y - top) * stride; }
};

}  // namespace BPrivate

using namespace BPrivate;

namespace {

inline uint32
div255(uint32 value)
{
	// round(value / 255) for value <= 255 * 255
	value += 128;
	// The shifts stand in for the division: 255 * 128 = 32640 becomes 32768 with the 128 added,
	// then 32896, and the last shift gives 128.
	return (value + (value >> 8)) >> 8;
}

inline uint32
pack(uint32 r, uint32 g, uint32 b, uint32 a)
{
	return b | (g << 8) | (r << 16) | (a << 24);
}

inline uint32
pack(rgb_color c, bool hasAlpha)
{
	// A target without alpha gets 255 in its top byte whatever alpha the colour carries.
	return pack(c.red, c.green, c.blue, hasAlpha ? c.alpha : 255);
}

// Straight-alpha source over destination.
inline uint32
composite(uint32 sr, uint32 sg, uint32 sb, uint32 sa, uint32 dr, uint32 dg, uint32 db,
	uint32 da)
{
	// dw is the weight the destination keeps under the source. White with alpha 128 over opaque
	// black gives dw = 127 and outA = 255, so each channel becomes (255 * 128 + 127) / 255 = 128.
	uint32 dw = div255(da * (255 - sa));
	uint32 outA = sa + dw;
	// Source and destination are both fully transparent; going on would divide by zero.
	if (outA == 0)
		return 0;
	uint32 half = outA / 2;
	return pack((sr * sa + dr * dw + half) / outA, (sg * sa + dg * dw + half) / outA,
		(sb * sa + db * dw + half) / outA, outA);
}

inline bool
same_rgb(uint32 r, uint32 g, uint32 b, rgb_color c)
{
	return r == c.red && g == c.green && b == c.blue;
}

// One pixel of a shape, text or bitmap. s is the source colour (the high or
// low colour by the pattern bit, or the bitmap's pixel), set whether the
// pattern bit is set (always for bitmap pixels), c the coverage.
inline void
blend_pixel(uint32* pixel, rgb_color s, bool set, uint32 c, const Painter::Paint& paint,
	bool hasAlpha)
{
	uint32 d = *pixel;
	uint32 db = d & 0xff;
	uint32 dg = (d >> 8) & 0xff;
	uint32 dr = (d >> 16) & 0xff;
	uint32 da = hasAlpha ? d >> 24 : 255;
	uint32 rr;
	uint32 rg;
	uint32 rb;
	// Modes that do not assign ra below, from invert and select to min and max, keep the
	// destination's alpha.
	uint32 ra = da;
	switch (paint.mode) {
		case B_OP_COPY:
			// Copy does not look at set, so clear pattern bits paint the low colour here, whereas
			// over and erase leave those pixels untouched.
			rr = s.red;
			rg = s.green;
			rb = s.blue;
			ra = s.alpha;
			break;
		case B_OP_OVER:
			if (!set)
				return;
			rr = s.red;
			rg = s.green;
			rb = s.blue;
			ra = s.alpha;
			break;
		case B_OP_ERASE:
			if (!set)
				return;
			rr = paint.low.red;
			rg = paint.low.green;
			rb = paint.low.blue;
			ra = paint.low.alpha;
			break;
		case B_OP_INVERT:
			if (!set)
				return;
			rr = 255 - dr;
			rg = 255 - dg;
			rb = 255 - db;
			break;
		case B_OP_SELECT: {
			if (!set)
				return;
			const rgb_color* other;
			// Swaps the two state colours and leaves other pixels alone. Alpha takes no part in
			// the comparison. If high and low have the same RGB, the pixel's colour stays as it
			// is.
			if (same_rgb(dr, dg, db, paint.high))
				other = &paint.low;
			else if (same_rgb(dr, dg, db, paint.low))
				other = &paint.high;
			else
				return;
			rr = other->red;
			rg = other->green;
			rb = other->blue;
			break;
		}
		case B_OP_ADD:
			rr = std::min<uint32>(255, dr + s.red);
			rg = std::min<uint32>(255, dg + s.green);
			rb = std::min<uint32>(255, db + s.blue);
			break;
		case B_OP_SUBTRACT:
			rr = dr > s.red ? dr - s.red : 0;
			rg = dg > s.green ? dg - s.green : 0;
			rb = db > s.blue ? db - s.blue : 0;
			break;
		case B_OP_BLEND:
			// Adding 1 rounds halves up: 10 and 13 give 12.
			rr = (dr + s.red + 1) / 2;
			rg = (dg + s.green + 1) / 2;
			rb = (db + s.blue + 1) / 2;
			break;
		case B_OP_MIN:
			rr = std::min<uint32>(dr, s.red);
			rg = std::min<uint32>(dg, s.green);
			rb = std::min<uint32>(db, s.blue);
			break;
		case B_OP_MAX:
			rr = std::max<uint32>(dr, s.red);
			rg = std::max<uint32>(dg, s.green);
			rb = std::max<uint32>(db, s.blue);
			break;
		case B_OP_ALPHA: {
			if (!set)
				return;
			// Coverage is folded into the alpha here, which is why this case returns instead of
			// reaching the coverage step at the end; partly covered pixels would be weakened twice
			// otherwise. Alpha 128 at coverage 128 gives 64. With constant alpha the high colour's
			// alpha counts even for bitmap pixels and low-colour pixels.
			uint32 alpha = div255((paint.constantAlpha ? paint.high.alpha : s.alpha) * c);
			if (alpha == 0)
				return;
			// Only the composite function on a target with alpha can change the stored alpha. The
			// other branch mixes the colours by the source alpha and writes da back.
			if (hasAlpha && paint.composite) {
				*pixel = composite(s.red, s.green, s.blue, alpha, dr, dg, db, da);
			} else {
				uint32 keep = 255 - alpha;
				*pixel = pack(div255(s.red * alpha + dr * keep), div255(s.green * alpha + dg * keep),
					div255(s.blue * alpha + db * keep), da);
			}
			return;
		}
		default:
			return;
	}
	if (!hasAlpha)
		ra = 255;
	// Full coverage replaces the pixel outright, alpha included. Partial coverage lays the mode's
	// result over the old pixel, weighted by coverage times ra, so edges blend in modes that know
	// nothing of coverage.
	if (c >= 255) {
		*pixel = pack(rr, rg, rb, ra);
		return;
	}
	*pixel = composite(rr, rg, rb, div255(c * ra), dr, dg, db, da);
}

inline int32
round_to_pixel(float value)
{
	constexpr float kLimit = 1 << 30;
	// Negated so that NaN fails the test too and takes the lower limit; converting NaN to an
	// integer is undefined. Limiting values to 2^30 also leaves int32 headroom for pen widths and
	// glyph offsets added later.
	if (!(value > -kLimit))
		return -(1 << 30);
	if (value > kLimit)
		return 1 << 30;
	// Halves go up on both sides of zero: 2.5 becomes 3 and -0.5 becomes 0. A plain cast would cut
	// toward zero and shift negative coordinates.
	return (int32)std::floor(value + 0.5f);
}

inline clipping_rect
intersect(const clipping_rect& a, const clipping_rect& b)
{
	// Rects that do not meet give an inverted result: columns 0 to 4 against 8 to 9 yield left 8,
	// right 4. Test it with is_empty before computing a width from it.
	return clipping_rect{std::max(a.left, b.left), std::max(a.top, b.top),
		std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

inline bool
is_empty(const clipping_rect& r)
{
	return r.right < r.left || r.bottom < r.top;
}

inline clipping_rect
inflate(const clipping_rect& r, int32 by)
{
	return clipping_rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// floor(numerator / denominator) for a positive denominator.
inline int64
floor_div(int64 numerator, int64 denominator)
{
	// C++ division cuts toward zero, so -7 / 2 gives -3 with a remainder and the step below lowers
	// it to -4. Lines that run upwards or to the left need this to round like the others.
	int64 q = numerator / denominator;
	if ((numerator % denominator) != 0 && numerator < 0)
		q--;
	return q;
}

// The pixel on row (or column) t of a one-pixel line whose major axis runs
// from a0 to a1 (a0 < a1) while the other goes from b0 to b1: the nearest,
// halves rounding up.
inline int32
line_minor(int64 t, int64 a0, int64 a1, int64 b0, int64 b1)
{
	// The span added to the numerator is half of the divisor, which turns the floor into rounding.
	// From (0, 0) to (4, 1), t = 1 gives 6 / 8 = 0 and t = 2 gives 8 / 8 = 1. The result depends
	// on t alone, not on earlier steps, and the span must not be zero.
	int64 span = a1 - a0;
	return (int32)(b0 + floor_div(2 * (t - a0) * (b1 - b0) + span, 2 * span));
}

// Lends a Mask's bytes to cairo for the length of a scope. The context must be gone before the
// mask is read, as the destructor flushes the drawing, and mask.data must not be reallocated while
// it lives. The translation lets callers draw in target coordinates; with antialiasing off,
// coverage comes out as 0 or 255.
class MaskContext {
public:
	MaskContext(Painter::Mask& mask)
	{
		fSurface = cairo_image_surface_create_for_data(mask.data.data(), CAIRO_FORMAT_A8,
			mask.width, mask.height, mask.stride);
		fContext = cairo_create(fSurface);
		cairo_set_antialias(fContext, CAIRO_ANTIALIAS_NONE);
		cairo_translate(fContext, -mask.left, -mask.top);
		cairo_set_source_rgba(fContext, 0, 0, 0, 1);
	}
	~MaskContext()
	{
		cairo_destroy(fContext);
		cairo_surface_flush(fSurface);
		cairo_surface_destroy(fSurface);
	}
	cairo_t* operator*() const { return fContext; }

private:
	cairo_surface_t* fSurface;
	cairo_t* fContext;
};

// Draws a unit circle's arc under a scaled transform. The transform is restored before the caller
// strokes, because the pen would otherwise be stretched along with the ellipse. With negative set,
// the angle runs downwards from from to to.
void
ellipse_arc_path(cairo_t* cr, double cx, double cy, double rx, double ry, double from,
	double to, bool negative = false)
{
	cairo_save(cr);
	cairo_translate(cr, cx, cy);
	// A zero scale would make the matrix singular and put the context into an error state, in
	// which cairo ignores all later drawing.
	cairo_scale(cr, std::max(rx, 1e-3), std::max(ry, 1e-3));
	if (negative)
		cairo_arc_negative(cr, 0, 0, 1, from, to);
	else
		cairo_arc(cr, 0, 0, 1, from, to);
	cairo_restore(cr);
}

void
round_rect_path(cairo_t* cr, double l, double t, double r, double b, double rx, double ry)
{
	// Radii beyond half a side are cut so that opposite corners meet instead of crossing: a box 10
	// wide and 20 high with radii of 8 gets 5 and 8.
	rx = std::min(rx, (r - l) / 2);
	ry = std::min(ry, (b - t) / 2);
	if (rx <= 0 || ry <= 0) {
		cairo_rectangle(cr, l, t, r - l, b - t);
		return;
	}
	// Without this, cairo would join the first arc to whatever point the path had reached before.
	cairo_new_sub_path(cr);
	// The four quarter arcs run clockwise from the top right. Cairo links the end of one to the
	// start of the next with a straight line, and those lines are the sides, so the order matters.
	ellipse_arc_path(cr, r - rx, t + ry, rx, ry, -M_PI / 2, 0);
	ellipse_arc_path(cr, r - rx, b - ry, rx, ry, 0, M_PI / 2);
	ellipse_arc_path(cr, l + rx, b - ry, rx, ry, M_PI / 2, M_PI);
	ellipse_arc_path(cr, l + rx, t + ry, rx, ry, M_PI, 3 * M_PI / 2);
	cairo_close_path(cr);
}

// Keeps the pixels of the mask that have a neighbour outside it: a one-pixel
// outline lying inside the filled shape.
void
keep_outline(Painter::Mask& mask)
{
	// The tests read this copy. Clearing pixels in the mask while reading the same data would make
	// their neighbours look like edge pixels.
	std::vector<uint8> filled = mask.data;
	auto inside = [&](int32 x, int32 y) {
		// Pixels beyond the mask count as outside, so a shape cut off by the mask gets a false
		// outline along the cut. Callers therefore make the mask reach one pixel past the clip
		// frame, where that outline is not composited.
		if (!mask.Contains(x, y))
			return false;
		return filled[(size_t)(y - mask.top) * mask.stride + (x - mask.left)] != 0;
	};
	for (int32 y = mask.top; y < mask.top + mask.height; y++) {
		for (int32 x = mask.left; x < mask.left + mask.width; x++) {
			if (!inside(x, y))
				continue;
			// Only the four direct neighbours count. A pixel whose sole gap is diagonal is
			// cleared, which keeps the outline thin and lets its steps touch at the corners.
			if (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1))
				mask.At(x, y) = 0;
		}
	}
}

void
set_cairo_line(cairo_t* cr, int32 width, cap_mode cap, join_mode join, float miterLimit)
{
	cairo_set_line_width(cr, width);
	switch (cap) {
		case B_ROUND_CAP:
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
			break;
		case B_SQUARE_CAP:
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
			break;
		default:
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
			break;
	}
	switch (join) {
		case B_ROUND_JOIN:
			cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
			break;
		// Cairo has no butt or square joins, so both are drawn as bevels.
		case B_BEVEL_JOIN:
		case B_BUTT_JOIN:
		case B_SQUARE_JOIN:
			cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
			break;
		default:
			cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
			cairo_set_miter_limit(cr, std::max(1.0f, miterLimit));
			break;
	}
}

// Whether (x, y) lies in the arc from start through span degrees
// (counter-clockwise, y pointing down) of an ellipse centred at (cx, cy).
bool
in_arc(double x, double y, double cx, double cy, double rx, double ry, double start,
	double span)
{
	// Dividing by the radii measures angles on the unit circle, the same way ellipse_arc_path
	// scales its arcs, so thin, filled and thick arcs end at matching places. dy is flipped
	// because y grows downwards while angles count counter-clockwise.
	double dx = (x - cx) / std::max(rx, 1e-6);
	double dy = (cy - y) / std::max(ry, 1e-6);
	// The centre has no direction, so it belongs to every arc.
	if (dx == 0 && dy == 0)
		return true;
	double angle = std::atan2(dy, dx) * 180.0 / M_PI;
	// Brings the distance from start into 0 to 360. A start of 350 and an angle of 10 give -340,
	// then 20, which lies within a span of 30.
	double offset = std::fmod(angle - start, 360.0);
	if (offset < 0)
		offset += 360.0;
	return offset <= span + 1e-9;
}

}  // namespace

PixelBuffer
PixelBuffer::ForBitmap(BBitmap* bitmap)
{
	// The buffer points into the bitmap's own bits and copies nothing, so it must not be used
	// after the bitmap is gone. Other colour spaces get the default buffer back.
	PixelBuffer buffer;
	if (bitmap == nullptr || !bitmap->IsValid()
		|| (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32))
		return buffer;
	buffer.bits = static_cast<uint8*>(bitmap->Bits());
	buffer.width = bitmap->Bounds().IntegerWidth() + 1;
	buffer.height = bitmap->Bounds().IntegerHeight() + 1;
	buffer.bytesPerRow = bitmap->BytesPerRow();
	// Holds for B_RGB32 as well, so drawing treats the fourth byte as alpha in both spaces.
	buffer.hasAlpha = true;
	// Bounds are whole pixels for every bitmap made from integer rects; keep
	// to what the bits hold otherwise.
	if ((int64)buffer.bytesPerRow * buffer.height > bitmap->BitsLength())
		buffer.height = bitmap->BitsLength() / std::max<int32>(1, buffer.bytesPerRow);
	// A row too short for its width would let the last columns run into the next row.
	if (buffer.width * 4 > buffer.bytesPerRow)
		buffer.width = buffer.bytesPerRow / 4;
	return buffer;
}

PixelBuffer
PixelBuffer::ForSurface(cairo_surface_t* surface)
{
	PixelBuffer buffer;
	if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
		return buffer;
	cairo_format_t format = cairo_image_surface_get_format(surface);
	if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
		return buffer;
	// Cairo may still hold drawing back; it has to reach memory before the pixels are touched
	// directly.
	cairo_surface_flush(surface);
	buffer.bits = cairo_image_surface_get_data(surface);
	buffer.width = cairo_image_surface_get_width(surface);
	buffer.height = cairo_image_surface_get_height(surface);
	buffer.bytesPerRow = cairo_image_surface_get_stride(surface);
	// Cairo stores ARGB32 premultiplied, while the blending here uses straight colours. Treating
	// the surface as opaque makes blended pixels end with alpha 255, where the two forms are
	// equal.
	buffer.hasAlpha = false;
	return buffer;
}

Painter::Painter()
	:
	fState(&fDefaultState)
{
}

Painter::~Painter() = default;

void
Painter::SetTarget(const PixelBuffer& target)
{
	fTarget = target;
	// The old clip was cut to the old buffer and could reach outside the new one, and spans are
	// written without a further bounds check.
	SetClipping(nullptr);
}

void
Painter::SetClipping(const BRegion* region)
{
	// From here until a rect survives, the clip is empty and fClipFrame is inverted. Drawing code
	// tests the frame with is_empty and so writes nothing when the target is invalid or the region
	// misses it.
	fClip.clear();
	fClipFrame = clipping_rect{0, 0, -1, -1};
	if (!fTarget.IsValid())
		return;
	clipping_rect bounds{0, 0, fTarget.width - 1, fTarget.height - 1};
	if (region == nullptr) {
		fClip.push_back(bounds);
	} else {
		// Cutting banded rects by one rect keeps them banded.
		for (const clipping_rect& rect : region->Rects()) {
			clipping_rect cut = intersect(rect, bounds);
			if (!is_empty(cut))
				fClip.push_back(cut);
		}
	}
	if (fClip.empty())
		return;
	// The loop leaves top out because banded rects are sorted from top to bottom, so the first one
	// already has the smallest.
	fClipFrame = fClip.front();
	for (const clipping_rect& rect : fClip) {
		fClipFrame.left = std::min(fClipFrame.left, rect.left);
		fClipFrame.right = std::max(fClipFrame.right, rect.right);
		fClipFrame.bottom = std::max(fClipFrame.bottom, rect.bottom);
	}
}

// #pragma mark - primitives

void
Painter::StrokeLine(BPoint start, BPoint end, const pattern& p)
{
	_Line(start, end, _StatePaint(p));
	// Stored in view coordinates and without regard to clipping, so a chain of StrokeLine(end)
	// calls continues correctly through hidden parts.
	fState->penLocation = end;
}

void
Painter::StrokeLine(BPoint end, const pattern& p)
{
	StrokeLine(fState->penLocation, end, p);
}

void
Painter::StrokeRect(BRect rect, const pattern& p)
{
	_StrokeBox(_ToTargetRect(rect), _StatePaint(p));
}

void
Painter::FillRect(BRect rect, const pattern& p)
{
	_CompositeRect(_ToTargetRect(rect), _StatePaint(p));
}

void
Painter::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	// Radii are lengths, not positions: they take the scale but not the origin, which
	// _ToTargetRect adds to the rect.
	float scale = fState->scale;
	_RoundRect(_ToTargetRect(rect), xRadius * scale, yRadius * scale, false, _StatePaint(p));
}

void
Painter::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	float scale = fState->scale;
	_RoundRect(_ToTargetRect(rect), xRadius * scale, yRadius * scale, true, _StatePaint(p));
}

void
Painter::StrokeEllipse(BRect rect, const pattern& p)
{
	_Ellipse(_ToTargetRect(rect), false, _StatePaint(p), false, 0, 0);
}

void
Painter::StrokeEllipse(BPoint center, float xRadius, float yRadius, const pattern& p)
{
	StrokeEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), p);
}

void
Painter::FillEllipse(BRect rect, const pattern& p)
{
	_Ellipse(_ToTargetRect(rect), true, _StatePaint(p), false, 0, 0);
}

void
Painter::FillEllipse(BPoint center, float xRadius, float yRadius, const pattern& p)
{
	FillEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), p);
}

void
Painter::StrokeArc(BRect rect, float startAngle, float arcAngle, const pattern& p)
{
	_Ellipse(_ToTargetRect(rect), false, _StatePaint(p), true, startAngle, arcAngle);
}

void
Painter::StrokeArc(BPoint center, float xRadius, float yRadius, float startAngle,
	float arcAngle, const pattern& p)
{
	StrokeArc(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), startAngle, arcAngle, p);
}

void
Painter::FillArc(BRect rect, float startAngle, float arcAngle, const pattern& p)
{
	_Ellipse(_ToTargetRect(rect), true, _StatePaint(p), true, startAngle, arcAngle);
}

void
Painter::FillArc(BPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
	const pattern& p)
{
	FillArc(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
		center.y + yRadius), startAngle, arcAngle, p);
}

void
Painter::StrokeTriangle(BPoint a, BPoint b, BPoint c, const pattern& p)
{
	BPoint points[3] = {a, b, c};
	StrokePolygon(points, 3, true, p);
}

void
Painter::FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p)
{
	BPoint points[3] = {a, b, c};
	FillPolygon(points, 3, p);
}

void
Painter::StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& p)
{
	_Polygon(points, count, closed, false, _StatePaint(p));
}

void
Painter::FillPolygon(const BPoint* points, int32 count, const pattern& p)
{
	_Polygon(points, count, true, true, _StatePaint(p));
}

void
Painter::BeginLineArray(int32 count)
{
	fLineArray.clear();
	// The count is only a hint for the reservation. A zero, negative or huge count skips it, and
	// AddLine accepts more lines than announced.
	if (count > 0 && count < 1 << 20)
		fLineArray.reserve(count);
	fInLineArray = true;
}

void
Painter::AddLine(BPoint start, BPoint end, rgb_color color)
{
	// Lines added outside BeginLineArray and EndLineArray are dropped.
	if (!fInLineArray)
		return;
	fLineArray.push_back(Line{start, end, color});
}

void
Painter::EndLineArray()
{
	// Drawing mode, pen and scale are those in force now, not when each line was added; only the
	// colour was recorded per line. Going through _Line directly leaves the pen location where it
	// was.
	Paint paint = _StatePaint(B_SOLID_HIGH);
	for (const Line& line : fLineArray) {
		paint.high = line.color;
		_Line(line.start, line.end, paint);
	}
	fLineArray.clear();
	fInLineArray = false;
}

void
Painter::FillRegion(const BRegion* region, const pattern& p)
{
	if (region == nullptr)
		return;
	Paint paint = _StatePaint(p);
	for (int32 i = 0; i < region->CountRects(); i++)
		_CompositeRect(_ToTargetRect(region->RectAt(i)), paint);
}

void
Painter::InvertRect(BRect rect)
{
	// Starts from the defaults instead of the state, so the current mode, colours and pattern have
	// no influence. The state's scale and the origin still apply.
	Paint paint;
	paint.mode = B_OP_INVERT;
	_CompositeRect(_ToTargetRect(rect), paint);
}

void
Painter::EraseRect(BRect rect, rgb_color color)
{
	// Copy mode stores the colour as given, including its alpha on a target that has one, rather
	// than blending it.
	Paint paint;
	paint.mode = B_OP_COPY;
	paint.high = color;
	_CompositeRect(_ToTargetRect(rect), paint);
}

// #pragma mark - text

float
Painter::DrawString(const char* text, int32 length, BPoint baseline)
{
	DrawState& state = *fState;
	// The advance is divided by this further down, so zero must not get through.
	float scale = state.scale > 0 ? state.scale : 1.0f;
	BFont scaled;
	const BFont* font = &state.font;
	// Text is laid out at its final pixel size instead of stretching glyph images. The advance is
	// then brought back to view units: at scale 2, a 12-point font is laid out at 24, and 80
	// pixels of advance move the pen by 40.
	if (scale != 1.0f) {
		scaled = state.font;
		scaled.SetSize(state.font.Size() * scale);
		font = &scaled;
	}
	std::vector<PlacedGlyph> glyphs;
	float advance = FontEngine::Layout(FontAccess::Data(*font), text, length, &glyphs);
	advance /= scale;
	// Set before the early returns, so the next string starts in the right place even when this
	// one is not visible.
	state.penLocation = BPoint(baseline.x + advance, baseline.y);
	if (is_empty(fClipFrame))
		return advance;

	BPoint origin = _ToTarget(baseline);
	// Glyph origins sit on the bottom edge of the baseline row.
	int32 baseRow = round_to_pixel(origin.y) + 1;
	// Starts inside out, so the first line or glyph sets all four sides.
	clipping_rect bounds = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
	std::vector<clipping_rect> lines;
	uint16 face = font->Face();
	int32 lineLeft = round_to_pixel(origin.x);
	int32 lineRight = round_to_pixel(origin.x + advance * scale) - 1;
	if ((face & (B_UNDERSCORE_FACE | B_STRIKEOUT_FACE)) != 0 && lineRight >= lineLeft) {
		font_height height;
		font->GetHeight(&height);
		// baseRow - 1 is the baseline's own row. At size 12 the underline is 1 pixel thick and
		// lies 1 row below the baseline; at size 28 it is 2 thick and starts 3 rows below. The
		// lower limits of 1 keep it visible and off the baseline for tiny fonts.
		int32 thickness = std::max<int32>(1, (int32)std::lround(font->Size() / 14));
		if ((face & B_UNDERSCORE_FACE) != 0) {
			int32 top = baseRow - 1 + std::max<int32>(1, (int32)std::lround(font->Size() / 10));
			lines.push_back(clipping_rect{lineLeft, top, lineRight, top + thickness - 1});
		}
		if ((face & B_STRIKEOUT_FACE) != 0) {
			int32 top = baseRow - 1 - (int32)std::lround(height.ascent * 0.3f);
			lines.push_back(clipping_rect{lineLeft, top, lineRight, top + thickness - 1});
		}
	}
	// With a sink set, the text is recorded instead of rasterised, with the scaled font and the
	// origin in target pixels. Clearing the glyphs leaves only the underline and strikeout to be
	// drawn here.
	if (fTextSink != nullptr && !glyphs.empty()) {
		fTextSink->push_back(TextRun{std::string(text, (size_t)std::max<int32>(length, 0)), *font,
			origin, state.highColor, fClipFrame});
		glyphs.clear();
	}
	if (glyphs.empty() && lines.empty())
		return advance;
	for (const clipping_rect& line : lines) {
		bounds.left = std::min(bounds.left, line.left);
		bounds.top = std::min(bounds.top, line.top);
		bounds.right = std::max(bounds.right, line.right);
		bounds.bottom = std::max(bounds.bottom, line.bottom);
	}
	struct Placed {
		const GlyphImage* image;
		int32 x;
		int32 y;
	};
	std::vector<Placed> placed;
	placed.reserve(glyphs.size());
	for (const PlacedGlyph& glyph : glyphs) {
		int32 x = round_to_pixel(origin.x + glyph.x) + glyph.image->left;
		int32 y = baseRow + round_to_pixel(glyph.y) + glyph.image->top;
		placed.push_back(Placed{glyph.image, x, y});
		bounds.left = std::min(bounds.left, x);
		bounds.top = std::min(bounds.top, y);
		bounds.right = std::max(bounds.right, x + glyph.image->width - 1);
		bounds.bottom = std::max(bounds.bottom, y + glyph.image->height - 1);
	}
	Mask mask;
	// The mask covers just the visible part of the text, so a long string that is mostly clipped
	// costs little. Init fails when nothing is visible.
	if (!mask.Init(intersect(bounds, fClipFrame)))
		return advance;
	bool antialias = (font->Flags() & B_DISABLE_ANTIALIASING) == 0;
	for (const Placed& glyph : placed) {
		const GlyphImage& image = *glyph.image;
		clipping_rect area = intersect(clipping_rect{glyph.x, glyph.y,
			glyph.x + image.width - 1, glyph.y + image.height - 1}, mask.Bounds());
		for (int32 y = area.top; y <= area.bottom; y++) {
			const uint8* source = &image.coverage[(size_t)(y - glyph.y) * image.width];
			for (int32 x = area.left; x <= area.right; x++) {
				uint8 coverage = source[x - glyph.x];
				if (!antialias)
					coverage = coverage >= 128 ? 255 : 0;
				uint8& target = mask.At(x, y);
				// Neighbouring glyphs may overlap. Keeping the larger coverage and compositing the
				// string once means shared pixels are not blended twice, which would show with
				// alpha or inverting modes.
				target = std::max(target, coverage);
			}
		}
	}
	for (const clipping_rect& line : lines) {
		clipping_rect area = intersect(line, mask.Bounds());
		for (int32 y = area.top; y <= area.bottom; y++) {
			for (int32 x = area.left; x <= area.right; x++)
				mask.At(x, y) = 255;
		}
	}
	// Text is painted in solid high, as there is no pattern argument to apply.
	_CompositeMask(mask, _StatePaint(B_SOLID_HIGH));
	return advance;
}

float
Painter::DrawString(const char* text, int32 length)
{
	return DrawString(text, length, fState->penLocation);
}

// #pragma mark - bitmaps

void
Painter::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	BRect bounds = bitmap->Bounds();
	BRect destination = bounds.OffsetToCopy(where);
	DrawBitmap(bitmap, bounds, destination);
}

void
Painter::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void
Painter::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	if (bitmap == nullptr || !bitmap->IsValid() || is_empty(fClipFrame))
		return;
	BRect bounds = bitmap->Bounds();
	int32 bitmapWidth = (int32)std::lround(bounds.Width()) + 1;
	int32 bitmapHeight = (int32)std::lround(bounds.Height()) + 1;
	// Made relative to the bitmap's bounds, so that column 0 is the first pixel in memory even
	// when the bounds do not start at 0.
	clipping_rect from = BRegion::ToClippingRect(source.OffsetByCopy(-bounds.left, -bounds.top));
	clipping_rect to = _ToTargetRect(destination);
	if (is_empty(from) || is_empty(to))
		return;
	int64 fromWidth = (int64)from.right - from.left + 1;
	int64 fromHeight = (int64)from.bottom - from.top + 1;
	int64 toWidth = (int64)to.right - to.left + 1;
	int64 toHeight = (int64)to.bottom - to.top + 1;

	color_space space = bitmap->ColorSpace();
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	int32 rowBytes = bitmap->BytesPerRow();
	const rgb_color* palette = palette_colors();
	Paint paint = _StatePaint(B_SOLID_HIGH);
	bool copy = paint.mode == B_OP_COPY;
	bool hasAlpha = fTarget.hasAlpha;

	clipping_rect visible = intersect(to, fClipFrame);
	if (is_empty(visible))
		return;
	// Nearest source column for every visible target column.
	std::vector<int32> columns(visible.right - visible.left + 1);
	for (int32 x = visible.left; x <= visible.right; x++) {
		// Samples at the centre of the target pixel: 2 source columns spread over 4 target columns
		// give offsets 0, 0, 1, 1. The offset is taken from the whole destination rather than its
		// visible part, so clipping does not shift the picture. Columns outside the bitmap are
		// stored as they come and skipped in the pixel loop.
		int64 offset = ((2 * (int64)(x - to.left) + 1) * fromWidth) / (2 * toWidth);
		columns[x - visible.left] = (int32)(from.left + offset);
	}

	size_t first;
	size_t last;
	_ClipRange(visible.top, visible.bottom, &first, &last);
	for (size_t i = first; i < last; i++) {
		clipping_rect area = intersect(fClip[i], visible);
		if (is_empty(area))
			continue;
		for (int32 y = area.top; y <= area.bottom; y++) {
			int64 sourceY
				= from.top + ((2 * (int64)(y - to.top) + 1) * fromHeight) / (2 * toHeight);
			// The source rect may reach beyond the bitmap; target rows that map there keep their
			// old content.
			if (sourceY < 0 || sourceY >= bitmapHeight)
				continue;
			const uint8* sourceRow = bits + sourceY * rowBytes;
			uint32* targetRow = reinterpret_cast<uint32*>(fTarget.bits + (size_t)y * fTarget.bytesPerRow);
			for (int32 x = area.left; x <= area.right; x++) {
				int32 sourceX = columns[x - visible.left];
				if (sourceX < 0 || sourceX >= bitmapWidth)
					continue;
				rgb_color color;
				bool transparent;
				switch (space) {
					case B_CMAP8: {
						uint8 index = sourceRow[sourceX];
						color = palette[index];
						transparent = index == B_TRANSPARENT_MAGIC_CMAP8;
						break;
					}
					case B_RGB32:
					case B_RGBA32: {
						const uint8* p = sourceRow + 4 * sourceX;
						color = rgb_color{p[2], p[1], p[0], p[3]};
						// B_RGB32 knows a special transparent colour besides zero alpha, while
						// B_RGBA32 goes by alpha alone.
						transparent = color.alpha == 0
							|| (space == B_RGB32 && same_rgb(p[2], p[1], p[0], B_TRANSPARENT_32_BIT));
						break;
					}
					default:
						color = read_pixel(space, sourceRow, sourceX);
						transparent = color.alpha == 0;
						break;
				}
				// Only copy mode carries transparent pixels over. The test has to come before
				// blending, since constant alpha would ignore the pixel's own alpha and paint it.
				if (transparent && !copy)
					continue;
				blend_pixel(&targetRow[x], color, true, 255, paint, hasAlpha);
			}
		}
	}
}

void
Painter::CopyBits(BRect source, BRect destination)
{
	if (!fTarget.IsValid() || is_empty(fClipFrame))
		return;
	clipping_rect from = _ToTargetRect(source);
	clipping_rect to = _ToTargetRect(destination);
	if (is_empty(from) || is_empty(to))
		return;
	clipping_rect bounds{0, 0, fTarget.width - 1, fTarget.height - 1};
	// The source is limited by the buffer, not by the clip, so pixels outside the clip can still
	// be copied from. Target pixels whose source falls outside the buffer are skipped and keep
	// their content.
	clipping_rect available = intersect(from, bounds);
	if (is_empty(available))
		return;
	// A copy first: source and destination overlap when scrolling.
	int32 width = available.right - available.left + 1;
	int32 height = available.bottom - available.top + 1;
	std::vector<uint32> saved((size_t)width * height);
	for (int32 y = 0; y < height; y++) {
		memcpy(&saved[(size_t)y * width],
			fTarget.bits + (size_t)(available.top + y) * fTarget.bytesPerRow + 4 * available.left,
			4 * (size_t)width);
	}
	int64 fromWidth = (int64)from.right - from.left + 1;
	int64 fromHeight = (int64)from.bottom - from.top + 1;
	int64 toWidth = (int64)to.right - to.left + 1;
	int64 toHeight = (int64)to.bottom - to.top + 1;
	size_t first;
	size_t last;
	_ClipRange(to.top, to.bottom, &first, &last);
	for (size_t i = first; i < last; i++) {
		clipping_rect area = intersect(fClip[i], to);
		if (is_empty(area))
			continue;
		for (int32 y = area.top; y <= area.bottom; y++) {
			int64 sourceY = from.top + ((2 * (int64)(y - to.top) + 1) * fromHeight) / (2 * toHeight);
			if (sourceY < available.top || sourceY > available.bottom)
				continue;
			const uint32* sourceRow = &saved[(size_t)(sourceY - available.top) * width];
			uint32* targetRow = reinterpret_cast<uint32*>(fTarget.bits + (size_t)y * fTarget.bytesPerRow);
			for (int32 x = area.left; x <= area.right; x++) {
				int64 sourceX
					= from.left + ((2 * (int64)(x - to.left) + 1) * fromWidth) / (2 * toWidth);
				if (sourceX < available.left || sourceX > available.right)
					continue;
				// Pixels are moved unchanged, alpha included; drawing mode and colours play no
				// part.
				targetRow[x] = sourceRow[sourceX - available.left];
			}
		}
	}
}

// #pragma mark - private

Painter::Paint
Painter::_StatePaint(const pattern& p) const
{
	const DrawState& state = *fState;
	Paint paint;
	paint.mode = state.drawingMode;
	paint.high = state.highColor;
	paint.low = state.lowColor;
	paint.constantAlpha = state.alphaSource == B_CONSTANT_ALPHA;
	paint.composite = state.alphaFunction == B_ALPHA_COMPOSITE;
	paint.bits = p;
	paint.allSet = p == B_SOLID_HIGH;
	paint.noneSet = p == B_SOLID_LOW;
	return paint;
}

BPoint
Painter::_ToTarget(BPoint point) const
{
	float scale = fState->scale;
	return BPoint(point.x * scale + fOrigin.x, point.y * scale + fOrigin.y);
}

clipping_rect
Painter::_ToTargetRect(BRect rect) const
{
	// Scaled rects that touch keep touching without overlap, because one pixel's right edge and
	// the next one's left edge come from the same scaled value. At scale 1.5 with origin 0, pixel
	// 0 becomes 0 to 0 and pixel 1 becomes 1 to 2.
	float scale = fState->scale;
	if (scale == 1.0f)
		return BRegion::ToClippingRect(rect.OffsetByCopy(fOrigin.x, fOrigin.y));
	// Pixel l covers l - 0.5 .. l + 0.5; scale that extent.
	return clipping_rect{round_to_pixel((rect.left - 0.5f) * scale + fOrigin.x + 0.5f),
		round_to_pixel((rect.top - 0.5f) * scale + fOrigin.y + 0.5f),
		round_to_pixel((rect.right + 0.5f) * scale + fOrigin.x - 0.5f),
		round_to_pixel((rect.bottom + 0.5f) * scale + fOrigin.y - 0.5f)};
}

int32
Painter::_PenWidth() const
{
	float width = fState->penSize * fState->scale;
	// Written so that NaN, zero and negative sizes also give a one-pixel pen. Larger sizes are
	// rounded, so 1.5 becomes 2, and the cap of 4096 bounds the margins added to masks.
	if (!(width > 1.0f))
		return 1;
	return (int32)std::min(4096.0f, std::round(width));
}

void
Painter::_ClipRange(int32 top, int32 bottom, size_t* first, size_t* last) const
{
	// Finds the half-open index range of clip rects that touch the given rows. The binary searches
	// rely on the list being banded, with tops and bottoms that do not decrease. For bands 0 to 9,
	// 10 to 19 and 20 to 29, rows 12 to 15 give first 1 and last 2. Columns are not considered, so
	// callers still intersect each rect.
	auto begin = std::partition_point(fClip.begin(), fClip.end(),
		[top](const clipping_rect& r) { return r.bottom < top; });
	auto end = std::partition_point(begin, fClip.end(),
		[bottom](const clipping_rect& r) { return r.top <= bottom; });
	*first = begin - fClip.begin();
	*last = end - fClip.begin();
}

void
Painter::_CompositeRect(const clipping_rect& rect, const Paint& paint)
{
	clipping_rect visible = intersect(rect, fClipFrame);
	if (is_empty(visible))
		return;
	size_t first;
	size_t last;
	_ClipRange(visible.top, visible.bottom, &first, &last);
	for (size_t i = first; i < last; i++) {
		// Clip rects were already cut to the buffer, so this also keeps the spans inside its
		// memory. As banded rects do not overlap, each pixel is touched once, which inverting and
		// alpha modes depend on.
		clipping_rect area = intersect(fClip[i], visible);
		if (is_empty(area))
			continue;
		for (int32 y = area.top; y <= area.bottom; y++)
			_CompositeSpan(y, area.left, area.right, nullptr, paint);
	}
}

void
Painter::_CompositeMask(const Mask& mask, const Paint& paint)
{
	clipping_rect visible = intersect(mask.Bounds(), fClipFrame);
	if (is_empty(visible))
		return;
	size_t first;
	size_t last;
	_ClipRange(visible.top, visible.bottom, &first, &last);
	for (size_t i = first; i < last; i++) {
		clipping_rect area = intersect(fClip[i], visible);
		if (is_empty(area))
			continue;
		for (int32 y = area.top; y <= area.bottom; y++) {
			// The pointer is shifted so that row[0] belongs to area.left, which may lie to the
			// right of the mask's first column.
			const uint8* row = mask.Row(y) + (area.left - mask.left);
			// Skip the empty ends; most masks are mostly empty.
			int32 left = area.left;
			int32 right = area.right;
			while (left <= right && row[left - area.left] == 0)
				left++;
			while (right >= left && row[right - area.left] == 0)
				right--;
			if (left <= right)
				_CompositeSpan(y, left, right, row + (left - area.left), paint);
		}
	}
}

// Paints one run of pixels, both ends included, which the caller must already have clipped to the
// buffer. coverage[0] belongs to left; a null pointer means full coverage.
void
Painter::_CompositeSpan(int32 y, int32 left, int32 right, const uint8* coverage,
	const Paint& paint)
{
	uint32* row = reinterpret_cast<uint32*>(fTarget.bits + (size_t)y * fTarget.bytesPerRow);
	bool hasAlpha = fTarget.hasAlpha;
	if (coverage == nullptr && (paint.allSet || paint.noneSet)) {
		// Solid fills: most of every redraw.
		const rgb_color* fill = nullptr;
		// Picks one colour to store across the whole span where the mode allows it. Where fill
		// stays null, the pixel loop below does the work.
		switch (paint.mode) {
			case B_OP_COPY:
				fill = paint.allSet ? &paint.high : &paint.low;
				break;
			case B_OP_OVER:
				if (paint.noneSet)
					return;
				fill = &paint.high;
				break;
			case B_OP_ERASE:
				if (paint.noneSet)
					return;
				fill = &paint.low;
				break;
			case B_OP_ALPHA:
				if (paint.noneSet)
					return;
				// The source here is the high colour throughout, so its alpha is the right one for
				// both alpha sources.
				if (paint.high.alpha == 0)
					return;
				// Overlay keeps a bitmap's own alpha; see blend_pixel.
				if (paint.high.alpha == 255 && (!hasAlpha || paint.composite))
					fill = &paint.high;
				break;
			case B_OP_INVERT:
				if (paint.noneSet)
					return;
				// Flipping a channel's eight bits equals 255 minus its value: 0x30 becomes 0xcf.
				// The alpha byte stays as it was, or is forced to 255 on a target without alpha.
				for (int32 x = left; x <= right; x++)
					row[x] = hasAlpha ? row[x] ^ 0x00ffffff : (row[x] ^ 0x00ffffff) | 0xff000000;
				return;
			default:
				break;
		}
		if (fill != nullptr) {
			std::fill(row + left, row + right + 1, pack(*fill, hasAlpha));
			return;
		}
	}
	// The 8 by 8 pattern is anchored to the buffer, not to the shape, so shapes drawn side by side
	// continue it without a seam. The highest bit is the leftmost pixel.
	uint8 bits = paint.bits.data[y & 7];
	for (int32 x = left; x <= right; x++) {
		uint32 c = coverage != nullptr ? coverage[x - left] : 255;
		if (c == 0)
			continue;
		bool set = (bits & (0x80 >> (x & 7))) != 0;
		blend_pixel(&row[x], set ? paint.high : paint.low, set, c, paint, hasAlpha);
	}
}

void
Painter::_StrokeBox(const clipping_rect& r, const Paint& paint)
{
	if (is_empty(r))
		return;
	int32 pen = _PenWidth();
	// No hole remains once two pens fill a side: a pen of 3 in a box 6 wide paints it whole. Going
	// on would make the bands overlap.
	if (2 * pen >= r.right - r.left + 1 || 2 * pen >= r.bottom - r.top + 1) {
		_CompositeRect(r, paint);
		return;
	}
	// Four bands inside the rect that do not overlap, so that inverting
	// modes touch each pixel once.
	_CompositeRect(clipping_rect{r.left, r.top, r.right, r.top + pen - 1}, paint);
	_CompositeRect(clipping_rect{r.left, r.bottom - pen + 1, r.right, r.bottom}, paint);
	_CompositeRect(clipping_rect{r.left, r.top + pen, r.left + pen - 1, r.bottom - pen}, paint);
	_CompositeRect(clipping_rect{r.right - pen + 1, r.top + pen, r.right, r.bottom - pen},
		paint);
}

void
Painter::_Line(BPoint start, BPoint end, const Paint& paint)
{
	BPoint a = _ToTarget(start);
	BPoint b = _ToTarget(end);
	int32 pen = _PenWidth();
	// One-pixel lines avoid both the mask and cairo, and pick their pixels by line_minor.
	if (pen <= 1) {
		_ThinLine(a, b, paint);
		return;
	}
	if (is_empty(fClipFrame))
		return;
	int32 x0 = round_to_pixel(a.x);
	int32 y0 = round_to_pixel(a.y);
	int32 x1 = round_to_pixel(b.x);
	int32 y1 = round_to_pixel(b.y);
	clipping_rect bounds{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
	Mask mask;
	// With square caps a stroke reaches about 0.71 pens from its end points, so a margin of pen +
	// 1 encloses it.
	if (!mask.Init(intersect(inflate(bounds, pen + 1), fClipFrame)))
		return;
	{
		MaskContext cr(mask);
		set_cairo_line(*cr, pen, fState->lineCap, fState->lineJoin, fState->miterLimit);
		// Butt ends reach the outer edges of the end pixels, as one-pixel
		// lines include their end points.
		double dx = x1 - x0;
		double dy = y1 - y0;
		double length = std::hypot(dx, dy);
		double ex = 0;
		double ey = 0;
		if (fState->lineCap == B_BUTT_CAP && length > 0) {
			// Half a pixel along the line's direction. A horizontal line from column 2 to 5 has
			// its pixel centres at 2.5 and 5.5; stretched to 2 and 6, it covers columns 2 to 5
			// completely.
			ex = dx / length / 2;
			ey = dy / length / 2;
		}
		cairo_move_to(*cr, x0 + 0.5 - ex, y0 + 0.5 - ey);
		cairo_line_to(*cr, x1 + 0.5 + ex, y1 + 0.5 + ey);
		cairo_stroke(*cr);
	}
	_CompositeMask(mask, paint);
}

void
Painter::_ThinLine(const BPoint& start, const BPoint& end, const Paint& paint)
{
	if (is_empty(fClipFrame))
		return;
	int64 x0 = round_to_pixel(start.x);
	int64 y0 = round_to_pixel(start.y);
	int64 x1 = round_to_pixel(end.x);
	int64 y1 = round_to_pixel(end.y);
	// Horizontal and vertical lines are plain rects. This also takes single points out of the way,
	// whose zero span line_minor could not divide by.
	if (x0 == x1 || y0 == y1) {
		_CompositeRect(clipping_rect{(int32)std::min(x0, x1), (int32)std::min(y0, y1),
			(int32)std::max(x0, x1), (int32)std::max(y0, y1)}, paint);
		return;
	}
	// Walk only the part inside the clip frame; each pixel is computed
	// directly, so cutting the walk changes no pixel.
	if (std::abs(x1 - x0) >= std::abs(y1 - y0)) {
		// line_minor needs rising coordinates. Ordering the ends also makes a line cover the same
		// pixels whichever end it is drawn from.
		if (x0 > x1) {
			std::swap(x0, x1);
			std::swap(y0, y1);
		}
		int64 from = std::max<int64>(x0, fClipFrame.left);
		int64 to = std::min<int64>(x1, fClipFrame.right);
		int32 spanY = 0;
		int64 spanStart = 0;
		bool inSpan = false;
		// Joins neighbouring pixels on one row into a single rect. From (0, 0) to (4, 1) this
		// paints columns 0 to 1 on row 0 and 2 to 4 on row 1.
		auto flush = [&](int64 spanEnd) {
			if (!inSpan)
				return;
			inSpan = false;
			if (spanY < fClipFrame.top || spanY > fClipFrame.bottom)
				return;
			_CompositeRect(clipping_rect{(int32)spanStart, spanY, (int32)spanEnd, spanY}, paint);
		};
		for (int64 x = from; x <= to; x++) {
			int32 y = line_minor(x, x0, x1, y0, y1);
			if (inSpan && y != spanY)
				flush(x - 1);
			if (!inSpan) {
				inSpan = true;
				spanY = y;
				spanStart = x;
			}
		}
		// No later pixel ends the last run, so it is written here. If the line missed the frame's
		// columns, inSpan is still false and nothing happens.
		flush(to);
	} else {
		if (y0 > y1) {
			std::swap(x0, x1);
			std::swap(y0, y1);
		}
		int64 from = std::max<int64>(y0, fClipFrame.top);
		int64 to = std::min<int64>(y1, fClipFrame.bottom);
		for (int64 y = from; y <= to; y++) {
			int32 x = line_minor(y, y0, y1, x0, x1);
			if (x >= fClipFrame.left && x <= fClipFrame.right)
				_CompositeRect(clipping_rect{x, (int32)y, x, (int32)y}, paint);
		}
	}
}

// Picks the same pixels as _ThinLine but marks them in a mask. Corners shared by two polygon edges
// are then composited once, where drawing the edges one by one would invert or blend them twice.
void
Painter::_AddThinLine(Mask& mask, int32 ax, int32 ay, int32 bx, int32 by)
{
	int64 x0 = ax;
	int64 y0 = ay;
	int64 x1 = bx;
	int64 y1 = by;
	clipping_rect bounds = mask.Bounds();
	if (std::abs(x1 - x0) >= std::abs(y1 - y0)) {
		if (x0 > x1) {
			std::swap(x0, x1);
			std::swap(y0, y1);
		}
		for (int64 x = std::max<int64>(x0, bounds.left); x <= std::min<int64>(x1, bounds.right);
			 x++) {
			// A single point lands in this branch with a zero span, which line_minor must not be
			// given.
			int32 y = x0 == x1 ? (int32)y0 : line_minor(x, x0, x1, y0, y1);
			if (mask.Contains((int32)x, y))
				mask.At((int32)x, y) = 255;
		}
	} else {
		if (y0 > y1) {
			std::swap(x0, x1);
			std::swap(y0, y1);
		}
		for (int64 y = std::max<int64>(y0, bounds.top); y <= std::min<int64>(y1, bounds.bottom);
			 y++) {
			int32 x = line_minor(y, y0, y1, x0, x1);
			if (mask.Contains(x, (int32)y))
				mask.At(x, (int32)y) = 255;
		}
	}
}

void
Painter::_Ellipse(const clipping_rect& box, bool fill, const Paint& paint, bool arc,
	float startAngle, float arcAngle)
{
	if (is_empty(box) || is_empty(fClipFrame))
		return;
	int32 pen = fill ? 1 : _PenWidth();
	Mask mask;
	// One pixel beyond the clip frame, so outlines are right at its edges.
	if (!mask.Init(intersect(box, inflate(fClipFrame, 1))))
		return;
	// The edges are included, hence the + 1: a box from 0 to 9 spans 10 pixels and gets centre 5
	// and radius 5.
	double cx = ((double)box.left + box.right + 1) / 2;
	double cy = ((double)box.top + box.bottom + 1) / 2;
	double rx = ((double)box.right - box.left + 1) / 2;
	double ry = ((double)box.bottom - box.top + 1) / 2;
	// A negative arc becomes a positive one from its other end: start 90 with arc -30 turns into
	// start 60 with span 30. Spans of 360 or more draw the whole ellipse, and an arc of 0 draws
	// nothing.
	double start = arcAngle >= 0 ? startAngle : startAngle + arcAngle;
	double span = std::fabs(arcAngle);
	bool partial = arc && span < 360;
	if (partial && span <= 0)
		return;
	{
		MaskContext cr(mask);
		if (fill || pen <= 1) {
			// Filled and one-pixel shapes start as the complete filled ellipse; the outline and
			// the arc are cut out of it after the context has flushed.
			ellipse_arc_path(*cr, cx, cy, rx, ry, 0, 2 * M_PI);
			cairo_fill(*cr);
		} else {
			// Centred on an ellipse inset by half the pen, so the stroke
			// stays inside the rect.
			double inset = pen / 2.0;
			set_cairo_line(*cr, pen, fState->lineCap, fState->lineJoin, fState->miterLimit);
			// Cairo's angles grow clockwise when y points down, while arcs here count
			// counter-clockwise, so both angles are negated and the arc is run in the negative
			// direction.
			if (partial) {
				ellipse_arc_path(*cr, cx, cy, rx - inset, ry - inset, -start * M_PI / 180,
					-(start + span) * M_PI / 180, true);
			} else {
				ellipse_arc_path(*cr, cx, cy, rx - inset, ry - inset, 0, 2 * M_PI);
				cairo_close_path(*cr);
			}
			cairo_stroke(*cr);
		}
	}
	// Has to precede the arc cut below. In the other order, the straight edges of the cut would
	// count as outline and be drawn too.
	if (!fill && pen <= 1)
		keep_outline(mask);
	// Clears pixels whose centre lies outside the arc's angles as seen from the ellipse's centre,
	// so a filled arc is a wedge reaching to the centre. Thick strokes already got their ends from
	// cairo.
	if (partial && (fill || pen <= 1)) {
		for (int32 y = mask.top; y < mask.top + mask.height; y++) {
			for (int32 x = mask.left; x < mask.left + mask.width; x++) {
				uint8& value = mask.At(x, y);
				if (value != 0 && !in_arc(x + 0.5, y + 0.5, cx, cy, rx, ry, start, span))
					value = 0;
			}
		}
	}
	_CompositeMask(mask, paint);
}

void
Painter::_RoundRect(const clipping_rect& box, float xRadius, float yRadius, bool fill,
	const Paint& paint)
{
	if (is_empty(box) || is_empty(fClipFrame))
		return;
	// The negated tests also send NaN radii here. One radius of zero is enough to make the corners
	// square.
	if (!(xRadius > 0) || !(yRadius > 0)) {
		// Square corners: the rect itself.
		if (fill)
			_CompositeRect(box, paint);
		else
			_StrokeBox(box, paint);
		return;
	}
	int32 pen = fill ? 1 : _PenWidth();
	Mask mask;
	if (!mask.Init(intersect(box, inflate(fClipFrame, 1))))
		return;
	double l = box.left;
	double t = box.top;
	double r = (double)box.right + 1;
	double b = (double)box.bottom + 1;
	{
		MaskContext cr(mask);
		if (fill || pen <= 1) {
			round_rect_path(*cr, l, t, r, b, xRadius, yRadius);
			cairo_fill(*cr);
		} else {
			double inset = pen / 2.0;
			// The path is closed and has no ends, so the state's cap would have no effect.
			set_cairo_line(*cr, pen, B_BUTT_CAP, fState->lineJoin, fState->miterLimit);
			// The path runs half a pen inside the box and its radii shrink by the same amount, so
			// the outer edge keeps the requested radius: a pen of 4 with radius 10 strokes a
			// centre line of radius 8.
			round_rect_path(*cr, l + inset, t + inset, r - inset, b - inset,
				std::max(0.0, xRadius - inset), std::max(0.0, yRadius - inset));
			cairo_stroke(*cr);
		}
	}
	if (!fill && pen <= 1)
		keep_outline(mask);
	_CompositeMask(mask, paint);
}

void
Painter::_Polygon(const BPoint* points, int32 count, bool closed, bool fill, const Paint& paint)
{
	if (points == nullptr || count <= 0 || is_empty(fClipFrame))
		return;
	std::vector<BPoint> corners;
	corners.reserve(count);
	clipping_rect bounds = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
	for (int32 i = 0; i < count; i++) {
		BPoint point = _ToTarget(points[i]);
		int32 x = round_to_pixel(point.x);
		int32 y = round_to_pixel(point.y);
		// Corners are rounded once, before both cairo and _AddThinLine use them, so the fill and
		// its outline agree on every vertex.
		corners.push_back(BPoint(x, y));
		bounds.left = std::min(bounds.left, x);
		bounds.top = std::min(bounds.top, y);
		bounds.right = std::max(bounds.right, x);
		bounds.bottom = std::max(bounds.bottom, y);
	}
	int32 pen = fill ? 1 : _PenWidth();
	Mask mask;
	if (!mask.Init(intersect(inflate(bounds, pen > 1 ? pen : 0), fClipFrame)))
		return;
	// Fewer than three points enclose no area; the outline step below still draws them as a line
	// or a point.
	if (fill && count >= 3) {
		MaskContext cr(mask);
		cairo_move_to(*cr, corners[0].x + 0.5, corners[0].y + 0.5);
		for (int32 i = 1; i < count; i++)
			cairo_line_to(*cr, corners[i].x + 0.5, corners[i].y + 0.5);
		cairo_close_path(*cr);
		cairo_fill(*cr);
	}
	if (fill || pen <= 1) {
		// The outline belongs to the shape, so filled polygons meet their
		// strokes exactly.
		int32 edges = closed && count > 2 ? count : count - 1;
		// One point has no edges, so the loop below would draw nothing. Two points get a single
		// edge even when closed, as the way back would cover the same pixels.
		if (count == 1)
			_AddThinLine(mask, (int32)corners[0].x, (int32)corners[0].y, (int32)corners[0].x,
				(int32)corners[0].y);
		for (int32 i = 0; i < edges; i++) {
			const BPoint& a = corners[i];
			// The modulo leads the last edge of a closed shape back to corner 0.
			const BPoint& b = corners[(i + 1) % count];
			_AddThinLine(mask, (int32)a.x, (int32)a.y, (int32)b.x, (int32)b.y);
		}
	} else {
		MaskContext cr(mask);
		set_cairo_line(*cr, pen, fState->lineCap, fState->lineJoin, fState->miterLimit);
		cairo_move_to(*cr, corners[0].x + 0.5, corners[0].y + 0.5);
		for (int32 i = 1; i < count; i++)
			cairo_line_to(*cr, corners[i].x + 0.5, corners[i].y + 0.5);
		// Closing puts a join at the first corner, where an open path would show two caps.
		if (closed)
			cairo_close_path(*cr);
		cairo_stroke(*cr);
	}
	_CompositeMask(mask, paint);
}
