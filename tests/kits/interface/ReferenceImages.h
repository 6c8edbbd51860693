#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "QuillbrookTest.h"

namespace qbtest {

// Compares a window's area with a PNG under the references folder. A missing
// reference fails, unless QB_UPDATE_REFERENCES=1 asks to write it from the
// window; a small tolerance absorbs antialiasing noise in text.
inline ::testing::AssertionResult
MatchesReferenceImage(HeadlessApp& app, BWindow* window, BRect area, const char* name,
	uint8 tolerance = 24, int32 allowedDifferences = 4)
{
	std::string path = std::string(QB_REFERENCE_FOLDER) + "/" + name;
	struct stat st;
	const char* update = getenv("QB_UPDATE_REFERENCES");
	if (stat(path.c_str(), &st) != 0 && update != nullptr && std::string(update) == "1") {
		mkdir(QB_REFERENCE_FOLDER, 0755);
		if (app.Snapshot(window).Crop(area).WritePNG(path.c_str()) != B_OK)
			return ::testing::AssertionFailure() << "cannot write " << path;
	}
	return app.MatchesReference(window, area, path.c_str(), tolerance, allowedDifferences);
}

}  // namespace qbtest
