// BView's drawing state and drawing calls. Every call goes to the window's
// painter, set up for this view (origin, clipping, state) by the window.

#include "View.h"

#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "Window.h"
#include "private/Painter.h"
#include "private/ViewState.h"

using BPrivate::Painter;

// Declares a local `painter` and leaves the calling method when the view has no window or the
// window gives no painter, as while it is being destroyed. It expands to a declaration and an if,
// so it works only in methods returning void and can't stand as the single statement of an
// unbraced if. The use site supplies the closing semicolon.
#define PAINTER_OR_RETURN                                                                          \
	Painter* painter = fOwner ? fOwner->_PainterFor(this) : nullptr;                               \
	if (painter == nullptr)                                                                        \
		return

// Called by PopState and ConstrainClippingRegion, which change the constraint that goes into the
// clipping. The setters for colour, pen, mode and font skip it because the painter holds a pointer
// to fState->draw, not a copy.
void
BView::_StateChanged()
{
	// The painter reads the state on every call; only the clipping is cached.
	if (fOwner != nullptr)
		fOwner->_GeometryChanged();
}

// #pragma mark - state

void
BView::SetViewColor(rgb_color color)
{
	// Setting the same colour again must not cost a redraw of the whole view.
	if (fViewColor == color)
		return;
	// The view colour lives outside fState, so PushState and PopState neither save nor restore it.
	fViewColor = color;
	_GeometryChanged();
	Invalidate();
}

void
BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetViewColor(make_color(red, green, blue, alpha));
}

void
BView::SetHighColor(rgb_color color)
{
	// Affects later drawing only. Unlike SetViewColor, nothing is invalidated, so what is already
	// drawn keeps its old colour.
	fState->draw.highColor = color;
}

void
BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetHighColor(make_color(red, green, blue, alpha));
}

rgb_color
BView::HighColor() const
{
	return fState->draw.highColor;
}

void
BView::SetLowColor(rgb_color color)
{
	fState->draw.lowColor = color;
}

void
BView::SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetLowColor(make_color(red, green, blue, alpha));
}

rgb_color
BView::LowColor() const
{
	return fState->draw.lowColor;
}

void
BView::SetPenSize(float size)
{
	// A negative size becomes 0, so -2 is stored as 0 while 1.5 is kept.
	fState->draw.penSize = size < 0 ? 0 : size;
}

float
BView::PenSize() const
{
	return fState->draw.penSize;
}

void
BView::MovePenTo(BPoint point)
{
	fState->draw.penLocation = point;
}

void
BView::MovePenBy(float dx, float dy)
{
	// Relative to the present pen: from (10, 20), a move by (5, -3) ends at (15, 17).
	fState->draw.penLocation += BPoint(dx, dy);
}

BPoint
BView::PenLocation() const
{
	return fState->draw.penLocation;
}

void
BView::SetDrawingMode(drawing_mode mode)
{
	fState->draw.drawingMode = mode;
}

drawing_mode
BView::DrawingMode() const
{
	return fState->draw.drawingMode;
}

void
BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fState->draw.alphaSource = srcAlpha;
	fState->draw.alphaFunction = alphaFunc;
}

void
BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
	// Either pointer may be null when the caller wants just the other value.
	if (srcAlpha)
		*srcAlpha = fState->draw.alphaSource;
	if (alphaFunc)
		*alphaFunc = fState->draw.alphaFunction;
}

void
BView::SetLineMode(cap_mode lineCap, join_mode lineJoin, float miterLimit)
{
	fState->draw.lineCap = lineCap;
	fState->draw.lineJoin = lineJoin;
	fState->draw.miterLimit = miterLimit;
}

cap_mode
BView::LineCapMode() const
{
	return fState->draw.lineCap;
}

join_mode
BView::LineJoinMode() const
{
	return fState->draw.lineJoin;
}

float
BView::LineMiterLimit() const
{
	return fState->draw.miterLimit;
}

