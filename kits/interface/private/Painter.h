#pragma once

#include <string>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;
typedef struct _cairo_surface cairo_surface_t;

namespace BPrivate {

// 32-bit pixels, B, G, R, A bytes in memory (cairo's ARGB32 and RGB24 on a
// little-endian machine, and B_RGB32/B_RGBA32 bitmaps). Alpha is straight,
// not premultiplied. A target without alpha (a window's back buffer) gets
// alpha 255 in every pixel the painter writes.
struct PixelBuffer {
	uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	bool hasAlpha = false;

	bool IsValid() const { return bits != nullptr && width > 0 && height > 0; }

	// A 32-bit bitmap's pixels (alpha counts); empty for other spaces.
	static PixelBuffer ForBitmap(BBitmap* bitmap);
	// An ARGB32 or RGB24 image surface, treated as opaque. Flushes the
	// surface; call cairo_surface_mark_dirty after drawing.
	static PixelBuffer ForSurface(cairo_surface_t* surface);
};

// A view's drawing state. The view owns it; the painter reads it on every
// call and moves penLocation (DrawString, StrokeLine).
struct DrawState {
	rgb_color highColor = {0, 0, 0, 255};
	rgb_color lowColor = {255, 255, 255, 255};
	float penSize = 1.0f;
	BPoint penLocation;
	drawing_mode drawingMode = B_OP_COPY;
	source_alpha alphaSource = B_PIXEL_ALPHA;
	alpha_function alphaFunction = B_ALPHA_OVERLAY;
	cap_mode lineCap = B_BUTT_CAP;
	join_mode lineJoin = B_MITER_JOIN;
	float miterLimit = B_DEFAULT_MITER_LIMIT;
	BFont font;
	float scale = 1.0f;
};

// A string handed to a text sink instead of being drawn: where its baseline
// starts in target coordinates, with the font at the target's scale.
struct TextRun {
	std::string text;
	BFont font;
	BPoint origin;
	rgb_color color;
	clipping_rect clip;  // the clipping's frame, target coordinates
};

// Draws in the inclusive pixel geometry: coordinates are pixel centres, a
// rect covers left..right x top..bottom after rounding each edge to the
// nearest pixel, one-pixel lines include both end points. Patterns are
// anchored at the target's origin, so neighbouring views' stripes line up.
//
// A painter is used by one thread at a time; give each window thread its
// own. For a view: SetTarget(the back buffer or bitmap), SetOrigin(the view's
// origin in the target, scroll offset included), SetClipping(its visible
// region in target coordinates), SetState(&its state), then the primitives
// in view coordinates.
class Painter {
public:
	Painter();
	~Painter();
	Painter(const Painter&) = delete;
	Painter& operator=(const Painter&) = delete;

	// Also resets the clipping to the whole target.
	void SetTarget(const PixelBuffer& target);
	const PixelBuffer& Target() const { return fTarget; }
	// Target = view * scale + origin.
	void SetOrigin(BPoint origin) { fOrigin = origin; }
	BPoint Origin() const { return fOrigin; }
	// Copied and cut to the target; null means the whole target.
	void SetClipping(const BRegion* region);
	// Null goes back to a default state of the painter's own.
	void SetState(DrawState* state) { fState = state != nullptr ? state : &fDefaultState; }
	DrawState* State() const { return fState; }

