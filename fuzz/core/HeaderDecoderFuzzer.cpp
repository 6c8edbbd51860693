// Decodes the input as a header value. A value without "=?" must come back
// unchanged, and decoding must end whatever the words claim; the decoded text
// is then encoded again for a charset picked by the first byte, which must
// give a NUL-terminated text of the length it reports.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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
	std::string value(reinterpret_cast<const char*>(data), size);
	value.resize(strlen(value.c_str()));

	BString decoded;
	ConvertHeaderToUtf8(value.c_str(), &decoded);
	if (value.find("=?") == std::string::npos)
		Check(decoded == value.c_str());

	int32 conversion = size > 0 ? data[0] % 21 : 0;
	int32 length = decoded.Length();
	char* encoded = utf8_to_rfc2047(conversion, decoded.String(), &length);
	Check(encoded != nullptr);
	Check(length >= 0 && strlen(encoded) == (size_t)length);
	free(encoded);
	return 0;
}
