/*
 * Holds a picture as rows of unpremultiplied rgb_color values and offers what pixel tests need:
 * cropping, counting, comparing and PNG files. Pixels enter through FromPixels() or ReadPNG() and
 * are compared channel by channel within a tolerance. Cairo does the PNG work on premultiplied
 * 32-bit pixels, so alpha is multiplied in on writing and divided out on reading.
 */
#include "Image.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>

namespace qbtest {

// Negative sizes become 0. The pixel count uses the clamped members, which therefore have to be
// declared before fPixels.
Image::Image(int32 width, int32 height, rgb_color fill)
	: fWidth(std::max((int32)0, width)),
	  fHeight(std::max((int32)0, height)),
	  fPixels((size_t)fWidth * fHeight, fill)
{
}

rgb_color
Image::GetPixel(int32 x, int32 y) const
{
	// Reading outside gives transparent black and writing outside does nothing, so callers may
	// overrun the edges.
	if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
		return rgb_color{0, 0, 0, 0};
	return fPixels[(size_t)y * fWidth + x];
}

void
Image::SetPixel(int32 x, int32 y, rgb_color color)
{
	if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
		return;
	fPixels[(size_t)y * fWidth + x] = color;
}

// Both edges belong to the rectangle, hence the + 1: a rect from 2 to 4 gives 3 pixels. It is
// clipped to the image first, and if nothing remains the result is empty.
Image
Image::Crop(BRect rect) const
{
	int32 left = std::max((int32)0, (int32)roundf(rect.left));
	int32 top = std::max((int32)0, (int32)roundf(rect.top));
	int32 right = std::min(fWidth - 1, (int32)roundf(rect.right));
	int32 bottom = std::min(fHeight - 1, (int32)roundf(rect.bottom));
	if (right < left || bottom < top)
		return Image();
	Image cropped(right - left + 1, bottom - top + 1);
	for (int32 y = top; y <= bottom; y++) {
		for (int32 x = left; x <= right; x++)
			cropped.SetPixel(x - left, y - top, GetPixel(x, y));
	}
	return cropped;
}

// Each channel, alpha included, must be within the tolerance by itself: with 2, red 10 matches 12
// but not 13.
static bool
_Near(rgb_color a, rgb_color b, uint8 tolerance)
{
	return abs(a.red - b.red) <= tolerance && abs(a.green - b.green) <= tolerance
		&& abs(a.blue - b.blue) <= tolerance && abs(a.alpha - b.alpha) <= tolerance;
}

int32
Image::CountPixels(rgb_color color, uint8 tolerance) const
{
	return CountPixels(color, BRect(0, 0, fWidth - 1, fHeight - 1), tolerance);
}

int32
Image::CountPixels(rgb_color color, BRect rect, uint8 tolerance) const
{
	int32 count = 0;
	int32 left = std::max((int32)0, (int32)roundf(rect.left));
	int32 top = std::max((int32)0, (int32)roundf(rect.top));
	int32 right = std::min(fWidth - 1, (int32)roundf(rect.right));
	int32 bottom = std::min(fHeight - 1, (int32)roundf(rect.bottom));
	for (int32 y = top; y <= bottom; y++) {
		for (int32 x = left; x <= right; x++) {
			if (_Near(GetPixel(x, y), color, tolerance))
				count++;
		}
	}
	return count;
}

int32
Image::CountDifferences(const Image& other, uint8 tolerance) const
{
	// Pictures of different size can't be paired up, so the larger area is returned, as if every
	// pixel differed.
	if (other.fWidth != fWidth || other.fHeight != fHeight)
		return std::max(fWidth * fHeight, other.fWidth * other.fHeight);
	int32 count = 0;
	for (size_t i = 0; i < fPixels.size(); i++) {
		if (!_Near(fPixels[i], other.fPixels[i], tolerance))
			count++;
	}
	return count;
}

Image
Image::FromPixels(const std::vector<uint32>& pixels, int32 width, int32 height)
{
	Image image(width, height);
	if (pixels.size() < (size_t)width * height)
		return Image();
	// Each pixel is read as the bytes blue, green, red, alpha in memory: 10 20 30 ff becomes red
	// 0x30, green 0x20, blue 0x10. Colours are taken as they are, without dividing by alpha.
	const uint8* bytes = reinterpret_cast<const uint8*>(pixels.data());
	for (size_t i = 0; i < image.fPixels.size(); i++) {
		image.fPixels[i] = rgb_color{bytes[i * 4 + 2], bytes[i * 4 + 1], bytes[i * 4],
			bytes[i * 4 + 3]};
	}
	return image;
}

status_t
Image::WritePNG(const char* path) const
{
	if (!IsValid() || path == nullptr)
		return B_BAD_VALUE;
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fWidth, fHeight);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		// Cairo returns a surface object even on failure, and it is released like any other.
		cairo_surface_destroy(surface);
		return B_NO_MEMORY;
	}
	cairo_surface_flush(surface);
	uint8* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	for (int32 y = 0; y < fHeight; y++) {
		// Rows are found by the stride, which may be larger than width × 4.
		uint32* row = reinterpret_cast<uint32*>(data + (size_t)y * stride);
		for (int32 x = 0; x < fWidth; x++) {
			// cairo keeps premultiplied alpha.
			rgb_color c = GetPixel(x, y);
			// Rounds down: red 200 at alpha 128 is stored as 25600 / 255 = 100.
			uint32 r = c.red * c.alpha / 255;
			uint32 g = c.green * c.alpha / 255;
			uint32 b = c.blue * c.alpha / 255;
			row[x] = (uint32)c.alpha << 24 | r << 16 | g << 8 | b;
		}
	}
	// Tells cairo that the pixels were changed behind its back; needed before it reads them for
	// the file.
	cairo_surface_mark_dirty(surface);
	cairo_status_t status = cairo_surface_write_to_png(surface, path);
	cairo_surface_destroy(surface);
	return status == CAIRO_STATUS_SUCCESS ? B_OK : B_IO_ERROR;
}

