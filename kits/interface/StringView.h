#pragma once

#include <string>

#include "View.h"

// Truncation mode of a BStringView that shows text that does not fit as it
// is, cut by the view's edge.
constexpr uint32 B_NO_TRUNCATION = ~0u;

// One line of text in the view's font and high colour, on the view colour,
// which is the parent's when the view is attached (unless it was set before).
// The line is centred vertically.
class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	~BStringView() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;

	void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }
	void SetAlignment(alignment flag);
	alignment Alignment() const { return fAlignment; }
	// B_TRUNCATE_END and the other modes of BFont::TruncateString shorten
	// text that is wider than the view; B_NO_TRUNCATION (the default) lets
	// the edge cut it.
	void SetTruncation(uint32 mode);
	uint32 Truncation() const { return fTruncation; }

	// The text's width and the font's height.
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

private:
	std::string fText;
	alignment fAlignment = B_ALIGN_LEFT;
	uint32 fTruncation = B_NO_TRUNCATION;
};
