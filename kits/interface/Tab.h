#pragma once

#include <string>

#include "Rect.h"
#include "SupportDefs.h"

class BTabView;
class BView;

enum tab_position {
	B_TAB_FIRST = 999,
	B_TAB_FRONT,
	B_TAB_ANY,
};

// One tab of a BTabView and the view it shows. The tab owns its view while
// the view is not shown; the view is a child of the tab view's container
// only while the tab is selected.
class BTab {
public:
	// The label is the view's name until one is set.
	BTab(BView* contents = nullptr);
	// Deletes the view.
	virtual ~BTab();

	const char* Label() const { return fLabel.c_str(); }
	virtual void SetLabel(const char* label);
	bool IsSelected() const { return fSelected; }
	// Puts the view into owner (the tab view's container).
	virtual void Select(BView* owner);
	// Takes the view out of the container again.
	virtual void Deselect();
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }
	void MakeFocus(bool focus = true) { fFocus = focus; }
	bool IsFocus() const { return fFocus; }
	// The old view is deleted.
	virtual void SetView(BView* view);
	BView* View() const { return fView; }

	// Draw into owner (the tab view) in the tab's frame.
	virtual void DrawFocusMark(BView* owner, BRect frame);
	virtual void DrawLabel(BView* owner, BRect frame);
	virtual void DrawTab(BView* owner, BRect frame, tab_position position, bool full = true);

private:
	friend class BTabView;

	BTabView* fTabView = nullptr;
	BView* fView = nullptr;
	std::string fLabel;
	bool fSelected = false;
	bool fEnabled = true;
	bool fFocus = false;
};