// Takes over the parts of the font named by the mask and keeps the view's own value for the rest.
// With B_FONT_SIZE | B_FONT_SHEAR, for instance, size and shear change but family, style and
// rotation stay. A null font changes nothing.
void
BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	BFont& own = fState->draw.font;
	// Compared as a whole value, not bit by bit, so the full copy happens just for exactly
	// B_FONT_ALL.
	if (mask == B_FONT_ALL) {
		own = *font;
		return;
	}
	// Family and style go together under one bit. They are set before the face further down, so
	// SetFace works on the new family.
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		font_family family;
		font_style style;
		font->GetFamilyAndStyle(&family, &style);
		own.SetFamilyAndStyle(family, style);
	}
	if (mask & B_FONT_SIZE)
		own.SetSize(font->Size());
	if (mask & B_FONT_SHEAR)
		own.SetShear(font->Shear());
	if (mask & B_FONT_ROTATION)
		own.SetRotation(font->Rotation());
	if (mask & B_FONT_SPACING)
		own.SetSpacing(font->Spacing());
	if (mask & B_FONT_ENCODING)
		own.SetEncoding(font->Encoding());
	if (mask & B_FONT_FACE)
		own.SetFace(font->Face());
	if (mask & B_FONT_FLAGS)
		own.SetFlags(font->Flags());
}

void
BView::GetFont(BFont* font) const
{
	if (font)
		*font = fState->draw.font;
}

void
BView::SetFontSize(float size)
{
	fState->draw.font.SetSize(size);
}

float
BView::StringWidth(const char* string) const
{
	return string ? fState->draw.font.StringWidth(string) : 0;
}

float
BView::StringWidth(const char* string, int32 length) const
{
	return string ? fState->draw.font.StringWidth(string, length) : 0;
}

void
BView::GetFontHeight(font_height* height) const
{
	if (height)
		fState->draw.font.GetHeight(height);
}

// Saves the drawing state and the constraint on the view's stack. The current state stays in force
// unchanged, so the cached clipping remains right and _StateChanged isn't needed.
void
BView::PushState()
{
	BPrivate::ViewState::Saved saved;
	saved.draw = fState->draw;
	// The constraint is held by a unique pointer, so the saved entry needs a region of its own.
	// Without a constraint the saved pointer stays null, which PopState later restores as "none".
	if (fState->constrain)
		saved.constrain = std::make_unique<BRegion>(*fState->constrain);
	fState->stack.push_back(std::move(saved));
}

// Goes back to the state of the latest PushState. A pop without a matching push does nothing.
void
BView::PopState()
{
	if (fState->stack.empty())
		return;
	// This refers into the stack, so both parts must be taken out before pop_back destroys the
	// entry.
	BPrivate::ViewState::Saved& saved = fState->stack.back();
	fState->draw = saved.draw;
	fState->constrain = std::move(saved.constrain);
	fState->stack.pop_back();
	_StateChanged();
}

// Replaces the earlier constraint instead of narrowing it. The region is in view coordinates and
// is copied, so the caller keeps its own. Null lifts the constraint, whereas an empty region clips
// away everything.
void
BView::ConstrainClippingRegion(BRegion* region)
{
	if (region == nullptr)
		fState->constrain.reset();
	else
		fState->constrain = std::make_unique<BRegion>(*region);
	_StateChanged();
}

void
BView::GetClippingRegion(BRegion* region) const
{
	if (region == nullptr)
		return;
	// Emptied before the window is checked, so a view without a window reports an empty region and
	// not the caller's old contents.
	region->MakeEmpty();
	if (fOwner == nullptr)
		return;
	BRegion clip = _ClipRegion();
	BPoint offset = _WindowOffset();
	// The clip region is in window coordinates and goes back to the view's: with an offset of (10,
	// 20), a corner at (15, 25) becomes (5, 5). Offsets are rounded as in BWindow::_PainterFor.
	// The constraint is already in view coordinates, so it is applied after this step.
	clip.OffsetBy(-(int32)roundf(offset.x), -(int32)roundf(offset.y));
	if (fState->constrain)
		clip.IntersectWith(fState->constrain.get());
	*region = clip;
}

// #pragma mark - drawing

void
BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
	// Here and in the calls below, only geometry and pattern are passed on. Colours, pen size and
	// modes reach the painter through the state pointer the window has set.
	PAINTER_OR_RETURN;
	painter->StrokeLine(start, end, p);
}

void
BView::StrokeLine(BPoint end, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeLine(end, p);
}

void
BView::StrokeRect(BRect rect, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeRect(rect, p);
}

