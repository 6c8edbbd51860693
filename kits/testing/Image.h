#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "Rect.h"

namespace qbtest {

// A picture read from a window or a PNG file: straight-alpha colours, rows
// from the top.
class Image {
public:
	Image() = default;
	Image(int32 width, int32 height, rgb_color fill = {255, 255, 255, 255});

	bool IsValid() const { return fWidth > 0 && fHeight > 0; }
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	// Transparent black outside the image.
	rgb_color GetPixel(int32 x, int32 y) const;
	void SetPixel(int32 x, int32 y, rgb_color color);

	// The pixels of an inclusive rect (cut to the image).
	Image Crop(BRect rect) const;
	// How many pixels of the rect have the colour, each channel within
	// tolerance; the whole image without a rect.
	int32 CountPixels(rgb_color color, uint8 tolerance = 0) const;
	int32 CountPixels(rgb_color color, BRect rect, uint8 tolerance = 0) const;
	// Pixels of the same place that differ by more than tolerance in a
	// channel; images of different sizes differ everywhere.
	int32 CountDifferences(const Image& other, uint8 tolerance = 0) const;

	// B, G, R, A bytes as a window's back buffer holds them.
	static Image FromPixels(const std::vector<uint32>& pixels, int32 width, int32 height);

	status_t WritePNG(const char* path) const;
	static status_t ReadPNG(const char* path, Image* image);

private:
	int32 fWidth = 0;
	int32 fHeight = 0;
	std::vector<rgb_color> fPixels;
};

}  // namespace qbtest
