#pragma once

#include <memory>
#include <vector>

#include "Region.h"
#include "private/Painter.h"

namespace BPrivate {

// A view's drawing state and the states it pushed.
struct ViewState {
	struct Saved {
		DrawState draw;
		std::unique_ptr<BRegion> constrain;
	};

	DrawState draw;
	std::unique_ptr<BRegion> constrain;  // view coordinates; null: no constraint
	std::vector<Saved> stack;
};

}  // namespace BPrivate
