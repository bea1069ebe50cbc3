/*
 * Checks the project's JSON writer against nlohmann's own dump, byte for byte, and its size hint
 * against the length really written. Well-formed values must match exactly. Text that is not UTF-8
 * must be refused with nlohmann's exception type.
 */
#include "profiles/json_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace pelora {
namespace {

using json = nlohmann::ordered_json;

TEST(DumpSecretJsonTest, WritesWhatNlohmannWritesAndSizesItExactly) {
    // The last text contains a zero byte, so its length 5 is given; a plain literal would stop
    // after three bytes.
    const json texts = json::array({"", "plain", "Παπαδοπούλου Ελένη", "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
                                    " pass \"7\" \\ / ", "\b\f\n\r\t", std::string("\x01\x1f\x7f\0z", 5)});
    json escaped_keys = json::object();
    // Each text also serves as a key, since keys need the same escaping as values.
    for (const auto& text : texts) escaped_keys[text.get<std::string>()] = text;
    const json values[] = {
        json::object(),
        json::array(),
        texts,
        escaped_keys,
        json::parse(R"({"a":[1,[],{},[[{"b":null}]]],"c":{"d":true,"e":false}})"),
        json::array({0, 7, -1, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()}),
        "a text alone",
        12,
        nullptr,
    };
    for (const auto& value : values) {
        const std::string expected = value.dump();
        EXPECT_EQ(dump_secret_json(value), expected);
        EXPECT_EQ(serialized_size_hint(value), expected.size()) << expected;
    }
    // Fractions are written by nlohmann's serializer; the hint is an upper bound for them.
    const json fractions = json::array({1.5, -0.0, 1e300, -2.2250738585072014e-308, 0.1});
    EXPECT_EQ(dump_secret_json(fractions), fractions.dump());
    EXPECT_GE(serialized_size_hint(fractions), fractions.dump().size());
}

TEST(DumpSecretJsonTest, RefusesTextThatIsNotUtf8AsNlohmannDoes) {
    // In order: a byte UTF-8 never uses, a sequence cut short, an encoded surrogate and an
    // overlong zero.
    for (const std::string bad : {"\xff", "ok \xc3", "\xed\xa0\x80", "\xc0\x80"}) {
        json as_value = json::array({"first", bad});
        EXPECT_THROW(dump_secret_json(as_value), json::type_error);
        EXPECT_THROW(as_value.dump(), json::type_error);
        // The bad key comes second, so the refusal must also work after a good member.
        json as_key = json::object({{"first", 1}, {bad, 2}});
        EXPECT_THROW(dump_secret_json(as_key), json::type_error);
    }
}

}  // namespace
}  // namespace pelora
