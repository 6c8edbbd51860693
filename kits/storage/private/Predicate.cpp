/*
 * Parses query text into a tree by recursive descent, renders a tree back to text, and decides
 * whether an attribute value satisfies one comparison. A string literal keeps its escapes in the
 * tree, so rendering copies it as it stands, and its users interpret them: glob_match for == and
 * !=, unescape_pattern for the ordering operators. query_value turns raw attribute bytes into a
 * number or text, and compare_term sets the result against the literal of a kCompare node.
 */
#include "Predicate.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TypeConstants.h"

namespace BPrivate {
namespace storage {

namespace {

bool
_IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool
_IsNameChar(char c)
{
	return c != '\0' && !_IsSpace(c) && strchr("=!<>()&|\"", c) == nullptr;
}

// The rendering of a tree of the largest depth nests a "(" and a "!" per
// level, so the text may nest twice as deep as the tree.
const int kMaxTextNesting = 2 * kMaxPredicateDepth + 2;

// Each level calls the next tighter one, _Or, _And, _Unary, _Term, so && binds tighter than || and
// ! tighter than both. A null result means a syntax error or too much depth; it is passed straight
// up to Parse, and fPos is not restored.
class Parser {
public:
	// The text is not copied, so it must outlive the parser.
	Parser(const char* text) : fPos(text) {}

	status_t Parse(std::unique_ptr<PredicateNode>* tree)
	{
		int depth = 0;
		std::unique_ptr<PredicateNode> node = _Or(&depth);
		if (!node)
			return B_BAD_VALUE;
		_Skip();
		// Text left over after a complete expression, as in "a==1 b==2", makes the whole input
		// invalid; *tree then stays untouched.
		if (*fPos != '\0')
			return B_BAD_VALUE;
		*tree = std::move(node);
		return B_OK;
	}

private:
	void _Skip()
	{
		while (_IsSpace(*fPos))
			fPos++;
	}

	// Skips leading spaces even when the token is not there, but moves past the token only on a
	// match.
	bool _Take(const char* token)
	{
		_Skip();
		size_t length = strlen(token);
		if (strncmp(fPos, token, length) != 0)
			return false;
		fPos += length;
		return true;
	}

	static std::unique_ptr<PredicateNode> _Join(PredicateNode::Kind kind,
		std::unique_ptr<PredicateNode> left, std::unique_ptr<PredicateNode> right)
	{
		auto node = std::make_unique<PredicateNode>();
		node->kind = kind;
		node->left = std::move(left);
		node->right = std::move(right);
		return node;
	}

	// The chain leans left, so each further operator adds a level: 200 plain terms joined by ||
	// reach depth 200, and one more is refused.
	std::unique_ptr<PredicateNode> _Or(int* depth)
	{
		std::unique_ptr<PredicateNode> left = _And(depth);
		while (left && _Take("||")) {
			int rightDepth = 0;
			std::unique_ptr<PredicateNode> right = _And(&rightDepth);
			if (!right)
				return nullptr;
			*depth = 1 + (*depth > rightDepth ? *depth : rightDepth);
			if (*depth > kMaxPredicateDepth)
				return nullptr;
			left = _Join(PredicateNode::kOr, std::move(left), std::move(right));
		}
		return left;
	}

	std::unique_ptr<PredicateNode> _And(int* depth)
	{
		std::unique_ptr<PredicateNode> left = _Unary(depth);
		while (left && _Take("&&")) {
			int rightDepth = 0;
			std::unique_ptr<PredicateNode> right = _Unary(&rightDepth);
			if (!right)
				return nullptr;
			*depth = 1 + (*depth > rightDepth ? *depth : rightDepth);
			if (*depth > kMaxPredicateDepth)
				return nullptr;
			left = _Join(PredicateNode::kAnd, std::move(left), std::move(right));
		}
		return left;
	}

