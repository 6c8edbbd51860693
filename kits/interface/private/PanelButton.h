#pragma once

#include <functional>
#include <string>

#include "View.h"

namespace BPrivate {

// A push button in the grey panel look, for the kit's own windows (the
// alert). It tracks the pointer while pressed, takes Enter and Space when
// focused or when it is its window's default button, and calls its action
// when pushed.
class PanelButton : public BView {
public:
	PanelButton(BRect frame, const char* name, const char* label, std::function<void()> action,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP);

	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;

	const char* Label() const { return fLabel.c_str(); }
	void Push();
	// The label's width with the margins of the look.
	float PreferredWidth() const;
	static constexpr float kHeight = 24.0f;

private:
	bool _IsDefault() const;

	std::string fLabel;
	std::function<void()> fAction;
	bool fTracking = false;
	bool fPressed = false;
};

}  // namespace BPrivate
