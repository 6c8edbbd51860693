#pragma once

#include <string>
#include <vector>

#include "Predicate.h"
#include "SupportDefs.h"

struct sqlite3;

namespace BPrivate {
namespace storage {

struct Context;

struct QueryResult {
	int64 node;
	int64 directory;
	std::string name;
};

// Runs a parsed predicate over the volume's files: the index gives the
// candidates (the indexed terms become SQL), the remaining terms are checked
// by reading the candidates' attributes.
status_t run_query(Context& context, const PredicateNode& tree, std::vector<QueryResult>* results);

// Whether one file (by its real path) matches, read from the disk.
bool file_matches(const PredicateNode& tree, const std::string& realPath, int32 device, int64 node);

// The SQL function qb_glob(pattern, value), with the matcher's semantics.
void register_query_functions(sqlite3* db);

}  // namespace storage
}  // namespace BPrivate
