#pragma once

#include <iconv.h>

#include "SupportDefs.h"

namespace BPrivate {

// Opened iconv descriptors, kept per thread because a descriptor carries
// conversion state and must not be used by two threads at once. Opening one
// costs far more than a short conversion, so they live as long as the thread.
// Returns (iconv_t)-1 when the C library cannot convert between the two.
iconv_t cached_converter(const char* to, const char* from);

}  // namespace BPrivate
