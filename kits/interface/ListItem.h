#pragma once

#include "Rect.h"
#include "SupportDefs.h"

class BFont;
class BListView;
class BOutlineListView;
class BView;

// One row of a BListView. The list calls Update once, when the item is
// inserted, so a height set afterwards stays; the list lays its rows out from
// their current heights. Selection and expansion are kept by the item, but
// only the list's own calls (BListView::Select, BOutlineListView::Expand ...)
// redraw it and notify.
class BListItem {
public:
	BListItem(uint32 outlineLevel = 0, bool expanded = true);
	virtual ~BListItem();

	float Height() const { return fHeight; }
	float Width() const { return fWidth; }
	// The owning list lays out its rows again.
	void SetHeight(float height);
	void SetWidth(float width) { fWidth = width; }

	bool IsSelected() const { return fSelected; }
	void Select() { fSelected = true; }
	void Deselect() { fSelected = false; }

	void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }

	void SetExpanded(bool expanded) { fExpanded = expanded; }
	bool IsExpanded() const { return fExpanded; }
	uint32 OutlineLevel() const { return fLevel; }
	// Whether the next row of the owning outline list is one level deeper.
	bool HasSubitems() const { return fHasSubitems; }

	// Draws the row into owner within frame. complete asks the item to paint
	// its whole background too (the list did not erase it).
	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	// Called when the item is inserted: the height from the list's font, the
	// width from its bounds.
	virtual void Update(BView* owner, const BFont* font);

private:
	friend class BListView;
	friend class BOutlineListView;

	float fHeight = 0.0f;
	float fWidth = 0.0f;
	uint32 fLevel;
	bool fSelected = false;
	bool fEnabled = true;
	bool fExpanded;
	bool fHasSubitems = false;  // kept by the owning outline list
	BListView* fOwner = nullptr;  // the list the item is in, not owned
	bool fShown = false;          // one of the owner's visible rows
};
