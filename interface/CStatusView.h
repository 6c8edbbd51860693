#pragma once

#include "Rect.h"
#include "View.h"

class BBox;
class BStringView;
class CBarberPole;

// The one-line status strip at the bottom of a window: a text field,
// optionally after a busy indicator. It follows the window's left, right and
// bottom edges. MSG_STATUS_BUSY starts the indicator and MSG_STATUS_DONE
// stops it; both take a string "Status" as the new text.
class CStatusView : public BView {
public:
	CStatusView(BRect frame, const char* name, bool hasPole);
	~CStatusView() override;

	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void FrameResized(float newWidth, float newHeight) override;

	void SetStatusText(const char* text);

private:
	CBarberPole* fBarberPole = nullptr;  // a child of fBarberBox; null without a pole
	BBox* fBarberBox = nullptr;          // a child; null without a pole
	BRect fLastBounds{0, 0, -1, -1};
	BStringView* fStringView = nullptr;  // a child
	bool fHasPole;
};
