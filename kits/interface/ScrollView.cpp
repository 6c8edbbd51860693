/*
 * Wraps a target view in a border and up to two scroll bars, and keeps them fitted together. The
 * normal constructor sizes the frame outward from the target, adds the children and then calls
 * _Layout, which works out each child's place from the bounds, the border and the bars present;
 * SetBorder runs the same layout again. The archive constructor instead sorts the restored
 * children by type and links the bars to the target. Draw paints just the border and the corner
 * between the bars, and wheel messages are passed on to a bar.
 */
#include "ScrollView.h"

#include "AppDefs.h"
#include "Message.h"
#include "ScrollBar.h"

QB_REGISTER_ARCHIVABLE(BScrollView);

namespace {

const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {108, 108, 108, 255};
const rgb_color kHighlight = {0, 0, 229, 255};

// A new bar's range, until its target says how much there is to scroll.
const float kDefaultRangeMax = 1000.0f;

}  // namespace

// The base class needs its frame before any member is set, so _FrameFor is static and works from
// the arguments alone.
BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	: BView(_FrameFor(target, horizontal, vertical, border), name, resizingMode,
		  flags | B_WILL_DRAW | B_FRAME_EVENTS),
	  fTarget(target),
	  fBorder(border)
{
	SetViewColor(kPanel);
	if (fTarget != nullptr) {
		// _Layout runs only here and from SetBorder, so later size changes reach the target
		// through this resizing mode.
		fTarget->SetResizingMode(B_FOLLOW_ALL);
		AddChild(fTarget);
	}
	if (vertical) {
		// The length of 20 is provisional; _Layout gives the bar its real place and size.
		fVerticalScroller = new BScrollBar(BRect(0, 0, B_V_SCROLL_BAR_WIDTH - 1, 20),
			"_VSB_", fTarget, 0, kDefaultRangeMax, B_VERTICAL);
		AddChild(fVerticalScroller);
	}
	if (horizontal) {
		fHorizontalScroller = new BScrollBar(BRect(0, 0, 20, B_H_SCROLL_BAR_HEIGHT - 1),
			"_HSB_", fTarget, 0, kDefaultRangeMax, B_HORIZONTAL);
		AddChild(fHorizontalScroller);
	}
	// Needs both bars in place, because each one takes room from the target and from the other
	// bar.
	_Layout();
	if (fTarget != nullptr)
		fTarget->TargetedByScrollView(this);
}

BScrollView::BScrollView(BMessage* archive)
	: BView(archive),
	  fBorder((border_style)(archive ? archive->GetInt32("_style", B_FANCY_BORDER) : B_FANCY_BORDER))
{
	// The children came back with the archive: the bars by name, the target
	// is the other one.
	for (int32 i = 0; i < CountChildren(); i++) {
		// Of several children that are not bars, the first becomes the target.
		BView* child = ChildAt(i);
		if (BScrollBar* bar = dynamic_cast<BScrollBar*>(child)) {
			if (bar->Orientation() == B_VERTICAL)
				fVerticalScroller = bar;
			else
				fHorizontalScroller = bar;
		} else if (fTarget == nullptr) {
			fTarget = child;
		}
	}
	// The link to the target is a pointer, so it is set afresh once the loop has found the view.
	if (fVerticalScroller)
		fVerticalScroller->SetTarget(fTarget);
	if (fHorizontalScroller)
		fHorizontalScroller->SetTarget(fTarget);
	if (fTarget != nullptr)
		fTarget->TargetedByScrollView(this);
}

BScrollView::~BScrollView() = default;

BArchivable*
BScrollView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BScrollView"))
		return nullptr;
	return new BScrollView(archive);
}

status_t
BScrollView::Archive(BMessage* archive, bool deep) const
{
	status_t status = BView::Archive(archive, deep);
	// The same key the archive constructor reads, with the fancy border as its default. The
	// highlight is not stored.
	if (status == B_OK)
		status = archive->AddInt32("_style", (int32)fBorder);
	return status;
}

float
BScrollView::_BorderSize(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER:
			return 2;
		case B_PLAIN_BORDER:
			return 1;
		default:
			return 0;
	}
}

BRect
BScrollView::_FrameFor(BView* target, bool horizontal, bool vertical, border_style border)
{
	// The frame grows outward so that the target keeps its size: with a fancy border a target at
	// (10, 10, 109, 59) gives (8, 8, 111, 61), before the bars add to the right and bottom.
	BRect frame = target ? target->Frame() : BRect(0, 0, 15, 15);
	float size = _BorderSize(border);
	frame.InsetBy(-size, -size);
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	return frame;
}