void
BView::FillRect(BRect rect, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillRect(rect, p);
}

void
BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeRoundRect(rect, xRadius, yRadius, p);
}

void
BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillRoundRect(rect, xRadius, yRadius, p);
}

void
BView::StrokeEllipse(BRect rect, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeEllipse(rect, p);
}

void
BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeEllipse(center, xRadius, yRadius, p);
}

void
BView::FillEllipse(BRect rect, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillEllipse(rect, p);
}

void
BView::FillEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillEllipse(center, xRadius, yRadius, p);
}

void
BView::StrokeArc(BRect rect, float startAngle, float arcAngle, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeArc(rect, startAngle, arcAngle, p);
}

void
BView::FillArc(BRect rect, float startAngle, float arcAngle, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillArc(rect, startAngle, arcAngle, p);
}

void
BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokeTriangle(a, b, c, p);
}

void
BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillTriangle(a, b, c, p);
}

void
BView::StrokePolygon(const BPoint* points, int32 count, bool closed, pattern p)
{
	PAINTER_OR_RETURN;
	painter->StrokePolygon(points, count, closed, p);
}

void
BView::FillPolygon(const BPoint* points, int32 count, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillPolygon(points, count, p);
}

void
BView::FillRegion(BRegion* region, pattern p)
{
	PAINTER_OR_RETURN;
	painter->FillRegion(region, p);
}

void
BView::InvertRect(BRect rect)
{
	PAINTER_OR_RETURN;
	painter->InvertRect(rect);
}

// Begin, AddLine and EndLineArray each fetch the painter anew, and the view itself keeps nothing
// of the array.
void
BView::BeginLineArray(int32 count)
{
	PAINTER_OR_RETURN;
	painter->BeginLineArray(count);
}

void
BView::AddLine(BPoint start, BPoint end, rgb_color color)
{
	PAINTER_OR_RETURN;
	painter->AddLine(start, end, color);
}

void
BView::EndLineArray()
{
	PAINTER_OR_RETURN;
	painter->EndLineArray();
}

void
BView::DrawString(const char* string)
{
	if (string == nullptr)
		return;
	DrawString(string, (int32)strlen(string));
}

// The other DrawString and DrawChar versions end up here. Text starts at the pen, so those with a
// baseline move the pen first.
void
BView::DrawString(const char* string, int32 length)
{
	if (string == nullptr)
		return;
	// Written out instead of using PAINTER_OR_RETURN, because a missing painter must still advance
	// the pen by the string's width.
	Painter* painter = fOwner ? fOwner->_PainterFor(this) : nullptr;
	if (painter == nullptr) {
		// The pen moves whether or not anything can be seen.
		fState->draw.penLocation.x += StringWidth(string, length);
		return;
	}
	painter->DrawString(string, length);
}

void
BView::DrawString(const char* string, BPoint baseline)
{
	if (string == nullptr)
		return;
	DrawString(string, (int32)strlen(string), baseline);
}

void
BView::DrawString(const char* string, int32 length, BPoint baseline)
{
	MovePenTo(baseline);
	DrawString(string, length);
}

void
BView::DrawChar(char c)
{
	// The length of 1 makes a terminating zero unnecessary. A char is one byte, so a character of
	// several UTF-8 bytes has to go through DrawString.
	DrawString(&c, 1);
}

void
BView::DrawChar(char c, BPoint baseline)
{
	DrawString(&c, 1, baseline);
}

void
BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, PenLocation());
}

void
BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr)
		return;
	PAINTER_OR_RETURN;
	painter->DrawBitmap(bitmap, where);
}

void
BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	if (bitmap == nullptr)
		return;
	PAINTER_OR_RETURN;
	painter->DrawBitmap(bitmap, destination);
}

void
BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	if (bitmap == nullptr)
		return;
	PAINTER_OR_RETURN;
	painter->DrawBitmap(bitmap, source, destination);
}

void
BView::CopyBits(BRect source, BRect destination)
{
	// What is to be moved must be on screen first.
	if (fOwner != nullptr)
		fOwner->_UpdateNow();
	// Fetched after the update on purpose: updating points the shared painter at other views, so
	// one set up earlier would have the wrong origin and clipping.
	PAINTER_OR_RETURN;
	painter->CopyBits(source, destination);
}
