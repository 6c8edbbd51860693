#include "ConverterCache.h"

#include <cstring>
#include <string>
#include <vector>

namespace BPrivate {

namespace {

struct Entry {
	std::string to;
	std::string from;
	iconv_t cd;
};

// A handful of charsets is in use at any time; a linear scan is cheapest.
class Cache {
public:
	~Cache()
	{
		for (Entry& entry : fEntries) {
			if (entry.cd != (iconv_t)-1)
				iconv_close(entry.cd);
		}
	}

	iconv_t Get(const char* to, const char* from)
	{
		for (const Entry& entry : fEntries) {
			if (entry.to == to && entry.from == from)
				return entry.cd;
		}
		// Each call uses one descriptor only, so evicting the oldest is safe.
		if (fEntries.size() >= kMaxEntries) {
			if (fEntries.front().cd != (iconv_t)-1)
				iconv_close(fEntries.front().cd);
			fEntries.erase(fEntries.begin());
		}
		// Failures are remembered too: hostile mail may name many bogus charsets.
		iconv_t cd = iconv_open(to, from);
		fEntries.push_back(Entry{to, from, cd});
		return cd;
	}

private:
	static constexpr size_t kMaxEntries = 64;
	std::vector<Entry> fEntries;
};

thread_local Cache sCache;

}  // namespace

iconv_t
cached_converter(const char* to, const char* from)
{
	return sCache.Get(to, from);
}

}  // namespace BPrivate
