// Byte values carried as Base64 text.
#include "json_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The size is passed apart from the pointer, so zero bytes inside the value are encoded like
// others.
std::string encoded(const std::string &bytes)
{
    return taken(json_Text_Encode_Base64(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// The decoded bytes, and the length that came with them.
std::pair<std::string, uint64_t> decoded(const char *text)
{
    // A start value no case expects: a decoder that left the length alone on failure would return
    // 12345 here instead of 0.
    uint64_t length = 12345;
    uint8_t *bytes = json_Text_Decode_Base64(text, &length);
    std::string copy = bytes != nullptr ? std::string(reinterpret_cast<char *>(bytes), length) : std::string();
    json_Text_Free(bytes);
    return {copy, length};
}
} // namespace

TEST(JsonBase64, EncodesGroupsOfThreeBytes)
{
    struct Case
    {
        std::string bytes;
        const char *text;
    };
    // The cases leave 0, 1 and 2 bytes after the last full group, giving no, two and one padding
    // signs. FF FE 00 needs its explicit length because of the zero byte, and its first two 6-bit
    // groups are both 63, written as '/'.
    const Case cases[] = {
        {"", ""},           {"M", "TQ=="},           {"Ma", "TWE="},
        {"Man", "TWFu"},    {"hello", "aGVsbG8="},   {std::string("\xFF\xFE\x00", 3), "//4A"},
        {std::string(1, '\0'), "AA=="},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(encoded(c.bytes), c.text);
        if (!c.bytes.empty())
        {
            EXPECT_EQ(decoded(c.text), std::make_pair(c.bytes, uint64_t{c.bytes.size()}));
        }
    }
    EXPECT_EQ(taken(json_Text_Encode_Base64(nullptr, 5)), "");
}

TEST(JsonBase64, EveryByteValueSurvivesTheRoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
    {
        all += static_cast<char>(i);
    }
    for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{255}, std::size_t{256}})
    {
        // The tail of the table is taken, so length 1 is the byte FFh alone and length 3 is FD FE
        // FF.
        const std::string bytes = all.substr(all.size() - length);
        const std::string text = encoded(bytes);
        // Each started group of three takes four characters: 1 byte gives 4, 255 give 340 and 256
        // give 344.
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(decoded(text.c_str()).first, bytes) << length;
    }
}

TEST(JsonBase64, TextsThatAreNotBase64DecodeToNothing)
{
    // Refused are missing, surplus and misplaced padding, text after the padding, white space, and
    // the '-' and '_' of the URL alphabet.
    for (const char *text : {"", "TWF", "TWFu=", "T=WE", "TW=E", "TQ=a", "====", "TQ==TQ==", "TW\nE", "TW E",
                             "TWE-", "TWE_"})
    {
        EXPECT_EQ(decoded(text), std::make_pair(std::string(), uint64_t{0})) << text;
    }
    uint64_t length = 7;
    EXPECT_EQ(json_Text_Decode_Base64(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(JsonBase64, NodesCarryBytesAsStrings)
{
    // Four raw bytes and the six characters of " drive". The length 10 is needed because the
    // second byte is zero.
    const std::string bytes("\x01\x00\xFF\x80 drive", 10);
    OwnedNode node(json_Node_New_Integer("blob", 1));
    json_Node_Set_Binary(node, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(json_Node_Type(node), JSON_TYPE_STRING);
    EXPECT_EQ(asString(node), "AQD/gCBkcml2ZQ==");

    uint64_t length = 0;
    uint8_t *back = json_Node_As_Binary(node, &length);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back), length), bytes);
    json_Text_Free(back);

    // Also through text: the string of a parsed tree.
    OwnedNode root = parsed(R"(["TWFu", 5, "not base64"])");
    // The length pointer may be null when the caller knows the size.
    back = json_Node_As_Binary(json_Node_At(root, 0), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back), 3), "Man");
    json_Text_Free(back);
    // A failed read must overwrite the 9 with 0, for a number as well as for a string that does
    // not decode.
    length = 9;
    EXPECT_EQ(json_Node_As_Binary(json_Node_At(root, 1), &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(json_Node_As_Binary(json_Node_At(root, 2), &length), nullptr);
    EXPECT_EQ(json_Node_As_Binary(nullptr, &length), nullptr);

    // Without bytes the node becomes true.
    json_Node_Set_Binary(node, nullptr, 4);
    EXPECT_EQ(json_Node_Type(node), JSON_TYPE_BOOL);
    EXPECT_TRUE(json_Node_As_Bool(node));
}
