// Feeds arbitrary text to the query parser. Whatever parses must render to a
// text that parses again to the same rendering.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Query.h"
#include "String.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	text.resize(strnlen(text.c_str(), text.size()));
	BString rendered;
	if (BPrivate::canonical_predicate(text.c_str(), &rendered) != B_OK)
		return 0;
	BString again;
	if (BPrivate::canonical_predicate(rendered.String(), &again) != B_OK) {
		fprintf(stderr, "rendering does not parse: %s\n", rendered.String());
		abort();
	}
	if (again != rendered) {
		fprintf(stderr, "rendering changed:\n%s\n%s\n", rendered.String(), again.String());
		abort();
	}
	// A query built from it renders the same text.
	BQuery query;
	query.SetPredicate(rendered.String());
	BString stored;
	if (query.GetPredicate(&stored) != B_OK || stored != rendered)
		abort();
	return 0;
}
