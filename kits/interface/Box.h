#pragma once

#include <string>

#include "View.h"

// A border around a group of views, with a label in its top edge: a string
// (in the box's font, bold at first) or a view of its own. The children
// are placed inside by the caller; InnerFrame tells where the border is not.
class BBox : public BView {
public:
	BBox(BRect frame, const char* name = nullptr,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
		border_style border = B_FANCY_BORDER);
	~BBox() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void FrameResized(float newWidth, float newHeight) override;

	// B_FANCY_BORDER is etched (a dark line with a light one inside it),
	// B_PLAIN_BORDER a raised line, B_NO_BORDER nothing.
	virtual void SetBorder(border_style border);
	border_style Border() const { return fBorder; }
	// A string label replaces (and deletes) a label view.
	void SetLabel(const char* label);
	// The box takes the view as its child at the label's place; the string
	// label goes.
	status_t SetLabel(BView* viewLabel);
	// Null when there is none.
	const char* Label() const { return fLabel.empty() ? nullptr : fLabel.c_str(); }
	BView* LabelView() const { return fLabelView; }
	// The bounds without the border and the label.
	BRect InnerFrame() const;

private:
	float _BorderSize() const;
	// The label's height (0 without one) and where its box is.
	float _LabelHeight() const;
	BRect _LabelFrame() const;

	border_style fBorder;
	std::string fLabel;
	BView* fLabelView = nullptr;  // a child, owned by the view tree
};
