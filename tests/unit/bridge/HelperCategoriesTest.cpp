/*
 * Tests the JSON helpers plugins use. They cover case-insensitive value checks, integer reading
 * and range limits, kind tests and key lowercasing on objects, defaulted array access and a queue
 * kept in a JSON array. Base64 encoding and decoding are checked against RFC 4648 vectors and the
 * lookup tables.
 */
#include "bridge/VNLArrayComparisons.hpp"
#include "bridge/VNLBase64.hpp"
#include "bridge/VNLDictionaryExtension.hpp"
#include "bridge/VNLQueueAdditions.hpp"
#include "platform/VNLLog.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace varnel {
namespace {

namespace D = VNLDictionaryExtension;
namespace Q = VNLQueueAdditions;

TEST(DictionaryExtension, ExistsValueIgnoresCase)
{
    const Json dictionary = Json::parse(R"({"order":"DESC","n":5})");
    // DESC matches desc because the comparison ignores case; a number value is not matched by its
    // text, as the n key shows.
    EXPECT_TRUE(D::existsValue(dictionary, "desc", "order"));
    EXPECT_FALSE(D::existsValue(dictionary, "asc", "order"));
    EXPECT_FALSE(D::existsValue(dictionary, "desc", "absent"));
    EXPECT_FALSE(D::existsValue(dictionary, "5", "n"));
}

TEST(DictionaryExtension, IntegerReadingsAndRanges)
{
    const Json dictionary = Json::parse(R"({"s":"42","lead":"  -17abc","none":"abc","f":3.9,"big":150,"neg":-5,"null":null,"b":true})");
    struct Case {
        const char* key;
        int64_t expected;
    };
    // Trace: leading spaces are skipped and -17 is read before the letters, abc gives 0, 3.9
    // truncates to 3, true gives 1, null gives 0, and only the absent key falls back to 77.
    for (const Case& c : { Case { "s", 42 }, Case { "lead", -17 }, Case { "none", 0 }, Case { "f", 3 },
                           Case { "absent", 77 }, Case { "null", 0 }, Case { "b", 1 } })
        EXPECT_EQ(D::integerValueForKey(dictionary, c.key, 77), c.expected) << c.key;
    // As checked, 150 and -5 both give 100 with range {0,100}, so a negative value does not go to
    // 0, and 42 with {50,100} gives 50.
    EXPECT_EQ(D::integerValueForKeyWithRange(dictionary, "big", 0, { 0, 100 }), 100);
    EXPECT_EQ(D::integerValueForKeyWithRange(dictionary, "neg", 0, { 0, 100 }), 100);
    EXPECT_EQ(D::integerValueForKeyWithRange(dictionary, "s", 0, { 50, 100 }), 50);
    EXPECT_EQ(D::integerValueForKeyWithRange(dictionary, "absent", 60, { 0, 100 }), 60);
}

TEST(DictionaryExtension, KindTests)
{
    const Json dictionary = Json::parse(R"({"a":[1],"n":null,"s":"x","num":1,"b":false})");
    EXPECT_TRUE(D::valueForKeyIsArray(dictionary, "a"));
    EXPECT_TRUE(D::valueForKeyIsNull(dictionary, "n"));
    EXPECT_FALSE(D::valueForKeyIsNull(dictionary, "absent"));
    EXPECT_TRUE(D::valueForKeyIsString(dictionary, "s"));
    EXPECT_TRUE(D::valueForKeyIsNumber(dictionary, "num"));
    // A boolean counts as a number here.
    EXPECT_TRUE(D::valueForKeyIsNumber(dictionary, "b"));
    EXPECT_FALSE(D::valueForKeyIsNumber(dictionary, "s"));

    bool isArray = true, isNull = true, isNumber = true, isString = false;
    EXPECT_TRUE(D::typeValueForKey(dictionary, "s", &isArray, &isNull, &isNumber, &isString));
    EXPECT_FALSE(isArray);
    EXPECT_FALSE(isNull);
    EXPECT_FALSE(isNumber);
    EXPECT_TRUE(isString);
    bool untouched = true;
    // An absent key still returns true and leaves the flags as they were, and null pointers are
    // accepted for flags not wanted.
    EXPECT_TRUE(D::typeValueForKey(dictionary, "absent", &untouched, nullptr, nullptr, nullptr));
    EXPECT_TRUE(untouched);
}

TEST(DictionaryExtension, LowercaseKeys)
{
    EXPECT_EQ(D::dictionaryWithLowercaseKeys(Json::parse(R"({"Camera":1,"Device":"d"})")),
              Json::parse(R"({"camera":1,"device":"d"})"));
}

TEST(ArrayComparisons, DefaultOnlyForNullAndNothingPastTheEnd)
{
    const Json array = Json::parse("[1,null]");
    LogCapture log;
    EXPECT_EQ(objectAtIndexWithDefault(array, 0, "d"), Json(1));
    // JSON null inside the array gives the default without logging; past the end gives no value
    // and one line starting with the range exception text.
    EXPECT_EQ(objectAtIndexWithDefault(array, 1, "d"), Json("d"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(objectAtIndexWithDefault(array, 2, "d").has_value());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Exception - Name: NSRangeException Reason: ", 0), 0u);
}

TEST(QueueAdditions, FrontIsIndexZero)
{
    Json queue = Json::array();
    // On an empty queue both dequeue and queueHead give no value.
    EXPECT_FALSE(Q::dequeue(queue).has_value());
    EXPECT_FALSE(Q::queueHead(queue).has_value());
    EXPECT_TRUE(queue.empty());
    Q::enqueue(queue, 1);
    Q::enqueue(queue, 2);
    EXPECT_EQ(Q::queueHead(queue), Json(1));
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(Q::dequeue(queue), Json(1));
    EXPECT_EQ(Q::pop(queue), Json(2));
    EXPECT_TRUE(queue.empty());
}

std::string decodeToText(const std::string& text)
{
    auto bytes = dataFromBase64String(text);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, EncodesAndDecodesRfc4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (const Case& c : { Case { "", "" }, Case { "a", "YQ==" }, Case { "ab", "YWI=" }, Case { "abc", "YWJj" },
                           Case { "foobar", "Zm9vYmFy" }, Case { "fooba", "Zm9vYmE=" } }) {
        EXPECT_EQ(base64EncodedString(c.plain, std::strlen(c.plain)), c.encoded);
        EXPECT_EQ(decodeToText(c.encoded), c.plain);
    }
    // Newlines, spaces and carriage returns inside the text are skipped when decoding.
    EXPECT_EQ(decodeToText("YWJj\n"), "abc");
    EXPECT_EQ(decodeToText("Y W\r\nJj"), "abc");
    EXPECT_EQ(decodeToText("YWI"), "ab") << "a short final group gives k-1 bytes";
    EXPECT_EQ(decodeToText("YWJjY"), "abc") << "one dangling character gives nothing";
    // Bytes with the high bit set make the whole result empty instead of being skipped.
    EXPECT_TRUE(dataFromBase64String("YWJj\xc3\xa9").empty());
}

TEST(Base64, LongInputHasNoLineBreaksAndRoundTrips)
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::string text = base64EncodedString(bytes);
    // Padded length is ceil(1000/3) = 334 groups of 4, so 1336 characters with no line breaks.
    EXPECT_EQ(text.size(), (1000u + 2) / 3 * 4);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(dataFromBase64String(text), bytes);
}

TEST(Base64, DecodeTableMatchesTheAlphabet)
{
    // Every alphabet character decodes back to its own index.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(vnlbase64DecodeLookup[static_cast<unsigned char>(vnlbase64EncodeLookup[i])], i);
    int skipped = 0;
    for (int c = 0; c < 256; ++c)
        skipped += vnlbase64DecodeLookup[c] == 65;
    EXPECT_EQ(skipped, 256 - 64);
}

} // namespace
} // namespace varnel
