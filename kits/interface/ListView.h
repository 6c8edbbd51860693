#pragma once

#include <vector>

#include "Invoker.h"
#include "ListItem.h"
#include "View.h"

class BList;
class BScrollView;

enum list_view_type {
	B_SINGLE_SELECTION_LIST,
	B_MULTIPLE_SELECTION_LIST,
};

// A column of rows (BListItem) stacked from the top, each as high as the
// item's current height and as wide as the list's bounds. The list does not
// own its items. Only the rows in the update rectangle are drawn, so long
// lists scroll as fast as short ones.
//
// Every change of the selection, also one made by a call (Select,
// Deselect, removing a selected row ...), calls SelectionChanged on the
// calling thread before the call returns, then sends the selection message
// when one is set. Invoking (a double click, Enter, Invoke) sends a copy of
// the invocation message with "when" (int64), "source" (pointer to the list)
// and "index" (int32, each selected row); without a target it goes to the
// window. The vertical scroll bar that targets the list follows the rows.
class BListView : public BView, public BInvoker {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	~BListView() override;

	// Hooks
	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void FrameResized(float newWidth, float newHeight) override;
	void TargetedByScrollView(BScrollView* scrollView) override;
	void MakeFocus(bool focus = true) override;
	// Click selects; in a multiple list Command toggles a row and Shift
	// selects the range from the last clicked row. A second click on the
	// same row invokes. Holding the button and moving calls InitiateDrag.
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Up and Down move the selection (Shift extends it in a multiple list),
	// Home and End select the first and last row, Page Up and Page Down
	// scroll by a page, Enter invokes.
	void KeyDown(const char* bytes, int32 numBytes) override;
	// B_SELECT_ALL selects every row of a multiple list.
	void MessageReceived(BMessage* message) override;
	// After every change of the selection.
	virtual void SelectionChanged();
	// The pointer moved with the button held after a press on the row at
	// index; wasSelected tells whether the row was selected before the
	// press. True when a drag started.
	virtual bool InitiateDrag(BPoint where, int32 index, bool wasSelected);

	// Rows
	virtual bool AddItem(BListItem* item);
	virtual bool AddItem(BListItem* item, int32 index);
	virtual bool AddList(BList* list);
	virtual bool AddList(BList* list, int32 index);
	virtual bool RemoveItem(BListItem* item);
	virtual BListItem* RemoveItem(int32 index);
	virtual bool RemoveItems(int32 index, int32 count);
	virtual void MakeEmpty();
	// The old item is the caller's again.
	virtual bool ReplaceItem(int32 index, BListItem* item);
	virtual bool SwapItems(int32 a, int32 b);
	virtual bool MoveItem(int32 from, int32 to);
	// compare gets pointers to the two BListItem pointers, as qsort's does.
	// Selected rows stay selected where they go.
	virtual void SortItems(int (*compare)(const void*, const void*));
	void DoForEach(bool (*func)(BListItem* item));
	void DoForEach(bool (*func)(BListItem* item, void* data), void* data);

	int32 CountItems() const { return (int32)fList.size(); }
	bool IsEmpty() const { return fList.empty(); }
	BListItem* ItemAt(int32 index) const;
	BListItem* FirstItem() const { return ItemAt(0); }
	BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
	bool HasItem(const BListItem* item) const { return IndexOf(item) >= 0; }
	int32 IndexOf(const BListItem* item) const;
	// The row under a point of the view, -1 where there is none.
	int32 IndexOf(BPoint point) const;
	BRect ItemFrame(int32 index) const;
	void InvalidateItem(int32 index);

	// Selection
	list_view_type ListType() const { return fType; }
	void Select(int32 index, bool extend = false);
	void Select(int32 from, int32 to, bool extend = false);
	void Deselect(int32 index);
	void DeselectAll();
	// Deselects every row outside from..to.
	void DeselectExcept(int32 from, int32 to);
	bool IsItemSelected(int32 index) const;
	// The index of the i-th selected row, from the top; -1 after the last.
	int32 CurrentSelection(int32 i = 0) const;
	void ScrollToSelection();

	// Messages
	status_t Invoke(BMessage* message = nullptr) override;
	void SetInvocationMessage(BMessage* message) { SetMessage(message); }
	BMessage* InvocationMessage() const { return Message(); }
	uint32 InvocationCommand() const { return Command(); }
	// The list owns the message.
	void SetSelectionMessage(BMessage* message);
	BMessage* SelectionMessage() const { return fSelectionMessage; }
	uint32 SelectionCommand() const;

private:
	friend class BListItem;
	friend class BOutlineListView;

	// For BOutlineListView, which keeps the rows shown here in step with its
	// full list. Inserts a shown row, without Update.
	void _InsertRow(BListItem* item, int32 index);
	// Takes shown rows out; true when one of them was selected.
	bool _EraseRows(int32 index, int32 count);
	// Replaces every shown row at once.
	void _SetRows(std::vector<BListItem*> rows);
	// Draws one row; the outline list indents it and adds its latch.
	virtual void _DrawRow(int32 index, BRect frame);
	// Notes that the selection changed: the hook, then the message.
	void _SelectionChanged();
	// Scrolls so that the row is wholly visible.
	void _ScrollToItem(int32 index);
	// Calls Update with the list's font and takes the item as this list's.
	void _Adopt(BListItem* item);
	static void _Release(BListItem* item);
	// After the rows' order changed (selection and layout are derived).
	void _RowsReordered();

	struct Press {
		bool active = false;        // from a press until the release
		BPoint where;
		int32 index = -1;
		bool wasSelected = false;
		bool selectOnRelease = false;  // a plain click on a selected row
		bool dragTried = false;
	};

	void _ItemHeightChanged(BListItem* item, float oldHeight);
	static float _RowHeight(const BListItem* item);
	void _ValidateTops() const;
	void _ValidateSelection() const;
	void _InvalidateFrom(int32 index);
	void _UpdateScrollBar();
	float _VisibleHeight() const;
	// Deselects all rows but one (or all for -1), without notifying; true on
	// a change.
	bool _DeselectAllBut(int32 keep);
	bool _SelectRow(int32 index);
	bool _DeselectRow(int32 index);
	int32 _AnchorIndex() const;
	int32 _NextEnabled(int32 from, int32 step) const;

	std::vector<BListItem*> fList;          // the shown rows, in order; not owned
	list_view_type fType;
	BMessage* fSelectionMessage = nullptr;  // owned
	BScrollView* fScrollView = nullptr;
	float fTotalHeight = 0.0f;              // of the shown rows
	mutable std::vector<float> fTops;       // row tops, then the total; rebuilt when stale
	mutable bool fTopsValid = true;
	mutable std::vector<int32> fSelection;  // the selected rows' indices; rebuilt when stale
	mutable bool fSelectionValid = true;
	BListItem* fAnchor = nullptr;           // where Shift ranges start
	Press fPress;
	int32 fLastClickIndex = -1;
};