void
BScrollView::_Layout()
{
	BRect inner = Bounds();
	float size = _BorderSize(fBorder);
	inner.InsetBy(size, size);
	BRect target = inner;
	if (fVerticalScroller != nullptr) {
		target.right -= B_V_SCROLL_BAR_WIDTH;
		// Rectangle edges are inclusive, so starting one past the target's new right edge makes
		// the bar exactly B_V_SCROLL_BAR_WIDTH pixels wide.
		BRect bar(target.right + 1, inner.top, inner.right, inner.bottom);
		if (fHorizontalScroller != nullptr)
			bar.bottom -= B_H_SCROLL_BAR_HEIGHT;
		fVerticalScroller->MoveTo(bar.LeftTop());
		fVerticalScroller->ResizeTo(bar.Width(), bar.Height());
	}
	if (fHorizontalScroller != nullptr) {
		target.bottom -= B_H_SCROLL_BAR_HEIGHT;
		// Uses the target's right edge as already narrowed by the vertical bar, so this block has
		// to come second; that leaves the corner free.
		BRect bar(inner.left, target.bottom + 1, target.right, inner.bottom);
		fHorizontalScroller->MoveTo(bar.LeftTop());
		fHorizontalScroller->ResizeTo(bar.Width(), bar.Height());
	}
	if (fTarget != nullptr) {
		fTarget->MoveTo(target.LeftTop());
		fTarget->ResizeTo(target.Width(), target.Height());
	}
}

BScrollBar*
BScrollView::ScrollBar(orientation posture) const
{
	return posture == B_VERTICAL ? fVerticalScroller : fHorizontalScroller;
}

void
BScrollView::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	_Layout();
	Invalidate();
}

void
BScrollView::SetBorderHighlighted(bool highlighted)
{
	if (highlighted == fHighlighted)
		return;
	fHighlighted = highlighted;
	Invalidate();
}

void
BScrollView::Draw(BRect)
{
	BRect bounds = Bounds();
	if (fBorder == B_PLAIN_BORDER) {
		SetHighColor(fHighlighted ? kHighlight : kShadow);
		StrokeRect(bounds);
	} else if (fBorder == B_FANCY_BORDER) {
		// Sunk into the panel: shadow above and left, light below and right.
		SetHighColor(kShadow);
		// The dark lines stop one pixel short, leaving the bottom left and top right corners to
		// the light ones.
		StrokeLine(BPoint(bounds.left, bounds.bottom - 1), bounds.LeftTop());
		StrokeLine(bounds.LeftTop(), BPoint(bounds.right - 1, bounds.top));
		SetHighColor(kLight);
		StrokeLine(BPoint(bounds.right, bounds.top), bounds.RightBottom());
		StrokeLine(bounds.RightBottom(), BPoint(bounds.left, bounds.bottom));
		BRect inner = bounds.InsetByCopy(1, 1);
		SetHighColor(fHighlighted ? kHighlight : kDark);
		StrokeLine(BPoint(inner.left, inner.bottom - 1), inner.LeftTop());
		StrokeLine(inner.LeftTop(), BPoint(inner.right - 1, inner.top));
		// When highlighted, all four sides of the inner ring take the highlight colour; the outer
		// ring never changes.
		SetHighColor(fHighlighted ? kHighlight : kPanel);
		StrokeLine(BPoint(inner.right, inner.top), inner.RightBottom());
		StrokeLine(inner.RightBottom(), BPoint(inner.left, inner.bottom));
	}
	// The corner between two bars is the panel's.
	if (fVerticalScroller != nullptr && fHorizontalScroller != nullptr) {
		BRect corner(fVerticalScroller->Frame().left, fHorizontalScroller->Frame().top,
			fVerticalScroller->Frame().right, fHorizontalScroller->Frame().bottom);
		SetHighColor(kPanel);
		FillRect(corner);
	}
}

void
BScrollView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		// The vertical bar is preferred; the horizontal one gets the wheel only when it is alone.
		// With no bar the message goes on to BView.
		BScrollBar* bar = fVerticalScroller ? fVerticalScroller : fHorizontalScroller;
		if (bar != nullptr) {
			bar->MessageReceived(message);
			return;
		}
	}
	BView::MessageReceived(message);
}
