/*
 * Checks how loosely typed JSON values from a page are read as a boolean, an integer, a real or a
 * text. Three parameterised suites run tables of single values through readBoolean, readInteger
 * and readReal. The tests after them cover what throws ConversionError, the readers that look up a
 * key and fall back to a default, and the question whether a key is present.
 */
#include "bridge/value_conversion.h"

#include <gtest/gtest.h>

#include <limits>

#include "bridge/util_tool.h"

namespace tavrin::bridge {
namespace {

struct BooleanCase {
  Json value;
  bool expected;
};

// GoogleTest finds this by argument-dependent lookup and names the parameter by its JSON in its
// output, instead of dumping its bytes.
void PrintTo(const BooleanCase& each, std::ostream* out) { *out << each.value.dump(); }

class BooleanReading : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(BooleanReading, FollowsTheConversionTable) {
  EXPECT_EQ(readBoolean(GetParam().value), GetParam().expected) << GetParam().value.dump();
}

// A number is true unless it is zero, so 0.25 counts. In a text, leading spaces, one sign and
// zeros are skipped, and the next character decides: a digit from 1 to 9, or the first letter of
// true or yes in either case, is true. So "-0001" is true, while " - 1" is false because a space
// follows the sign.
INSTANTIATE_TEST_SUITE_P(
    Values, BooleanReading,
    ::testing::Values(BooleanCase{true, true}, BooleanCase{false, false}, BooleanCase{1, true},
                      BooleanCase{0, false}, BooleanCase{-3, true}, BooleanCase{0.0, false},
                      BooleanCase{0.25, true}, BooleanCase{"true", true}, BooleanCase{"YES", true},
                      BooleanCase{"yes", true}, BooleanCase{"T", true}, BooleanCase{"  y", true},
                      BooleanCase{"1", true}, BooleanCase{"9", true}, BooleanCase{"007", true},
                      BooleanCase{"-0001", true}, BooleanCase{"+y", true},
                      BooleanCase{"false", false}, BooleanCase{"no", false},
                      BooleanCase{"NO", false}, BooleanCase{"", false}, BooleanCase{"0", false},
                      BooleanCase{"000", false}, BooleanCase{" - 1", false},
                      BooleanCase{"x", false}));

struct IntegerCase {
  Json value;
  std::int64_t expected;
};

void PrintTo(const IntegerCase& each, std::ostream* out) { *out << each.value.dump(); }

class IntegerReading : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerReading, FollowsTheConversionTable) {
  EXPECT_EQ(readInteger(GetParam().value), GetParam().expected) << GetParam().value.dump();
}

// Fractions are cut toward zero, so -5.9 gives -5. A text is read up to the first character that
// does not fit, "  -12abc" giving -12 and "abc" giving 0. Values beyond 64 bits stop at the
// nearest limit instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerReading,
    ::testing::Values(IntegerCase{5, 5}, IntegerCase{-5, -5}, IntegerCase{5.9, 5},
                      IntegerCase{-5.9, -5}, IntegerCase{true, 1}, IntegerCase{"5", 5},
                      IntegerCase{"  -12abc", -12}, IntegerCase{"+7", 7}, IntegerCase{"abc", 0},
                      IntegerCase{"", 0}, IntegerCase{"3.9", 3},
                      IntegerCase{"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
                      IntegerCase{"-99999999999999999999",
                                  std::numeric_limits<std::int64_t>::min()}));

struct RealCase {
  Json value;
  double expected;
};

void PrintTo(const RealCase& each, std::ostream* out) { *out << each.value.dump(); }

class RealReading : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealReading, FollowsTheConversionTable) {
  EXPECT_DOUBLE_EQ(readReal(GetParam().value), GetParam().expected) << GetParam().value.dump();
}

// The exponent counts, and reading ends at the first character that does not fit: " -2.5e2x" is
// -2.5 times 100. An exponent without digits is dropped, so "1e" is 1.
INSTANTIATE_TEST_SUITE_P(Values, RealReading,
                         ::testing::Values(RealCase{800, 800}, RealCase{1.5, 1.5},
                                           RealCase{"1.5", 1.5}, RealCase{" -2.5e2x", -250},
                                           RealCase{".5", 0.5}, RealCase{"1e", 1},
                                           RealCase{"abc", 0}, RealCase{"", 0},
                                           RealCase{false, 0}));

TEST(TextReading, AcceptsOnlyTexts) {
  EXPECT_EQ(readText("a b"), "a b");
  // Numbers and booleans are not turned into text here, although texts are turned into numbers by
  // the other readers.
  for (const Json& value : {Json(5), Json(true), Json(nullptr), Json::array(), Json::object()})
    EXPECT_THROW(readText(value), ConversionError) << value.dump();
}

// This is a failure and not a zero: the text "abc" reads as 0, but null throws.
TEST(Conversion, NullAndContainersFailWhereAKindIsNeeded) {
  for (const Json& value : {Json(nullptr), Json::array({1}), Json::object()}) {
    EXPECT_THROW(readBoolean(value), ConversionError) << value.dump();
    EXPECT_THROW(readInteger(value), ConversionError) << value.dump();
    EXPECT_THROW(readReal(value), ConversionError) << value.dump();
  }
}

TEST(KeyReading, AbsentKeysTakeTheDefaultAndPresentNullFails) {
  Json dictionary = Json::parse(R"({"on": "YES", "off": "no", "nothing": null, "n": "42"})");
  // Each default is the opposite of the stored value, so a reader that ignored the key would fail
  // here.
  EXPECT_TRUE(booleanOr(dictionary, "on", false));
  EXPECT_FALSE(booleanOr(dictionary, "off", true));
  EXPECT_TRUE(booleanOr(dictionary, "missing", true));
  EXPECT_EQ(integerOr(dictionary, "n", -9999), 42);
  EXPECT_EQ(integerOr(dictionary, "tag", -9999), -9999);
  EXPECT_EQ(textOr(dictionary, "title", ""), "");
  // The default stands in for a missing key alone; a key that is present with null is read, and
  // throws.
  EXPECT_THROW(booleanOr(dictionary, "nothing", false), ConversionError);
  EXPECT_EQ(textOr(dictionary, "n", ""), "42");
  EXPECT_THROW(textOr(Json::parse(R"({"title": 5})"), "title", ""), ConversionError);
}

TEST(IsContainKey, ComparesWholeKeysExactly) {
  Json dictionary = Json::parse(R"({"key": null, "Other": 1})");
  // A key holding null is still present, so a true answer here does not mean that the value can be
  // read.
  EXPECT_TRUE(UtilTool::isContainKey("key", &dictionary));
  EXPECT_FALSE(UtilTool::isContainKey("Key", &dictionary));
  EXPECT_FALSE(UtilTool::isContainKey("other", &dictionary));
  EXPECT_FALSE(UtilTool::isContainKey("ke", &dictionary));
  EXPECT_FALSE(UtilTool::isContainKey("key", nullptr));
  // The array holds the text "key" as an element, which is not a key.
  Json array = Json::array({"key"});
  EXPECT_FALSE(UtilTool::isContainKey("key", &array));
}

}  // namespace
}  // namespace tavrin::bridge
