// Quoted-printable decoding of the input, given in a buffer of exactly its
// size so that any read past the end is caught. The result is never longer
// than the input, is NUL-terminated, and text without "=" is copied as is.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Utilities.h"

namespace {

void
Check(bool condition)
{
	if (!condition)
		abort();
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 1 << 20)
		return 0;
	std::vector<char> input(data, data + size);
	int32 length = size;
	char* decoded = unqp(input.data(), &length);
	Check(decoded != nullptr);
	Check(length >= 0 && (size_t)length <= size);
	Check(decoded[length] == '\0');
	if (memchr(input.data(), '=', size) == nullptr)
		Check(memcmp(decoded, input.data(), size) == 0);
	free(decoded);
	return 0;
}
