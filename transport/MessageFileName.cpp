#include "MessageFileName.h"

#include <cstring>

namespace {

// The base keeps at most this many bytes: with "_" and the 12-digit stamp,
// and room for " 99" on a clash, the name stays within a file name.
const size_t kMaxBaseLength = 238;

}  // namespace

void
MessageFileName(const char* displayName, time_t when, BString* name)
{
	std::string base = displayName != nullptr ? displayName : "";
	for (char& c : base) {
		if (c == '/')
			c = '-';
	}
	if (base.size() > kMaxBaseLength) {
		size_t length = kMaxBaseLength;
		while (length > 0 && ((unsigned char)base[length] & 0xc0) == 0x80)
			length--;
		base.resize(length);
	}
	char stamp[32] = "000000000000";
	struct tm local;
	if (localtime_r(&when, &local) != nullptr)
		strftime(stamp, sizeof(stamp), "%m%d%y%H%M%S", &local);
	name->SetTo(base.c_str());
	*name << "_" << stamp;
}
