// JSON texts made by page script write a lone UTF-16 surrogate as an escape that names no
// character; such a text is read with U+FFFD in its place instead of being refused whole.
#include <gtest/gtest.h>

#include "platform/json_parse.h"

namespace tavrin {
namespace {

struct SurrogateCase {
  const char* name;
  const char* json;
  const char* text;  // the string value read, or null when the text must stay unreadable
};

class JsonSurrogates : public ::testing::TestWithParam<SurrogateCase> {};

TEST_P(JsonSurrogates, LoneOnesBecomeTheReplacementCharacter) {
  const SurrogateCase& each = GetParam();
  Json parsed = parseJson(each.json);
  if (!each.text) {
    EXPECT_TRUE(parsed.is_discarded());
    return;
  }
  ASSERT_TRUE(parsed.is_object()) << each.json;
  EXPECT_EQ(parsed["t"].get<std::string>(), each.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonSurrogates,
    ::testing::Values(
        SurrogateCase{"high_alone", R"({"t":"a\ud800b"})",
                      "a\xEF\xBF\xBD"
                      "b"},
        SurrogateCase{"low_alone", R"({"t":"a\uDC00b"})",
                      "a\xEF\xBF\xBD"
                      "b"},
        SurrogateCase{"high_at_the_end", R"({"t":"a\ud83d"})", "a\xEF\xBF\xBD"},
        SurrogateCase{"two_highs", R"({"t":"\ud800\ud800"})", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        SurrogateCase{"pair_kept", R"({"t":"\ud83d\ude00 \ud800"})",
                      "\xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        SurrogateCase{"escaped_backslash_is_no_escape", R"({"t":"\\ud800","u":"\ud800"})",
                      "\\ud800"},
        SurrogateCase{"other_faults_stay_unreadable", R"({"t":"\ud800",})", nullptr},
        SurrogateCase{"a_bad_escape_stays_unreadable", R"({"t":"\ud800\x"})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