	void StrokeLine(BPoint start, BPoint end, const pattern& p = B_SOLID_HIGH);
	void StrokeLine(BPoint end, const pattern& p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius,
		const pattern& p = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius,
		const pattern& p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeEllipse(BPoint center, float xRadius, float yRadius,
		const pattern& p = B_SOLID_HIGH);
	void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
	void FillEllipse(BPoint center, float xRadius, float yRadius,
		const pattern& p = B_SOLID_HIGH);
	// Angles in degrees, counter-clockwise from 3 o'clock.
	void StrokeArc(BRect rect, float startAngle, float arcAngle,
		const pattern& p = B_SOLID_HIGH);
	void StrokeArc(BPoint center, float xRadius, float yRadius, float startAngle,
		float arcAngle, const pattern& p = B_SOLID_HIGH);
	void FillArc(BRect rect, float startAngle, float arcAngle, const pattern& p = B_SOLID_HIGH);
	void FillArc(BPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
		const pattern& p = B_SOLID_HIGH);
	void StrokeTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
	void FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
	void StrokePolygon(const BPoint* points, int32 count, bool closed = true,
		const pattern& p = B_SOLID_HIGH);
	// The outline's pixels are part of the fill.
	void FillPolygon(const BPoint* points, int32 count, const pattern& p = B_SOLID_HIGH);
	// One-pixel-or-pen-size lines, each in its own colour, in the drawing mode.
	void BeginLineArray(int32 count);
	void AddLine(BPoint start, BPoint end, rgb_color color);
	void EndLineArray();
	// region in view coordinates.
	void FillRegion(const BRegion* region, const pattern& p = B_SOLID_HIGH);
	// Inverts the colours whatever the drawing mode.
	void InvertRect(BRect rect);
	// Fills with color as B_OP_COPY would, whatever the state (the view colour).
	void EraseRect(BRect rect, rgb_color color);

	// While set, strings go to the sink instead of the pixels (printing puts
	// them on the page as text); underscore and strikeout lines are drawn.
	void SetTextSink(std::vector<TextRun>* sink) { fTextSink = sink; }

	// The text in the high colour, antialiased, its baseline on the given row:
	// letters without descenders have their lowest ink on that row; the
	// underscore and strikeout faces add their lines. Returns the advance
	// (the font's StringWidth) and moves the pen by it.
	float DrawString(const char* text, int32 length, BPoint baseline);
	float DrawString(const char* text, int32 length);

	// B_OP_COPY copies pixels (B_CMAP8 index 255 as B_TRANSPARENT_COLOR),
	// B_OP_OVER and the other modes leave out transparent pixels (index 255,
	// alpha 0, and in B_RGB32 the B_TRANSPARENT_32_BIT colour), B_OP_ALPHA
	// blends by each pixel's alpha or the high colour's (B_CONSTANT_ALPHA).
	// Scaling picks the nearest source pixel.
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);

	// Copies target pixels from source to destination (view coordinates) as
	// they were before the call; sizes that differ scale.
	void CopyBits(BRect source, BRect destination);

	struct Paint;
	struct Mask;

private:
	struct Line {
		BPoint start;
		BPoint end;
		rgb_color color;
	};

	Paint _StatePaint(const pattern& p) const;
	BPoint _ToTarget(BPoint point) const;
	clipping_rect _ToTargetRect(BRect rect) const;
	int32 _PenWidth() const;

	void _CompositeRect(const clipping_rect& rect, const Paint& paint);
	void _CompositeMask(const Mask& mask, const Paint& paint);
	void _CompositeSpan(int32 y, int32 left, int32 right, const uint8* coverage,
		const Paint& paint);
	void _StrokeBox(const clipping_rect& box, const Paint& paint);
	void _Line(BPoint start, BPoint end, const Paint& paint);
	void _ThinLine(const BPoint& start, const BPoint& end, const Paint& paint);
	void _AddThinLine(Mask& mask, int32 x0, int32 y0, int32 x1, int32 y1);
	void _Ellipse(const clipping_rect& box, bool fill, const Paint& paint, bool arc,
		float startAngle, float arcAngle);
	void _RoundRect(const clipping_rect& box, float xRadius, float yRadius, bool fill,
		const Paint& paint);
	void _Polygon(const BPoint* points, int32 count, bool closed, bool fill, const Paint& paint);

	// The clip rects that meet rows top..bottom, as [first, last) indices.
	void _ClipRange(int32 top, int32 bottom, size_t* first, size_t* last) const;

	PixelBuffer fTarget;
	BPoint fOrigin;
	DrawState* fState = nullptr;
	DrawState fDefaultState;
	std::vector<clipping_rect> fClip;  // banded, inside the target
	clipping_rect fClipFrame = {0, 0, -1, -1};
	std::vector<Line> fLineArray;
	bool fInLineArray = false;
	std::vector<TextRun>* fTextSink = nullptr;
};

}  // namespace BPrivate
