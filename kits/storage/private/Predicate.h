#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "SupportDefs.h"

namespace BPrivate {
namespace storage {

// The query language: terms "attr op value" joined by &&, || and !, with
// parentheses. Strings are double-quoted and kept in their written form: a
// backslash makes the next character literal, and in == and != comparisons
// "*", "?" and "[..]" classes are wildcards.
enum class CompareOp { kEqual, kNotEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual };

struct PredicateValue {
	enum Kind { kString, kInt, kFloat } kind = kString;
	std::string text;  // the string as written between the quotes (escapes kept)
	int64 integer = 0;
	double real = 0;
};

struct PredicateNode {
	enum Kind { kCompare, kAnd, kOr, kNot } kind = kCompare;
	std::string attribute;
	CompareOp op = CompareOp::kEqual;
	PredicateValue value;
	std::unique_ptr<PredicateNode> left;   // kAnd, kOr, kNot
	std::unique_ptr<PredicateNode> right;  // kAnd, kOr
};

// Deeper nesting is refused, so parsing, rendering and matching stay bounded.
static const int kMaxPredicateDepth = 200;

// B_OK and the tree, or B_BAD_VALUE for empty or malformed text.
status_t parse_predicate(const char* text, std::unique_ptr<PredicateNode>* tree);

// The canonical text: every term and every operator in parentheses, no spaces:
// ((MAIL:status=="New")&&(BEOS:TYPE=="text/x-email")).
void render_predicate(const PredicateNode& tree, std::string* text);

// Whether a name can appear as an attribute in the text.
bool valid_attribute_name(const char* name);

// Glob matching of a value against a written pattern: "*" any run, "?" one
// UTF-8 character, "[a-z]" / "[^a-z]" classes, "\x" the literal x.
bool glob_match(std::string_view pattern, std::string_view value);
// Whether the written pattern holds an unescaped wildcard.
bool has_wildcards(std::string_view pattern);
// The written string with its escapes removed.
std::string unescape_pattern(std::string_view pattern);
// The leading run of a pattern that holds no wildcard, unescaped.
std::string literal_prefix(std::string_view pattern);
// A value written so that it reads back literally (for pushed strings).
std::string escape_literal(std::string_view value);

// An attribute value as the query compares it: numeric types as numbers,
// everything else as bytes (one trailing NUL dropped).
struct QueryValue {
	bool present = false;
	bool numeric = false;
	bool isInteger = false;
	int64 integer = 0;
	double real = 0;
	std::string text;
};

QueryValue query_value(type_code type, const void* data, size_t size);

// Whether one comparison holds for a value.
bool compare_term(const PredicateNode& term, const QueryValue& value);

}  // namespace storage
}  // namespace BPrivate