status_t
Image::ReadPNG(const char* path, Image* image)
{
	if (path == nullptr || image == nullptr)
		return B_BAD_VALUE;
	cairo_surface_t* surface = cairo_image_surface_create_from_png(path);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		// Any failure to load ends here, so a damaged file gives the same code as an absent one.
		return B_ENTRY_NOT_FOUND;
	}
	cairo_format_t format = cairo_image_surface_get_format(surface);
	int32 width = cairo_image_surface_get_width(surface);
	int32 height = cairo_image_surface_get_height(surface);
	const uint8* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
		cairo_surface_destroy(surface);
		return B_BAD_DATA;
	}
	Image result(width, height);
	for (int32 y = 0; y < height; y++) {
		const uint32* row = reinterpret_cast<const uint32*>(data + (size_t)y * stride);
		for (int32 x = 0; x < width; x++) {
			uint32 p = row[x];
			// In RGB24 the top byte is undefined, so the pixel is taken as opaque.
			uint8 a = format == CAIRO_FORMAT_RGB24 ? 255 : (uint8)(p >> 24);
			auto unpremultiply = [a](uint32 v) -> uint8 {
				// Adding a / 2 rounds to nearest: 100 at alpha 128 gives 25564 / 128 = 199, so a
				// colour of 200 comes back one lower after writing and reading. Alpha 0 is caught
				// first to avoid dividing by it.
				return a == 0 ? 0 : (uint8)std::min(255u, (v * 255 + a / 2) / a);
			};
			result.SetPixel(x, y, rgb_color{unpremultiply((p >> 16) & 0xff),
				unpremultiply((p >> 8) & 0xff), unpremultiply(p & 0xff), a});
		}
	}
	// The caller's image is assigned only at this point, so a failed read leaves it untouched.
	cairo_surface_destroy(surface);
	*image = std::move(result);
	return B_OK;
}

}  // namespace qbtest
