#pragma once

#include <vector>

#include "Tab.h"
#include "View.h"

// How wide the tabs of a BTabView are.
enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

// Tabs along the top and, below them, a container that shows the view of
// the selected tab. The tabs are as high as the font wants (22 pixels for
// the plain font). A click on a tab selects it; with the focus, Left and
// Right select the tab beside the selected one.
class BTabView : public BView {
public:
	BTabView(BRect frame, const char* name, button_width width = B_WIDTH_AS_USUAL,
		uint32 resizingMode = B_FOLLOW_ALL,
		uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS
			| B_NAVIGABLE);
	// Deletes the tabs and their views.
	~BTabView() override;

	// Shows the first tab when none was selected.
	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void FrameResized(float newWidth, float newHeight) override;

	// The tab view owns the tab (a new BTab when null) and its view.
	virtual void AddTab(BView* target, BTab* tab = nullptr);
	// The tab (and its view) are the caller's again.
	virtual BTab* RemoveTab(int32 index);
	BTab* TabAt(int32 index) const;
	int32 CountTabs() const { return (int32)fTabs.size(); }
	virtual void Select(int32 index);
	int32 Selection() const { return fSelection; }
	virtual void SetFocusTab(int32 index, bool focused);
	int32 FocusTab() const { return fFocus; }
	BView* ContainerView() const { return fContainer; }

	virtual BRect TabFrame(int32 index) const;
	float TabHeight() const;
	button_width TabWidth() const { return fWidth; }

private:
	float _TabWidth(int32 index) const;
	// The raised frame around the container, open under the selected tab.
	void _DrawBox(BRect selectedTabFrame);
	int32 _NextEnabled(int32 from, int32 step) const;

	std::vector<BTab*> fTabs;  // owned
	BView* fContainer = nullptr;  // a child
	button_width fWidth;
	int32 fSelection = -1;
	int32 fFocus = -1;
};
