#pragma once

#include <string>

#include "View.h"

class BMessageRunner;

// A bar that scrolls its target: moving it calls the target's ScrollTo with
// the bar's value as the new left (horizontal) or top (vertical), keeping
// the other coordinate. A bar with a target registers with it, so the
// target's ScrollBar(orientation) finds it. Arrows step by the small step,
// clicks in the track page by the big one (both repeat while held), and the
// thumb can be dragged. A vertical bar is B_V_SCROLL_BAR_WIDTH pixels wide.
class BScrollBar : public BView {
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	BScrollBar(BMessage* archive);
	~BScrollBar() override;

	static BArchivable* Instantiate(BMessage* archive);
	status_t Archive(BMessage* archive, bool deep = true) const override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MessageReceived(BMessage* message) override;

	// Kept within the range. A change calls ValueChanged.
	void SetValue(float value);
	float Value() const { return fValue; }
	// Scrolls the target; called for every change of the value.
	virtual void ValueChanged(float newValue);
	// How much of the whole the target shows (0 to 1): the thumb's size.
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	// A range with max <= min disables the bar.
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;
	void SetTarget(BView* target);
	void SetTarget(const char* targetName);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }

private:
	friend class BView;

	enum Part { kNone, kArrowBack, kArrowForward, kPageBack, kPageForward, kThumb };

	// From the target's ScrollTo: shows the value without scrolling again.
	void _SetValueFromTarget(float value);
	float _Clamp(float value) const;
	bool _IsEnabled() const { return fMax > fMin; }
	float _Length() const;
	float _Thickness() const;
	// Positions along the bar, in pixels from its start.
	void _ThumbExtent(float* start, float* size) const;
	float _Along(BPoint point) const;
	Part _PartAt(BPoint point) const;
	BRect _PartRect(float start, float end) const;
	void _StepFor(Part part);
	void _StopRepeating();
	void _DrawArrow(BRect rect, bool back, bool pressed, bool enabled);

	BView* fTarget = nullptr;
	std::string fTargetName;
	float fMin;
	float fMax;
	float fValue;
	float fProportion = 0.0f;
	float fSmallStep = 1.0f;
	float fLargeStep = 10.0f;
	orientation fOrientation;
	Part fPressed = kNone;
	bool fPressedInside = false;
	float fGrab = 0.0f;                    // where the thumb was taken, from its start
	BPoint fPointer;                       // the last pointer position while pressed
	BMessageRunner* fRepeater = nullptr;   // owned
	bigtime_t fRepeatAt = 0;               // when holding starts to repeat
};
