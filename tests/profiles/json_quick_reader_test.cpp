/*
 * Compares the event stream of the quick JSON reader with that of nlohmann's SAX parser. EventLog
 * turns either stream into text, and Pieces feeds the quick reader the same input cut at different
 * places. A text read to completion must give the events nlohmann gives, whatever the cut; valid
 * but unusual texts and invalid ones must be left undecided. The last test uses a real handler
 * that can refuse.
 */
#include "profiles/json_quick_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/json_limits.h"

namespace pelora {
namespace {

using json = nlohmann::ordered_json;
using namespace std::string_literals;

// Every parser event as a line of text.
class EventLog {
public:
    std::string log;

    bool null() { return add("null"); }
    bool boolean(bool value) { return add(value ? "true" : "false"); }
    bool number_integer(json::number_integer_t value) { return add("int " + std::to_string(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return add("unsigned " + std::to_string(value)); }
    bool number_float(json::number_float_t value, const std::string&) {
        return add("float " + std::to_string(value));
    }
    // The text is moved out, as a real handler may do, so a reader that still needed its buffer
    // afterwards would show up as differing events.
    bool string(std::string& value) {
        std::string taken = std::move(value);
        return add("string [" + taken + "]");
    }
    bool binary(json::binary_t&) { return add("binary"); }
    // The size is logged too, so the quick reader has to report the same value as nlohmann, which
    // passes the largest size_t when the length is not known in advance.
    bool start_object(std::size_t size) { return add("start_object " + std::to_string(size)); }
    bool key(std::string& name) { return add("key [" + name + "]"); }
    bool end_object() { return add("end_object"); }
    bool start_array(std::size_t size) { return add("start_array " + std::to_string(size)); }
    bool end_array() { return add("end_array"); }
    // Returning false makes sax_parse fail, which nlohmann_events turns into nullopt; the events
    // logged before the error are dropped.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool add(const std::string& event) {
        log += event + "\n";
        return true;
    }
};

// A source that can be read once: next_index only moves forward, so a second reading needs a new
// Pieces. The views do not own their text, which must outlive them.
struct Pieces {
    std::vector<std::string_view> pieces;
    std::size_t next_index = 0;
    bool next(std::string_view& piece) {
        if (next_index == pieces.size()) return false;
        piece = pieces[next_index++];
        return true;
    }
};

// The text cut into pieces of `size` bytes (an empty piece first, as a source may give one).
Pieces cut(std::string_view text, std::size_t size) {
    Pieces cut{{std::string_view()}};
    for (std::size_t at = 0; at < text.size(); at += size) cut.pieces.push_back(text.substr(at, size));
    return cut;
}

// The quick reading of a text cut every way that matters: whole, byte by
// byte, and in two at every place. Complete: the events of every cut, which
// must be the same; undecided when any cut is undecided.
std::optional<std::string> quick_events(std::string_view text) {
    // A step of size + 1 exceeds the text, so a text that is not empty comes as one piece. For an
    // empty text both cuts hold just the empty piece.
    std::vector<Pieces> cuts{cut(text, text.size() + 1), cut(text, 1)};
    // Starts at 1 and stops before the end, so neither half is empty: "42" gives the single split
    // "4" and "2", and a text of n bytes gives n - 1.
    for (std::size_t at = 1; at < text.size(); ++at)
        cuts.push_back(Pieces{{text.substr(0, at), text.substr(at)}});
    std::optional<std::string> events;
    for (auto& pieces : cuts) {
        EventLog log;
        if (quick_sax_parse(pieces, log) != QuickJsonParse::complete) return std::nullopt;
        // Logged events end with a newline, so this text equals no real log and is not nullopt
        // either: a disagreement fails whichever result the caller expects.
        if (events && *events != log.log) return "cuts disagree";
        events = log.log;
    }
    return events;
}

std::optional<std::string> nlohmann_events(std::string_view text) {
    EventLog log;
    if (!json::sax_parse(text.begin(), text.end(), &log)) return std::nullopt;
    return log.log;
}

TEST(QuickJsonReaderTest, GivesTheParserEventsOfNlohmannOrLeavesTheTextToIt) {
    // The form our writers give: read quickly.
    const std::string plain[] = {
        R"({"format":"x","version":1,"data":{"a":[1,[],{},true,false,null],"b":{}}})",
        "{\"label\":\"Παπαδοπούλου Ελένη\",\"emoji\":\"\xf0\x9f\x98\x80\",\"max\":\"\xf4\x8f\xbf\xbf\"}",
        R"({"password":" pass \"7\" \\ \/ \b\f\n\r\t "})",
        " \t\r\n[ 0 , 123456789012345678 , \"\" , \"\x7f\" ] \n",
        R"("a text alone")",
        "42",
        "[[[[[]]]]]",
        R"({"a":1,"a":2})",
    };
    for (const auto& text : plain) {
        const auto expected = nlohmann_events(text);
        ASSERT_TRUE(expected) << text;
        EXPECT_EQ(quick_events(text), expected) << text;
    }
    // Valid, but left to nlohmann's parser.
    const std::string unusual[] = {
        R"(["\u00e9"])", R"(["\ud83d\ude00"])",   "[-1]",          "[-0]", "[1.5]", "[1e5]",
        "[1E5]",         "[1234567890123456789]", "\xef\xbb\xbf{}"};
    // The first check proves that the text is valid JSON, so nullopt from the quick reader means
    // it passed the text on, not that the text is bad.
    for (const auto& text : unusual) {
        EXPECT_TRUE(nlohmann_events(text)) << text;
        EXPECT_EQ(quick_events(text), std::nullopt) << text;
    }
    // Invalid: never complete, whatever the cut.
    const std::string invalid[] = {"",
                                   " ",
                                   "{",
                                   "[1,]",
                                   "{\"a\"}",
                                   "{\"a\":}",
                                   "{\"a\":1,}",
                                   "[1 2]",
                                   "{}{}",
                                   "{} x",
                                   "01",
                                   "[01]",
                                   "tru",
                                   "nul",
                                   "[-]",
                                   "[1.]",
                                   "\"open",
                                   "\"\\x\"",
                                   "\"ab\\",  // the text ends after a backslash
                                   "[\"\\",
                                   "\"\\u12\"",
                                   "\"\x01\"",
                                   "\"\x1f\"",
                                   "\"\xc3\"",
                                   "\"\xc0\x80\"",
                                   "\"\xc1\xbf\"",
                                   "\"\xe0\x80\x80\"",
                                   "\"\xed\xa0\x80\"",
                                   "\"\xf0\x80\x80\x80\"",
                                   "\"\xf4\x90\x80\x80\"",
                                   "\"\xf5\x80\x80\x80\"",
                                   "\"\x80\"",
                                   "\"\xe2\x82\"",
                                   "\xef\xbb{}",
                                   "[\"\\ud800\"]",
                                   "{\"a\" 1}",
                                   "{1:2}",
                                   "[}",
                                   "{]",
                                   "'a'",
                                   "[1]]",
                                   "[\"a\0b\"]"s};
    // The last text has a zero byte inside the string. Its s suffix keeps the bytes after it;
    // without it the text would end at an open string and test something else.
    for (const auto& text : invalid) {
        EXPECT_FALSE(nlohmann_events(text)) << text;
        EXPECT_EQ(quick_events(text), std::nullopt) << text;
    }
}

TEST(QuickJsonReaderTest, AHandlerThatRefusesLeavesTheTextUndecided) {
    // A builder of stored JSON refuses nesting deeper than its limit.
    const std::string text = "[[[1]]]";
    // The text nests three arrays, one more than this limit of 2, so the third start_array is
    // refused; the builder with limit 3 below just fits.
    SecretJsonBuilder shallow(2);
    Pieces whole{{text}};
    EXPECT_EQ(quick_sax_parse(whole, shallow), QuickJsonParse::undecided);
    SecretJsonBuilder deep(3);
    // A new source is needed because the first one has already been moved past its piece.
    Pieces again{{text}};
    ASSERT_EQ(quick_sax_parse(again, deep), QuickJsonParse::complete);
    EXPECT_EQ(deep.take(), json::parse(text));
}

}  // namespace
}  // namespace pelora
