#pragma once

#include "View.h"

class BScrollBar;

// A frame around a target view with scroll bars beside it. The scroll view
// takes the target's frame and grows by the border and the bars; the target
// moves inside and follows all sides of it.
class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	BScrollView(BMessage* archive);
	~BScrollView() override;

	static BArchivable* Instantiate(BMessage* archive);
	status_t Archive(BMessage* archive, bool deep = true) const override;

	void Draw(BRect update) override;
	void MessageReceived(BMessage* message) override;

	// This scroll view's own bars (unlike BView::ScrollBar, which finds the
	// bar that targets a view).
	BScrollBar* ScrollBar(orientation posture) const;
	// The target keeps the inside; a thicker border makes it smaller.
	void SetBorder(border_style border);
	border_style Border() const { return fBorder; }
	void SetBorderHighlighted(bool highlighted);
	bool IsBorderHighlighted() const { return fHighlighted; }
	BView* Target() const { return fTarget; }

private:
	static BRect _FrameFor(BView* target, bool horizontal, bool vertical, border_style border);
	static float _BorderSize(border_style border);
	void _Layout();

	BView* fTarget = nullptr;
	BScrollBar* fVerticalScroller = nullptr;
	BScrollBar* fHorizontalScroller = nullptr;
	border_style fBorder;
	bool fHighlighted = false;
};