	std::unique_ptr<PredicateNode> _Unary(int* depth)
	{
		_Skip();
		// A "!" directly before "=" is not a negation; it falls through to _Term, which finds no
		// name there and fails.
		if (*fPos == '!' && fPos[1] != '=') {
			fPos++;
			// Counted on the way down, so the recursion itself is bounded; the depth of the tree
			// is known only on the way back up.
			if (++fNesting > kMaxTextNesting)
				return nullptr;
			std::unique_ptr<PredicateNode> child = _Unary(depth);
			fNesting--;
			if (!child || ++*depth > kMaxPredicateDepth)
				return nullptr;
			return _Join(PredicateNode::kNot, std::move(child), nullptr);
		}
		if (*fPos == '(') {
			fPos++;
			if (++fNesting > kMaxTextNesting)
				return nullptr;
			// Parentheses count towards fNesting but not towards the depth, since they make no
			// node of their own.
			std::unique_ptr<PredicateNode> inner = _Or(depth);
			fNesting--;
			if (!inner || !_Take(")"))
				return nullptr;
			return inner;
		}
		*depth = 1;
		return _Term();
	}

	std::unique_ptr<PredicateNode> _Term()
	{
		_Skip();
		const char* start = fPos;
		while (_IsNameChar(*fPos))
			fPos++;
		if (fPos == start)
			return nullptr;
		auto node = std::make_unique<PredicateNode>();
		node->attribute.assign(start, fPos - start);
		_Skip();
		// Longer operators come before their prefixes: were "<" tried before "<=", the "=" would
		// be left over and _Value would fail on it. A single "=" means the same as "==".
		if (_Take("=="))
			node->op = CompareOp::kEqual;
		else if (_Take("!="))
			node->op = CompareOp::kNotEqual;
		else if (_Take("<="))
			node->op = CompareOp::kLessOrEqual;
		else if (_Take(">="))
			node->op = CompareOp::kGreaterOrEqual;
		else if (_Take("="))
			node->op = CompareOp::kEqual;
		else if (_Take("<"))
			node->op = CompareOp::kLess;
		else if (_Take(">"))
			node->op = CompareOp::kGreater;
		else
			return nullptr;
		_Skip();
		if (!_Value(&node->value))
			return nullptr;
		return node;
	}

	bool _Value(PredicateValue* value)
	{
		if (*fPos == '"') {
			const char* start = ++fPos;
			while (*fPos != '"') {
				if (*fPos == '\0')
					return false;
				// Steps over the escaped character so that \" does not end the string. The
				// backslash stays in the stored text.
				if (*fPos == '\\') {
					if (fPos[1] == '\0')
						return false;
					fPos++;
				}
				fPos++;
			}
			value->kind = PredicateValue::kString;
			value->text.assign(start, fPos - start);
			fPos++;
			return true;
		}
		const char* start = fPos;
		const char* p = fPos;
		if (*p == '-' || *p == '+')
			p++;
		const char* digits = p;
		while (*p >= '0' && *p <= '9')
			p++;
		bool isFloat = false;
		if (*p == '.') {
			isFloat = true;
			p++;
			while (*p >= '0' && *p <= '9')
				p++;
		}
		// At least one digit is needed: "5." and ".5" pass, while "." and "-" do not.
		if (p == digits || (p == digits + 1 && *digits == '.'))
			return false;
		if (*p == 'e' || *p == 'E') {
			isFloat = true;
			p++;
			if (*p == '-' || *p == '+')
				p++;
			if (!(*p >= '0' && *p <= '9'))
				return false;
			while (*p >= '0' && *p <= '9')
				p++;
		}
		// A number ends where the term ends.
		if (_IsNameChar(*p) && *p != '\0')
			return false;
		std::string number(start, p - start);
		errno = 0;
		if (isFloat) {
			double real = strtod(number.c_str(), nullptr);
			// Only overflow is refused. A number too small for a double can set ERANGE too, but is
			// kept as the tiny or zero result.
			if (errno == ERANGE && std::isinf(real))
				return false;
			if (!std::isfinite(real))
				return false;
			value->kind = PredicateValue::kFloat;
			value->real = real;
		} else {
			long long integer = strtoll(number.c_str(), nullptr, 10);
			// strtoll clamps what does not fit: without this test 9223372036854775808 would be
			// taken as 9223372036854775807.
			if (errno == ERANGE)
				return false;
			value->kind = PredicateValue::kInt;
			value->integer = integer;
		}
		fPos = p;
		return true;
	}

