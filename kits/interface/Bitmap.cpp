/*
 * Keeps pixels in one byte vector, in rows of fBytesPerRow bytes, and copies, converts and
 * archives them. Except for the plain copy constructor, bitmaps are set up by _Init, which checks
 * the arguments, allocates the bits and sets fStatus; Archive and the imports refuse to work
 * unless that is B_OK. SetBits and the bitmap version of ImportBits both end in the raw
 * ImportBits, which copies bytes when the layouts agree and otherwise converts pixel by pixel
 * through rgb_color.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Message.h"
#include "private/PixelFormats.h"

using BPrivate::is_supported_space;
using BPrivate::read_pixel;
using BPrivate::write_pixel;

namespace {

constexpr int32 kMaxDimension = 32768;
// Small enough for BitsLength() to fit an int32.
constexpr int64 kMaxBytes = 512 * 1024 * 1024;
constexpr uint32 kKnownFlags = B_BITMAP_CLEAR_TO_WHITE | B_BITMAP_ACCEPTS_VIEWS
	| B_BITMAP_IS_CONTIGUOUS | B_BITMAP_IS_OFFSCREEN;

// Pixels along one side of an inclusive extent, or 0 when it is not sane.
int32
pixels_for(float extent)
{
	// Written as a negation so that NaN is turned down too.
	if (!(extent >= 0.0f) || extent >= (float)kMaxDimension)
		return 0;
	// Both edges count, so an extent of 31 is 32 pixels.
	return (int32)std::lround(extent) + 1;
}

// Spaces that differ only in whether alpha counts store their pixels alike, so bytes can be copied
// between them without conversion.
bool
same_layout(color_space a, color_space b)
{
	auto family = [](color_space space) {
		switch (space) {
			case B_RGBA32:
				return B_RGB32;
			case B_RGBA32_BIG:
				return B_RGB32_BIG;
			case B_RGBA15:
				return B_RGB15;
			default:
				return space;
		}
	};
	return family(a) == family(b);
}

}  // namespace

QB_REGISTER_ARCHIVABLE(BBitmap);

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow, screen_id)
{
	_Init(bounds, flags, space, bytesPerRow);
}

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
{
	uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0)
		| (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	_Init(bounds, flags, space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(const BBitmap* source, bool acceptsViews, bool needsContiguous)
{
	if (source == nullptr || !source->IsValid()) {
		fStatus = B_BAD_VALUE;
		return;
	}
	uint32 flags = (source->fFlags & ~(uint32)(B_BITMAP_ACCEPTS_VIEWS | B_BITMAP_IS_CONTIGUOUS))
		| (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0)
		| (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	_Init(source->fBounds, flags, source->fSpace, source->fBytesPerRow);
	// Bounds, space and row length are the source's, so the sizes match; this replaces whatever
	// _Init filled in.
	if (IsValid())
		fBits = source->fBits;
}

// Copies the pixels and the status but not fWindow, so views stay with the source.
BBitmap::BBitmap(const BBitmap& source)
	:
	BArchivable(),
	fBounds(source.fBounds),
	fSpace(source.fSpace),
	fFlags(source.fFlags),
	fBytesPerRow(source.fBytesPerRow),
	fBits(source.fBits),
	fStatus(source.fStatus)
{
}

BBitmap::BBitmap(BMessage* archive)
	:
	BArchivable(archive)
{
	fStatus = B_BAD_VALUE;
	if (archive == nullptr)
		return;
	BRect frame;
	int32 space;
	if (archive->FindRect("_frame", &frame) != B_OK || archive->FindInt32("_cspace", &space) != B_OK)
		return;
	int32 flags = 0;
	archive->FindInt32("_bmflags", &flags);
	int32 rowBytes = B_ANY_BYTES_PER_ROW;
	archive->FindInt32("_rowbytes", &rowBytes);
	_Init(frame, (uint32)flags & kKnownFlags, (color_space)space, rowBytes);
	if (!IsValid())
		return;

	const void* data = nullptr;
	ssize_t size = 0;
	if (archive->FindData("_data", B_RAW_TYPE, &data, &size) != B_OK)
		return;
	// Longer data is accepted and its surplus ignored. Without "_data" the bitmap stays valid,
	// with the pixels _Init gave it.
	if (size < (ssize_t)fBits.size()) {
		fStatus = B_BAD_DATA;
		return;
	}
	memcpy(fBits.data(), data, fBits.size());
}

BBitmap::~BBitmap() = default;

BArchivable*
BBitmap::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BBitmap"))
		return nullptr;
	BBitmap* bitmap = new BBitmap(archive);
	if (!bitmap->IsValid()) {
		delete bitmap;
		return nullptr;
	}
	return bitmap;
}

status_t
BBitmap::Archive(BMessage* archive, bool deep) const
{
	if (!IsValid())
		return B_NO_INIT;
	status_t status = BArchivable::Archive(archive, deep);
	if (status == B_OK)
		status = archive->AddRect("_frame", fBounds);
	if (status == B_OK)
		status = archive->AddInt32("_cspace", (int32)fSpace);
	if (status == B_OK)
		status = archive->AddInt32("_bmflags", (int32)fFlags);
	if (status == B_OK)
		status = archive->AddInt32("_rowbytes", fBytesPerRow);
	if (status == B_OK)
		status = archive->AddData("_data", B_RAW_TYPE, fBits.data(), (ssize_t)fBits.size());
	return status;
}

int32
BBitmap::RowBytesFor(color_space space, int32 width)
{
	if (width <= 0)
		return 0;
	switch (space) {
		case B_GRAY1:
			// Whole 32-bit words: 33 pixels take (33 + 31) / 32 * 4 = 8 bytes.
			return (width + 31) / 32 * 4;
		case B_RGB32:
		case B_RGBA32:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			return width * 4;
		default:
			// Rounds up to a multiple of 4: 5 pixels of 3 bytes take (15 + 3) & ~3 = 16.
			return (width * bytes_per_pixel(space) + 3) & ~3;
	}
}

void
BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
	ImportBits(data, length, B_ANY_BYTES_PER_ROW, offset, space);
}

status_t
BBitmap::ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
	color_space space)
{
	if (!IsValid())
		return B_NO_INIT;
	if (data == nullptr || length < 0 || offset < 0 || offset > BitsLength()
		|| !is_supported_space(space))
		return B_BAD_VALUE;
	const uint8* source = static_cast<const uint8*>(data);
	if (same_layout(space, fSpace)
		&& (bytesPerRow == B_ANY_BYTES_PER_ROW || bytesPerRow == fBytesPerRow)) {
		// Data running past the end is clipped. The same layout with another row length goes
		// through the loop below instead, which moves each pixel to its place in the bitmap's
		// rows.
		int32 count = std::min(length, BitsLength() - offset);
		memcpy(fBits.data() + offset, source, count);
		return B_OK;
	}

	int32 width = _Width();
	int32 height = _Height();
	int32 sourceRow = bytesPerRow == B_ANY_BYTES_PER_ROW ? RowBytesFor(space, width) : bytesPerRow;
	if (sourceRow < RowBytesFor(space, width))
		return B_BAD_VALUE;
	int32 sourcePixelBytes = space == B_GRAY1 ? 0 : bytes_per_pixel(space);
	// The target pixel at the byte offset, counted across rows without padding: in a 32-bit bitmap
	// 10 pixels wide, offset 48 is byte 8 of row 1, so pixel 10 + 2 = 12.
	int32 first = offset / fBytesPerRow * width;
	if (fSpace == B_GRAY1)
		first += (offset % fBytesPerRow) * 8;
	else
		first += (offset % fBytesPerRow) / bytes_per_pixel(fSpace);
	int32 total = width * height;
	for (int32 k = 0; first + k < total; k++) {
		int32 sourceY = k / width;
		int32 sourceX = k % width;
		// The bytes needed up to and including this pixel, so the last source row may lack its
		// padding. With 1-byte pixels and rows of 8, pixel 2 of row 1 needs 8 + 3 = 11.
		int64 end = (int64)sourceY * sourceRow
			+ (space == B_GRAY1 ? sourceX / 8 + 1 : (int64)(sourceX + 1) * sourcePixelBytes);
		if (end > length)
			break;
		rgb_color color = read_pixel(space, source + (int64)sourceY * sourceRow, sourceX);
		int32 target = first + k;
		write_pixel(fSpace, fBits.data() + (int64)(target / width) * fBytesPerRow, target % width,
			color);
	}
	return B_OK;
}

status_t
BBitmap::ImportBits(const BBitmap* bitmap)
{
	if (!IsValid())
		return B_NO_INIT;
	// Only the size in pixels has to agree; origin, colour space and row length may differ.
	if (bitmap == nullptr || !bitmap->IsValid() || bitmap->_Width() != _Width()
		|| bitmap->_Height() != _Height())
		return B_BAD_VALUE;
	return ImportBits(bitmap->Bits(), bitmap->BitsLength(), bitmap->BytesPerRow(), 0,
		bitmap->ColorSpace());
}

void
BBitmap::_Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	// Set before the checks, so a bitmap that fails them still reports what was asked for, but has
	// no bits.
	fBounds = bounds;
	fSpace = space;
	fFlags = flags;
	fBits.clear();
	int32 width = pixels_for(bounds.Width());
	int32 height = pixels_for(bounds.Height());
	if (width == 0 || height == 0 || !is_supported_space(space)) {
		fStatus = B_BAD_VALUE;
		return;
	}
	int32 minimum = RowBytesFor(space, width);
	if (bytesPerRow == B_ANY_BYTES_PER_ROW)
		bytesPerRow = minimum;
	if (bytesPerRow < minimum || bytesPerRow > minimum + 4096) {
		fStatus = B_BAD_VALUE;
		return;
	}
	// Widened to 64 bits so that the product cannot overflow before it is compared, and tested
	// before anything is allocated.
	if ((int64)bytesPerRow * height > kMaxBytes) {
		fStatus = B_NO_MEMORY;
		return;
	}
	fBytesPerRow = bytesPerRow;
	fBits.assign((size_t)bytesPerRow * height, 0);
	if ((flags & B_BITMAP_CLEAR_TO_WHITE) != 0) {
		// Goes through write_pixel because white is not the same byte pattern in every colour
		// space.
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++)
				write_pixel(space, fBits.data() + (size_t)y * bytesPerRow, x, make_color(255, 255, 255));
		}
	}
	fStatus = B_OK;
}

int32
BBitmap::_Width() const
{
	return pixels_for(fBounds.Width());
}

int32
BBitmap::_Height() const
{
	return pixels_for(fBounds.Height());
}
