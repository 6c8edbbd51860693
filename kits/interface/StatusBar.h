#pragma once

#include <string>

#include "View.h"

// A progress bar with a line of text above it: the label and the text at the
// left, the trailing text and the trailing label at the right. The bar fills
// to the current value over the maximum. The view's height follows its
// content: the text line and the bar.
//
// B_UPDATE_STATUS_BAR ("delta" float, "text" and "trailing_text" strings)
// calls Update, B_RESET_STATUS_BAR ("label", "trailing_label") Reset.
class BStatusBar : public BView {
public:
	BStatusBar(BRect frame, const char* name, const char* label = nullptr,
		const char* trailingLabel = nullptr);
	~BStatusBar() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MessageReceived(BMessage* message) override;

	void SetBarColor(rgb_color color);
	rgb_color BarColor() const { return fBarColor; }
	// The view grows or shrinks with the bar.
	void SetBarHeight(float height);
	float BarHeight() const { return fBarHeight; }

	void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }
	void SetTrailingText(const char* text);
	const char* TrailingText() const { return fTrailingText.c_str(); }
	const char* Label() const { return fLabel.c_str(); }
	const char* TrailingLabel() const { return fTrailingLabel.c_str(); }
	// The value stays within 0 and the maximum.
	void SetMaxValue(float max);
	float MaxValue() const { return fMax; }
	float CurrentValue() const { return fValue; }

	// Moves the value by delta; null texts stay as they were.
	virtual void Update(float delta, const char* text = nullptr, const char* trailingText = nullptr);
	// Value 0, texts empty, new labels.
	virtual void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);

private:
	// The text line over the bar.
	void _FitHeight();
	float _TextHeight() const;
	BRect _BarFrame() const;

	std::string fLabel;
	std::string fTrailingLabel;
	std::string fText;
	std::string fTrailingText;
	float fMax = 100.0f;
	float fValue = 0.0f;
	float fBarHeight = 16.0f;
	rgb_color fBarColor = {50, 150, 255, 255};
};