	const char* fPos;
	int fNesting = 0;
};

const char*
_OpText(CompareOp op)
{
	switch (op) {
		case CompareOp::kEqual: return "==";
		case CompareOp::kNotEqual: return "!=";
		case CompareOp::kLess: return "<";
		case CompareOp::kGreater: return ">";
		case CompareOp::kLessOrEqual: return "<=";
		case CompareOp::kGreaterOrEqual: return ">=";
	}
	return "==";
}

// One UTF-8 character at offset; an invalid byte counts as a character.
size_t
_CharLength(std::string_view text, size_t offset, uint32* codePoint)
{
	// The offset must lie inside the text. The lead byte gives the length: 0xc3 0xa9 is a two-byte
	// character with the value (0x03 << 6) | 0x29 = 0xe9. A cut-off or broken sequence falls back
	// to length 1 and the value of the byte, so a caller always moves forward.
	uint8 c = (uint8)text[offset];
	size_t length = 1;
	uint32 value = c;
	if (c >= 0xc2 && c <= 0xdf)
		length = 2, value = c & 0x1f;
	else if (c >= 0xe0 && c <= 0xef)
		length = 3, value = c & 0x0f;
	else if (c >= 0xf0 && c <= 0xf4)
		length = 4, value = c & 0x07;
	if (length > 1) {
		if (offset + length > text.size())
			length = 1, value = c;
		else {
			for (size_t i = 1; i < length; i++) {
				uint8 next = (uint8)text[offset + i];
				if ((next & 0xc0) != 0x80) {
					length = 1;
					value = c;
					break;
				}
				value = (value << 6) | (next & 0x3f);
			}
		}
	}
	if (codePoint != nullptr)
		*codePoint = length == 1 ? c : value;
	return length;
}

// The end (index of "]") of a class starting at pattern[start] == '[', or npos.
size_t
_ClassEnd(std::string_view pattern, size_t start)
{
	size_t i = start + 1;
	if (i < pattern.size() && (pattern[i] == '^' || pattern[i] == '!'))
		i++;
	// A "]" in first place is a member and not the end: in "[]a]" the class ends at index 3.
	if (i < pattern.size() && pattern[i] == ']')
		i++;
	while (i < pattern.size() && pattern[i] != ']') {
		if (pattern[i] == '\\' && i + 1 < pattern.size())
			i++;
		i++;
	}
	return i < pattern.size() ? i : std::string_view::npos;
}

// A class member at i (escapes allowed); advances i.
uint32
_ClassChar(std::string_view pattern, size_t* i)
{
	if (pattern[*i] == '\\' && *i + 1 < pattern.size())
		(*i)++;
	uint32 codePoint;
	*i += _CharLength(pattern, *i, &codePoint);
	return codePoint;
}

bool
_ClassMatch(std::string_view pattern, size_t start, size_t end, uint32 c)
{
	size_t i = start + 1;
	bool negate = false;
	if (pattern[i] == '^' || pattern[i] == '!') {
		negate = true;
		i++;
	}
	bool found = false;
	while (i < end) {
		uint32 low = _ClassChar(pattern, &i);
		uint32 high = low;
		// A "-" just before the closing bracket is an ordinary member, so "[a-]" matches "a" or
		// "-". A reversed range such as "[z-a]" holds no character.
		if (i + 1 < end && pattern[i] == '-') {
			i++;
			high = _ClassChar(pattern, &i);
		}
		if (c >= low && c <= high)
			found = true;
	}
	return found != negate;
}

}  // namespace

status_t
parse_predicate(const char* text, std::unique_ptr<PredicateNode>* tree)
{
	if (text == nullptr || tree == nullptr)
		return B_BAD_VALUE;
	Parser parser(text);
	return parser.Parse(tree);
}

static void
_Render(const PredicateNode& node, std::string* text)
{
	switch (node.kind) {
		case PredicateNode::kCompare:
		{
			*text += '(';
			*text += node.attribute;
			*text += _OpText(node.op);
			char number[64];
			switch (node.value.kind) {
				case PredicateValue::kString:
					*text += '"';
					*text += node.value.text;
					*text += '"';
					break;
				case PredicateValue::kInt:
					snprintf(number, sizeof(number), "%lld", (long long)node.value.integer);
					*text += number;
					break;
				case PredicateValue::kFloat:
					// 17 significant digits bring back the same double. A whole number gets ".0"
					// added, because 3.0 prints as "3", which would parse again as kInt.
					snprintf(number, sizeof(number), "%.17g", node.value.real);
					if (strpbrk(number, ".e") == nullptr)
						strcat(number, ".0");
					*text += number;
					break;
			}
			*text += ')';
			break;
		}
		case PredicateNode::kAnd:
		case PredicateNode::kOr:
			*text += '(';
			_Render(*node.left, text);
			*text += node.kind == PredicateNode::kAnd ? "&&" : "||";
			_Render(*node.right, text);
			*text += ')';
			break;
		case PredicateNode::kNot:
			*text += "(!";
			_Render(*node.left, text);
			*text += ')';
			break;
	}
}

void
render_predicate(const PredicateNode& tree, std::string* text)
{
	text->clear();
	_Render(tree, text);
}

bool
valid_attribute_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return false;
	for (const char* p = name; *p != '\0'; p++) {
		// The parser's own character test, so an accepted name is read back whole.
		if (!_IsNameChar(*p))
			return false;
	}
	return true;
}

// Works without recursion by remembering only the last "*". On a mismatch that star takes in one
// more character and matching resumes behind it. With "*ab" and "aab", the star first takes
// nothing, "b" fails against the second "a", then the star takes one "a" and the rest matches. An
// earlier star need not be tried again, since the last one can take in whatever it could have.
bool
glob_match(std::string_view pattern, std::string_view value)
{
	size_t p = 0;
	size_t v = 0;
	size_t starPattern = std::string_view::npos;
	size_t starValue = 0;
	while (v < value.size()) {
		if (p < pattern.size()) {
			char c = pattern[p];
			if (c == '*') {
				starPattern = ++p;
				starValue = v;
				continue;
			}
			uint32 valueChar;
			size_t valueLength = _CharLength(value, v, &valueChar);
			bool matched = false;
			size_t patternLength = 1;
			size_t classEnd;
			if (c == '?')
				matched = true;
			else if (c == '[' && (classEnd = _ClassEnd(pattern, p)) != std::string_view::npos) {
				matched = _ClassMatch(pattern, p, classEnd, valueChar);
				patternLength = classEnd + 1 - p;
			} else {
				// Also reached for a "[" without a closing bracket, which then stands for itself,
				// as does a backslash at the very end of the pattern.
				size_t literal = p;
				if (c == '\\' && p + 1 < pattern.size())
					literal = p + 1;
				size_t literalLength = _CharLength(pattern, literal, nullptr);
				matched = literalLength == valueLength
					&& memcmp(pattern.data() + literal, value.data() + v, valueLength) == 0;
				patternLength = literal + literalLength - p;
			}
			if (matched) {
				p += patternLength;
				v += valueLength;
				continue;
			}
		}
		if (starPattern == std::string_view::npos)
			return false;
		p = starPattern;
		// Moves on by a whole character, so that matching does not resume inside a valid UTF-8
		// sequence.
		starValue += _CharLength(value, starValue, nullptr);
		v = starValue;
	}
	// The value is used up, and what is left of the pattern can match nothing only if it consists
	// of stars.
	while (p < pattern.size() && pattern[p] == '*')
		p++;
	return p == pattern.size();
}

bool
has_wildcards(std::string_view pattern)
{
	for (size_t i = 0; i < pattern.size(); i++) {
		char c = pattern[i];
		if (c == '\\') {
			// The character after a backslash is literal and cannot count. An unclosed "[" does
			// count; callers then go through glob_match, which takes it literally.
			i++;
			continue;
		}
		if (c == '*' || c == '?' || c == '[')
			return true;
	}
	return false;
}

std::string
unescape_pattern(std::string_view pattern)
{
	std::string result;
	result.reserve(pattern.size());
	for (size_t i = 0; i < pattern.size(); i++) {
		// A lone backslash at the end has nothing to escape and is kept.
		if (pattern[i] == '\\' && i + 1 < pattern.size())
			i++;
		result += pattern[i];
	}
	return result;
}

std::string
literal_prefix(std::string_view pattern)
{
	std::string result;
	for (size_t i = 0; i < pattern.size(); i++) {
		char c = pattern[i];
		if (c == '*' || c == '?' || c == '[')
			break;
		// An escaped wildcard belongs to the prefix: "ab\*c*d" gives "ab*c".
		if (c == '\\' && i + 1 < pattern.size())
			c = pattern[++i];
		result += c;
	}
	return result;
}

std::string
escape_literal(std::string_view value)
{
	std::string result;
	result.reserve(value.size());
	for (char c : value) {
		// The quote and the backslash matter to the parser, the other three to glob_match. A "]"
		// needs no escape, as it is special only after an open "[".
		if (c == '\\' || c == '"' || c == '*' || c == '?' || c == '[')
			result += '\\';
		result += c;
	}
	return result;
}

// A numeric type whose size does not fit drops out of the switch and is treated as text. memcpy is
// used because the data need not be aligned for its type.
QueryValue
query_value(type_code type, const void* data, size_t size)
{
	QueryValue value;
	value.present = true;
	const uint8* bytes = static_cast<const uint8*>(data);
	auto integer = [&](int64 v) {
		value.numeric = true;
		value.isInteger = true;
		value.integer = v;
		value.real = (double)v;
	};
	switch (type) {
		case B_INT8_TYPE:
			if (size == 1) { integer((int8)bytes[0]); return value; }
			break;
		case B_UINT8_TYPE:
		case B_BOOL_TYPE:
			if (size == 1) { integer(bytes[0]); return value; }
			break;
		case B_INT16_TYPE:
			if (size == 2) { int16 v; memcpy(&v, data, 2); integer(v); return value; }
			break;
		case B_UINT16_TYPE:
			if (size == 2) { uint16 v; memcpy(&v, data, 2); integer(v); return value; }
			break;
		case B_INT32_TYPE:
		case B_TIME_TYPE:
		case B_SSIZE_T_TYPE:
		case B_SIZE_T_TYPE:
		case B_OFF_T_TYPE:
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
			// Either width is accepted for all of these types, so a time stored in 4 bytes
			// compares with one stored in 8.
			if (size == 4) {
				int32 v;
				memcpy(&v, data, 4);
				integer(v);
				return value;
			}
			if (size == 8) {
				int64 v;
				memcpy(&v, data, 8);
				integer(v);
				return value;
			}
			break;
		case B_UINT32_TYPE:
			// Widened without a sign, so 0xffffffff becomes 4294967295 and not -1.
			if (size == 4) { uint32 v; memcpy(&v, data, 4); integer(v); return value; }
			break;
		case B_FLOAT_TYPE:
			if (size == 4) {
				float v;
				memcpy(&v, data, 4);
				value.numeric = true;
				value.real = v;
				return value;
			}
			break;
		case B_DOUBLE_TYPE:
			if (size == 8) {
				double v;
				memcpy(&v, data, 8);
				value.numeric = true;
				value.real = v;
				return value;
			}
			break;
	}
	// Stored strings often include their terminator: the 4 bytes of "New" with its NUL compare
	// equal to "New". Further NULs are kept.
	if (size > 0 && bytes[size - 1] == '\0')
		size--;
	value.text.assign(reinterpret_cast<const char*>(data), size);
	return value;
}

template <typename T>
static bool
_Order(CompareOp op, const T& a, const T& b)
{
	switch (op) {
		case CompareOp::kEqual: return a == b;
		case CompareOp::kNotEqual: return a != b;
		case CompareOp::kLess: return a < b;
		case CompareOp::kGreater: return a > b;
		case CompareOp::kLessOrEqual: return a <= b;
		case CompareOp::kGreaterOrEqual: return a >= b;
	}
	return false;
}

bool
compare_term(const PredicateNode& term, const QueryValue& value)
{
	// A missing attribute fails every operator, even !=. So "x!=1" is false for a file without x,
	// while "!(x==1)" is true.
	if (!value.present)
		return false;
	const PredicateValue& literal = term.value;
	if (literal.kind == PredicateValue::kString) {
		// A mismatch of kinds also fails every operator, != included.
		if (value.numeric)
			return false;
		if (term.op == CompareOp::kEqual)
			return glob_match(literal.text, value.text);
		if (term.op == CompareOp::kNotEqual)
			return !glob_match(literal.text, value.text);
		// Ordering goes by bytes, and "*" or "?" are plain characters here.
		return _Order(term.op, value.text, unescape_pattern(literal.text));
	}
	if (!value.numeric)
		return false;
	// Two integers are compared as such, since large 64-bit values would lose digits as doubles.
	if (literal.kind == PredicateValue::kInt && value.isInteger)
		return _Order(term.op, value.integer, literal.integer);
	// Mixed operands meet as long double, so the integer 3 is greater than the literal 2.5.
	// value.integer is used in preference to value.real, which may already be rounded.
	long double a = value.isInteger ? (long double)value.integer : (long double)value.real;
	long double b = literal.kind == PredicateValue::kInt ? (long double)literal.integer
		: (long double)literal.real;
	return _Order(term.op, a, b);
}

}  // namespace storage
}  // namespace BPrivate
