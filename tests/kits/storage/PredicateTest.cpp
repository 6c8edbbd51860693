/*
 * Checks the text form of query predicates in both directions: text parsed and written back in
 * canonical form, and operands and operators pushed on a BQuery and rendered. Fixed tables cover
 * accepted, refused and specially escaped input. A seeded generator then pushes random queries and
 * requires that the rendered text parses back to exactly itself. Both helpers turn a failure into
 * a marker that starts with '<', so results can be compared as plain strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "Query.h"
#include "String.h"

namespace {

// Nesting the parser accepts: a term and 199 operators above it.
const int kDeepest = 199;

std::string
Canonical(const char* text)
{
	BString canonical;
	status_t status = BPrivate::canonical_predicate(text, &canonical);
	return status == B_OK ? canonical.StdString() : std::string("<invalid>");
}

std::string
Rendered(BQuery& query)
{
	BString text;
	status_t status = query.GetPredicate(&text);
	return status == B_OK ? text.StdString() : std::string("<") + strerror_status(status) + ">";
}

// Random pushed queries, for the round trip of rendering and parsing.
class RandomQuery {
public:
	explicit RandomQuery(uint32 seed) : fRandom(seed) {}

	// Pushes in postfix order, operands before their operator: with depth 1 and choice 1 the query
	// receives a term, a second term and then B_AND. Each level lowers depth by one and depth 0
	// forces a term, so the recursion ends and nesting stays within the depth first passed in.
	void Push(BQuery& query, int depth)
	{
		int choice = depth <= 0 ? 0 : (int)(fRandom() % 4);
		if (choice == 0) {
			_Term(query);
			return;
		}
		if (choice == 3) {
			Push(query, depth - 1);
			query.PushOp(B_NOT);
			return;
		}
		Push(query, depth - 1);
		Push(query, depth - 1);
		query.PushOp(choice == 1 ? B_AND : B_OR);
	}

private:
	void _Term(BQuery& query)
	{
		static const char* kAttributes[] = {"name", "size", "last_modified", "BEOS:TYPE",
			"MAIL:status", "META:group", "a.b-c_d", "\xc3\xa9t\xc3\xa9"};
		// The modulus here and those below equal the lengths of their tables, so a table and its
		// modulus must change together.
		query.PushAttr(kAttributes[fRandom() % 8]);
		switch (fRandom() % 4) {
			case 0:
			case 1:
			{
				query.PushString(_String().c_str(), fRandom() % 2 == 0);
				static const query_op kOps[] = {B_EQ, B_NE, B_LT, B_GT, B_LE, B_GE, B_CONTAINS,
					B_BEGINS_WITH, B_ENDS_WITH};
				query.PushOp(kOps[fRandom() % 9]);
				return;
			}
			case 2:
			{
				static const int64 kEdges[] = {0, -1, 1, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
				int64 value = fRandom() % 3 == 0 ? kEdges[fRandom() % 7]
					: (int64)(fRandom() % 2000000) - 1000000;
				// Either width may get an edge value. The cast keeps the low 32 bits, so INT64_MAX
				// is pushed as -1 and INT64_MIN as 0; the test compares rendered texts, so this
				// loss does no harm.
				if (fRandom() % 2 == 0)
					query.PushInt32((int32)value);
				else
					query.PushInt64(value);
				break;
			}
			case 3:
			{
				static const double kEdges[] = {0.0, -0.0, 0.1, 1e300, -1e-300, 5e-324, 123456.789};
				// The scaled values stay finite, at most 2^31 times 2^99. That matters because
				// PushDouble() refuses NaN.
				double value = fRandom() % 2 == 0 ? kEdges[fRandom() % 7]
					: std::ldexp((double)(int32)fRandom(), (int)(fRandom() % 200) - 100);
				query.PushDouble(value);
				break;
			}
		}
		// The contains, begins-with and ends-with operators are left out, since they are an error
		// on a number.
		static const query_op kOps[] = {B_EQ, B_NE, B_LT, B_GT, B_LE, B_GE};
		query.PushOp(kOps[fRandom() % 6]);
	}

	// Joins zero to seven pieces, so the empty string occurs too. The pieces include wildcards,
	// quotes, backslashes and multi-byte characters, which rendering has to escape or carry over.
	std::string _String()
	{
		static const char* kPieces[] = {"a", "Z", "7", " ", "\"", "\\", "*", "?", "[", "]", "^",
			"-", "(", ")", "&&", "||", "!", "=", "\xc3\xa4", "\xe2\x82\xac", "\t", "'"};
		std::string text;
		int length = (int)(fRandom() % 8);
		for (int i = 0; i < length; i++)
			text += kPieces[fRandom() % 22];
		return text;
	}

	std::mt19937 fRandom;
};

}  // namespace

TEST(StoragePredicate, ProgramPredicatesParse)
{
	// In canonical form each term and operator has its own parentheses, a single '=' becomes "==",
	// and spaces outside strings vanish. "&&" binds tighter than "||", and '!' applies to the
	// whole comparison after it, so "!c!=3" reads as "!(c!=3)".
	struct Case {
		const char* text;
		const char* canonical;
	} cases[] = {
		{"((MAIL:status==\"[pP][eE][nN][dD][iI][nN][gG]\")&&(BEOS:TYPE==\"text/x-email\"))",
			"((MAIL:status==\"[pP][eE][nN][dD][iI][nN][gG]\")&&(BEOS:TYPE==\"text/x-email\"))"},
		{"((BEOS:TYPE==\"application/x-person\") && (META:group=\"*Friends*\"))",
			"((BEOS:TYPE==\"application/x-person\")&&(META:group==\"*Friends*\"))"},
		{"META:group=\"*Friends*\"", "(META:group==\"*Friends*\")"},
		{"(((MAIL:subject==\"*[xX]*\")&&(BEOS:TYPE==\"text/x-email\")) && (last_modified==1700000000))",
			"(((MAIL:subject==\"*[xX]*\")&&(BEOS:TYPE==\"text/x-email\"))&&(last_modified==1700000000))"},
		{"a==1 || b==2 && !c!=3", "((a==1)||((b==2)&&(!(c!=3))))"},
		{" ( size >= -12 ) ", "(size>=-12)"},
		{"x<1.5e3", "(x<1500.0)"},
		{"x>\"a\\\"b\"", "(x>\"a\\\"b\")"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Canonical(c.text), c.canonical) << c.text;
}

TEST(StoragePredicate, MalformedTextIsRefused)
{
	std::string deep(500, '(');
	deep += "a==1";
	deep += std::string(500, ')');
	std::string nots(500, '!');
	nots += "a==1";
	// A flat chain of 300 "&&" has no nested parentheses, yet it is refused for its operators,
	// which exceed kDeepest.
	std::string longChain = "a==1";
	for (int i = 0; i < 300; i++)
		longChain += "&&a==1";
	// Among these, 1e999 is beyond a double and the twenty-digit number beyond 64 bits. In the
	// case that ends in a backslash and a quote, the quote is escaped and the string never closes.
	const char* cases[] = {"", "   ", "(", "()", "a==", "==1", "a==\"x", "a b==1", "(a==1",
		"a==1)", "a==1 &&", "a===1", "a==1e999", "a==99999999999999999999", "a==12abc",
		"a==\"x\\\"", "&&", "!", "a==1 b==2", "a<>1"};
	for (const char* text : cases)
		EXPECT_EQ(Canonical(text), "<invalid>") << text;
	EXPECT_EQ(Canonical(deep.c_str()), "<invalid>");
	EXPECT_EQ(Canonical(nots.c_str()), "<invalid>");
	EXPECT_EQ(Canonical(longChain.c_str()), "<invalid>");
	// Redundant parentheses are not operators: 300 pairs exceed kDeepest and are still accepted,
	// then dropped from the result.
	std::string fine(300, '(');
	fine += "a==1";
	fine += std::string(300, ')');
	EXPECT_EQ(Canonical(fine.c_str()), "(a==1)");
	// The deepest tree accepted renders into text that is accepted again.
	std::string deepest(kDeepest, '!');
	deepest += "a==1";
	std::string rendered = Canonical(deepest.c_str());
	ASSERT_NE(rendered, "<invalid>");
	// The rendering wraps the term and each of the 199 operators, 200 pairs in all, so the
	// parser's limit on parentheses must leave room for that.
	EXPECT_EQ(Canonical(rendered.c_str()), rendered);
	std::string tooDeep(kDeepest + 1, '!');
	tooDeep += "a==1";
	EXPECT_EQ(Canonical(tooDeep.c_str()), "<invalid>");
}

TEST(StoragePredicate, PushedTermsRenderAsExpected)
{
	{
		BQuery query;
		query.PushAttr("MAIL:status");
		query.PushString("Pending", true);
		query.PushOp(B_EQ);
		query.PushAttr("BEOS:TYPE");
		query.PushString("text/x-email");
		query.PushOp(B_EQ);
		query.PushOp(B_AND);
		EXPECT_EQ(Rendered(query),
			"((MAIL:status==\"[pP][eE][nN][dD][iI][nN][gG]\")&&(BEOS:TYPE==\"text/x-email\"))");
		// The length includes the terminating zero.
		EXPECT_EQ(query.PredicateLength(), Rendered(query).size() + 1);
		char small[8];
		EXPECT_EQ(query.GetPredicate(small, sizeof(small)), B_BAD_VALUE);
	}
	struct Case {
		const char* value;
		bool caseInsensitive;
		query_op op;
		const char* text;
	} cases[] = {
		{"x1", true, B_CONTAINS, "(MAIL:subject==\"*[xX]1*\")"},
		{"Re:", false, B_BEGINS_WITH, "(MAIL:subject==\"Re:*\")"},
		{"org", false, B_ENDS_WITH, "(MAIL:subject==\"*org\")"},
		{"a\"b*c?[d\\", false, B_EQ, "(MAIL:subject==\"a\\\"b\\*c\\?\\[d\\\\\")"},
		{"New", false, B_NE, "(MAIL:subject!=\"New\")"},
		{"m", false, B_GE, "(MAIL:subject>=\"m\")"},
	};
	// The three substring operators have no sign of their own and become "==" with '*' added
	// around the value. Wildcards within the pushed value are escaped, so they match literally.
	// Ignoring case turns letters into classes and leaves digits alone: "x1" gives "[xX]1".
	for (const Case& c : cases) {
		BQuery query;
		query.PushAttr("MAIL:subject");
		query.PushString(c.value, c.caseInsensitive);
		query.PushOp(c.op);
		EXPECT_EQ(Rendered(query), c.text) << c.value;
	}
	BQuery numbers;
	numbers.PushAttr("size");
	numbers.PushInt32(100);
	numbers.PushOp(B_GT);
	numbers.PushAttr("last_modified");
	numbers.PushInt32(-1);
	numbers.PushOp(B_LT);
	numbers.PushOp(B_OR);
	numbers.PushOp(B_NOT);
	EXPECT_EQ(Rendered(numbers), "(!((size>100)||(last_modified<-1)))");
}

TEST(StoragePredicate, BrokenStacksRenderNothing)
{
	BQuery empty;
	BString text("old");
	// A failed call also clears the string, so the old content cannot be mistaken for a predicate.
	EXPECT_EQ(empty.GetPredicate(&text), B_NO_INIT);
	EXPECT_STREQ(text.String(), "");
	EXPECT_EQ(empty.Fetch(), B_BAD_VALUE);

	BQuery lonelyOp;
	lonelyOp.PushOp(B_AND);
	EXPECT_EQ(lonelyOp.GetPredicate(&text), B_BAD_VALUE);

	BQuery leftover;
	leftover.PushAttr("a");
	leftover.PushString("b");
	leftover.PushOp(B_EQ);
	leftover.PushAttr("c");
	// A finished term and a lone attribute remain on the stack, while a predicate needs exactly
	// one finished item.
	EXPECT_EQ(leftover.GetPredicate(&text), B_BAD_VALUE);

	BQuery containsNumber;
	containsNumber.PushAttr("a");
	containsNumber.PushInt32(1);
	containsNumber.PushOp(B_CONTAINS);
	EXPECT_EQ(containsNumber.GetPredicate(&text), B_BAD_VALUE);

	BQuery badName;
	badName.PushAttr("a b");
	badName.PushInt32(1);
	badName.PushOp(B_EQ);
	EXPECT_EQ(badName.GetPredicate(&text), B_BAD_VALUE);

	BQuery notANumber;
	notANumber.PushAttr("a");
	EXPECT_EQ(notANumber.PushDouble(NAN), B_BAD_VALUE);
	// The refused NaN must not count as an operand, so the operator finds the attribute alone.
	notANumber.PushOp(B_EQ);
	EXPECT_EQ(notANumber.GetPredicate(&text), B_BAD_VALUE);
}

TEST(StoragePredicate, EveryRenderingParsesBackToItself)
{
	// Seeds run from 1 to 3000, with depths from 0 to 5. The seed is printed on failure and is
	// enough to rebuild the same query.
	for (uint32 seed = 1; seed <= 3000; seed++) {
		RandomQuery random(seed);
		BQuery query;
		random.Push(query, (int)(seed % 6));
		std::string rendered = Rendered(query);
		ASSERT_NE(rendered[0], '<') << "seed " << seed << ": " << rendered;
		ASSERT_EQ(Canonical(rendered.c_str()), rendered) << "seed " << seed;
		BQuery again;
		ASSERT_EQ(again.SetPredicate(rendered.c_str()), B_OK);
		ASSERT_EQ(Rendered(again), rendered);
	}
}
