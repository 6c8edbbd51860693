#pragma once

#include <memory>
#include <vector>

#include "Archivable.h"
#include "GraphicsDefs.h"
#include "Rect.h"
#include "Screen.h"

class BMessage;
class BView;
class BWindow;

constexpr uint32 B_BITMAP_CLEAR_TO_WHITE = 0x00000001;
constexpr uint32 B_BITMAP_ACCEPTS_VIEWS = 0x00000002;
constexpr uint32 B_BITMAP_IS_AREA = 0x00000004;
constexpr uint32 B_BITMAP_IS_LOCKED = 0x00000008 | B_BITMAP_IS_AREA;
constexpr uint32 B_BITMAP_IS_CONTIGUOUS = 0x00000010 | B_BITMAP_IS_LOCKED;
constexpr uint32 B_BITMAP_IS_OFFSCREEN = 0x00000020;

constexpr int32 B_ANY_BYTES_PER_ROW = -1;

// A picture in memory. Rows run from the top; B_CMAP8 and B_GRAY8 rows are
// the width rounded up to a multiple of 4 bytes (16, 32 and 12 pixels wide
// icons have rows of exactly their width), 32-bit rows are 4 bytes a pixel.
// New bitmaps are all zero (transparent black in 32 bits) unless
// B_BITMAP_CLEAR_TO_WHITE is given.
class BBitmap : public BArchivable {
public:
	BBitmap(BRect bounds, uint32 flags, color_space space,
		int32 bytesPerRow = B_ANY_BYTES_PER_ROW, screen_id screen = B_MAIN_SCREEN_ID);
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
		bool needsContiguous = false);
	BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
	BBitmap(const BBitmap& source);
	// From an archive: "_frame", "_cspace", "_bmflags", "_rowbytes" and "_data".
	explicit BBitmap(BMessage* archive);
	~BBitmap() override;

	BBitmap& operator=(const BBitmap& source) = delete;

	static BArchivable* Instantiate(BMessage* archive);
	status_t Archive(BMessage* archive, bool deep = true) const override;

	status_t InitCheck() const { return fStatus; }
	bool IsValid() const { return fStatus == B_OK; }

	uint32 Flags() const { return fFlags; }
	BRect Bounds() const { return fBounds; }
	color_space ColorSpace() const { return fSpace; }
	void* Bits() const { return fBits.empty() ? nullptr : const_cast<uint8*>(fBits.data()); }
	int32 BitsLength() const { return (int32)fBits.size(); }
	int32 BytesPerRow() const { return fBytesPerRow; }

	// Copies data into the bits from byte offset on. Data in the bitmap's own
	// colour space (or the other 32-bit one) is copied as it is; data in
	// another space is converted pixel by pixel, read as rows of the bitmap's
	// width in that space's row layout, B_CMAP8 through the system palette
	// (index 255 becoming B_TRANSPARENT_32_BIT).
	void SetBits(const void* data, int32 length, int32 offset, color_space space);
	// The same with the source's row length given (B_ANY_BYTES_PER_ROW for the
	// layout's own); fails on bad arguments.
	status_t ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
		color_space space);
	// A bitmap of the same size, converted.
	status_t ImportBits(const BBitmap* bitmap);

	// The row length a colour space gives a row of width pixels.
	static int32 RowBytesFor(color_space space, int32 width);

	// Views that draw into a 32-bit bitmap made with B_BITMAP_ACCEPTS_VIEWS.
	// They live in an off-screen window of the bitmap's own (their Window());
	// lock the bitmap while using them. The bitmap deletes them. (BitmapViews.cpp)
	void AddChild(BView* view);
	bool RemoveChild(BView* view);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint point) const;
	bool Lock();
	void Unlock();
	bool IsLocked() const;

private:
	BWindow* _ViewWindow();

	void _Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);
	int32 _Width() const;
	int32 _Height() const;

	BRect fBounds;
	color_space fSpace = B_NO_COLOR_SPACE;
	uint32 fFlags = 0;
	int32 fBytesPerRow = 0;
	std::vector<uint8> fBits;
	status_t fStatus = B_NO_INIT;
	// The off-screen window of the views; gone before the bits are.
	std::unique_ptr<BWindow, void (*)(BWindow*)> fWindow{nullptr, nullptr};
};
