// Cleaning, validating and parsing JSON text.
#include "json_test_support.h"
#include "json_text_clean.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tessaly_json::cleanText;
using tessaly_json::CommentMode;

namespace
{
// Wraps inner in depth arrays: nested(2, "7") gives "[[7]]". With the default inner the innermost
// array is empty.
std::string nested(int depth, const std::string &inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// A null result comes back as "", so the null case has to call json_Text_Strip_White_Space
// directly.
std::string stripped(const char *text)
{
    return taken(json_Text_Strip_White_Space(text));
}
} // namespace

TEST(JsonTextClean, CommentsBecomeMarkersOrVanish)
{
    struct Case
    {
        std::string text;
        std::string markers; // comments as markers, quotes marked
        std::string dropped; // comments dropped
    };
    const std::vector<Case> cases = {
        {" [ 1 ,\t2 ]\r\n", "[1,2]", "[1,2]"},
        {"[1] // note", "[1]# note#", "[1]"},
        {"/*x*/[1]/*y*/", "#x#[1]#y#", "[1]"},
        {"# a\n[1]", "# a#[1]", "[1]"},
        {"[1,//c\r\n2]", "[1,#c\r#2]", "[1,2]"},
        {"/**//*b*/[]", "###b#[]", "[]"},
        {"[1]/*x", "[1]#x#", "[1]#"},
        {"#x", "#x#", ""}, // the marker is longer than the comment
        {R"(["a b", "c\"d"])", "[\"a b\",\"c\\\x01" "d\"]", R"(["a b","c\"d"])"},
        {"[1, 2 / 3]", "[1,2", "[1,2"},
        {"[1,\xC3]", "[1,", "[1,"},
        {"[\"\xC3\t\"]", "[\"\xC3\t\"]", "[\"\xC3\t\"]"},
        {"[\x01]", "[", "["},
        {"[\"abc", "[\"abc", "[\"abc"},
        {"[\"ab\\", "[\"ab\\", "[\"ab\\"},
        {"[1]/", "[1]", "[1]"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(cleanText(c.text, CommentMode::Markers, true), c.markers) << c.text;
        EXPECT_EQ(cleanText(c.text, CommentMode::Dropped, false), c.dropped) << c.text;
        // The public function must agree with the mode that drops comments and leaves quotes
        // unmarked.
        EXPECT_EQ(stripped(c.text.c_str()), c.dropped) << c.text;
    }
    EXPECT_EQ(json_Text_Strip_White_Space(nullptr), nullptr);
}

TEST(JsonTextValidate, LenientGrammar)
{
    // Valid here does not mean readable as the value it resembles: "[TRUE]" and "[1e+]" pass, yet
    // the parser reads both elements as null (see ValueTextsAreClassifiedWhenRead).
    const char *valid[] = {
        "[]", "{}", "[1,]", "[,]", "[1,,2]", R"({"a":})", R"({"a":,"b":1})", "[TRUE, Null, fAlSe]",
        "[-]", "[.]", "[1e+]", "[0x]", "[0x1F]", "[017]", "[0e5]", "[0.5, -1.25e-3]",
        "[0E5]", "[0E-3]", "[0.0E+2]", "[0E+]", "[01]",
        R"(["\u00e9 \x41 \/ \b \" \\"])", R"({"a":{"b":[1,2,{"c":null}]}})", "/* lead */ [1] // tail",
    };
    for (const char *text : valid)
    {
        EXPECT_TRUE(json_Text_Is_Valid(text)) << text;
    }
    const char *invalid[] = {
        "", "1", "\"a\"", "[1", "[1]]", "[1] [2]", "[1}", "{x}", R"({"a":1,b:2})", R"({"a":1,})",
        R"({"a" 1})", R"({"a":1)", "[tru]", "[1.2.3]", "[1e5e5]", "[--1]", "[1x]", R"(["\u00g9"])",
        R"(["\q"])", R"(["\x4"])", R"(["abc)", "[1, 2 / 3]", "[1]/*x", "[#]", "[1,\xC3]",
        "[0E]", "[0e]",
    };
    for (const char *text : invalid)
    {
        EXPECT_FALSE(json_Text_Is_Valid(text)) << text;
    }
    EXPECT_FALSE(json_Text_Is_Valid(nullptr));
    // Without cleaning, white space is no part of the grammar.
    EXPECT_TRUE(json_Text_Is_Valid_Unformatted("[1,{\"a\":true}]"));
    EXPECT_FALSE(json_Text_Is_Valid_Unformatted("[1, 2]"));
    // A missing text is no valid document.
    EXPECT_FALSE(json_Text_Is_Valid_Unformatted(nullptr));
}

TEST(JsonTextValidate, NestingStopsAt128)
{
    EXPECT_TRUE(json_Text_Is_Valid(nested(128).c_str()));
    EXPECT_FALSE(json_Text_Is_Valid(nested(129).c_str()));
    // At this depth a check that recursed without a limit could run out of stack.
    EXPECT_FALSE(json_Text_Is_Valid(nested(100000).c_str()));
    // Objects count as levels like arrays: the outer array and the object take two, so 126 more
    // reach 128 and 127 more go over.
    EXPECT_TRUE(json_Text_Is_Valid(("[{\"a\":" + nested(126) + "}]").c_str()));
    EXPECT_FALSE(json_Text_Is_Valid(("[{\"a\":" + nested(127) + "}]").c_str()));
}

TEST(JsonTextValidate, TextsOverTheLengthLimitAreNotChecked)
{
    // The brackets and quotes take four characters, so the text is exactly as long as the limit
    // allows.
    std::string text = "[\"" + std::string(JSON_MAX_VALIDATED_LENGTH - 4, 'a') + "\"]";
    ASSERT_EQ(text.size(), JSON_MAX_VALIDATED_LENGTH);
    EXPECT_TRUE(json_Text_Is_Valid(text.c_str()));
    EXPECT_TRUE(json_Text_Is_Valid_Unformatted(text.c_str()));
    // Inserted after the opening bracket and quote, so the text stays well formed and length alone
    // can be the reason for refusal.
    text.insert(2, "a");
    EXPECT_FALSE(json_Text_Is_Valid(text.c_str()));
    EXPECT_FALSE(json_Text_Is_Valid_Unformatted(text.c_str()));
}

TEST(JsonParse, RootMustBeABracketedContainer)
{
    // The text must end with the bracket that matches its first one. A comment after the root is
    // refused here, although json_Text_Is_Valid accepts one.
    const std::vector<std::string> refused = {
        "", "   ", "1", "\"a\"", "true", "[1", "{]", "]", "abc", "/*x*/", "// only a comment",
        "[1]//trailing comment", "[1] x", nested(129), nested(200000),
    };
    for (const std::string &text : refused)
    {
        EXPECT_EQ(json_Text_Parse(text.c_str()), nullptr) << text.substr(0, 40);
    }
    EXPECT_EQ(json_Text_Parse(nullptr), nullptr);

    OwnedNode deepest = parsed(nested(128, "7"));
    ASSERT_NE(deepest.get(), nullptr);
    EXPECT_EQ(written(deepest), nested(128, "7"));
    // Parts not yet read are written as a copy of their source; after json_Node_Preparse the
    // writer works from the nodes, and the text must be the same.
    json_Node_Preparse(deepest);
    EXPECT_EQ(written(deepest), nested(128, "7"));

    // Nothing is cleaned here, so the leading space hides the opening bracket.
    EXPECT_EQ(json_Text_Parse_Unformatted(" [1]"), nullptr);
    OwnedNode unformatted(json_Text_Parse_Unformatted("[1,2]"));
    EXPECT_EQ(json_Node_Size(unformatted), 2u);

    // Parses, but is no valid text.
    const char *lenient = R"(["a\q"])";
    OwnedNode loose(json_Text_Parse(lenient));
    // The parser drops the backslash of an unknown escape and keeps the character, whereas the
    // validator refuses it.
    EXPECT_EQ(asString(json_Node_At(loose, 0)), "aq");
    EXPECT_EQ(json_Text_Parse_If_Valid(lenient), nullptr);
    OwnedNode strict(json_Text_Parse_If_Valid("[1]"));
    EXPECT_NE(strict.get(), nullptr);
}

TEST(JsonParse, ValueTextsAreClassifiedWhenRead)
{
    struct Case
    {
        const char *value;
        jsonNodeType type;
        // What json_Node_As_String returns: strings without their quotes, "null" for an unreadable
        // value, and "" for an object.
        const char *text;
    };
    // Small differences decide the type: ".5" and "-0.5" are numbers but "-.5" is null, and the
    // literals must be in lower case. The value "[1" makes the root "[[1]", whose outer brackets
    // match while the element inside lacks its own.
    const Case cases[] = {
        {"-5", JSON_TYPE_NUMBER, "-5"},     {".5", JSON_TYPE_NUMBER, ".5"},
        {"0.25", JSON_TYPE_NUMBER, "0.25"}, {"1e5", JSON_TYPE_NUMBER, "1e5"},
        {"1E+5", JSON_TYPE_NUMBER, "1E+5"}, {"017", JSON_TYPE_NUMBER, "017"},
        {"0x1f", JSON_TYPE_NUMBER, "0x1f"}, {"0e+", JSON_TYPE_NUMBER, "0e+"},
        {".", JSON_TYPE_NUMBER, "."},       {"0", JSON_TYPE_NUMBER, "0"},
        {"-0.5", JSON_TYPE_NUMBER, "-0.5"}, {"-.5", JSON_TYPE_NULL, "null"},
        {"08", JSON_TYPE_NULL, "null"},     {"00", JSON_TYPE_NULL, "null"},
        {"1e", JSON_TYPE_NULL, "null"},     {"1e+", JSON_TYPE_NULL, "null"},
        {"+x", JSON_TYPE_NULL, "null"},     {"0x1g", JSON_TYPE_NULL, "null"},
        {"True", JSON_TYPE_NULL, "null"},   {"FALSE", JSON_TYPE_NULL, "null"},
        {"Null", JSON_TYPE_NULL, "null"},   {"true", JSON_TYPE_BOOL, "true"},
        {"false", JSON_TYPE_BOOL, "false"}, {"null", JSON_TYPE_NULL, "null"},
        {"\"a b\"", JSON_TYPE_STRING, "a b"}, {"\"\"", JSON_TYPE_STRING, ""},
        {"\"", JSON_TYPE_NULL, "null"},     {"abc", JSON_TYPE_NULL, "null"},
        {"[1", JSON_TYPE_NULL, "null"},     {"{}", JSON_TYPE_OBJECT, ""},
        // An exponent right after a leading zero, in either case; a leading
        // zero before octal digits; a zero's exponent needs a sign or a digit
        // after it (a sign alone will do); a sign needs a digit.
        {"0E5", JSON_TYPE_NUMBER, "0E5"},   {"0E-3", JSON_TYPE_NUMBER, "0E-3"},
        {"0e5", JSON_TYPE_NUMBER, "0e5"},   {"0.0E+2", JSON_TYPE_NUMBER, "0.0E+2"},
        {"01", JSON_TYPE_NUMBER, "01"},     {"0E+", JSON_TYPE_NUMBER, "0E+"},
        {"0E", JSON_TYPE_NULL, "null"},     {"-", JSON_TYPE_NULL, "null"},
    };
    for (const Case &c : cases)
    {
        OwnedNode root = parsed(std::string("[") + c.value + "]");
        jsonTreeNode *value = json_Node_At(root, 0);
        EXPECT_EQ(json_Node_Type(value), c.type) << c.value;
        EXPECT_EQ(asString(value), c.text) << c.value;
    }
}

TEST(JsonParse, EmptyElementsAreNullsWithoutText)
{
    // A comma separates two elements even when nothing stands beside it, so one comma gives a size
    // of two. Such a null has the text "", unlike an unreadable value, and is written back as
    // nothing.
    OwnedNode trailing = parsed("[1,]");
    ASSERT_EQ(json_Node_Size(trailing), 2u);
    EXPECT_EQ(json_Node_Type(json_Node_At(trailing, 1)), JSON_TYPE_NULL);
    EXPECT_EQ(asString(json_Node_At(trailing, 1)), "");

    OwnedNode commas = parsed("[,]");
    ASSERT_EQ(json_Node_Size(commas), 2u);
    EXPECT_EQ(asString(json_Node_At(commas, 0)), "");
    EXPECT_EQ(written(commas), "[,]");
}

TEST(JsonParse, EscapesInStrings)
{
    struct Case
    {
        const char *escaped;
        std::string bytes;
    };
    const Case cases[] = {
        {R"(\u0041)", "A"},
        {R"(\u00AC)", "\xAC"},
        {R"(\u20AC)", "\xE2\x82\xAC"}, // both bytes of the code point, as UTF-8
        {R"(\u00e9\u0100)", "\xE9\xC4\x80"},
        {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {R"(\uD83Dx)", "\xED\xA0\xBDx"},
        {R"(\x41)", "A"},
        {R"(\101)", "A"},
        {R"(a\tb\n\/\\\b\f\r\v)", "a\tb\n/\\\b\f\r\v"},
        {R"(\q\")", "q\""},
    };
    for (const Case &c : cases)
    {
        OwnedNode root = parsed(std::string("[\"") + c.escaped + "\"]");
        EXPECT_EQ(asString(json_Node_At(root, 0)), c.bytes) << c.escaped;
    }

    // An escape cut short by the string's end gives a zero byte and keeps the rest.
    OwnedNode cut = parsed(R"(["\x4","\u12","\7"])");
    json_Node_Preparse(cut);
    EXPECT_EQ(written(cut), R"(["\u00004","\u000012","\u0000"])");
}

TEST(JsonParse, CommentsAttachToTheNodeThatFollows)
{
    // Two comments before the same node are joined with a line break. The one after the comma
    // belongs to the element 2, which follows it.
    OwnedNode root = parsed("/*a*/ //b\n[/*first*/1, // second\n 2, 3 /*after*/]");
    EXPECT_EQ(taken(json_Node_Comment(root)), "a\nb");
    EXPECT_EQ(taken(json_Node_Comment(json_Node_At(root, 0))), "first");
    EXPECT_EQ(taken(json_Node_Comment(json_Node_At(root, 1))), " second");
    // After a value, a comment spoils it.
    EXPECT_EQ(json_Node_Type(json_Node_At(root, 2)), JSON_TYPE_NULL);

    // A member's comment stands before its name; one between the colon and the value becomes part
    // of the value's text, which then reads as null.
    OwnedNode member = parsed(R"({/*n*/"a":/*v*/1,"b":2})");
    EXPECT_EQ(taken(json_Node_Comment(json_Node_Get(member, "a"))), "n");
    EXPECT_EQ(json_Node_Type(json_Node_Get(member, "a")), JSON_TYPE_NULL);

    // The scanners do not know comments: a comma in one splits the array.
    OwnedNode split = parsed("[/*x,y*/1]");
    EXPECT_EQ(json_Node_Size(split), 2u);
}

TEST(JsonParse, BrokenContainersBecomeNullWhenRead)
{
    OwnedNode array = parsed(R"({"list":[1,"a":2],"next":{"x":y:z},"last":{"k"}})");
    jsonTreeNode *list = json_Node_Get(array, "list");
    // The order of these checks matters: the type comes from the bracket until json_Node_Size
    // splits the content, finds the stray colon and turns the node into null.
    EXPECT_EQ(json_Node_Type(list), JSON_TYPE_ARRAY);
    EXPECT_EQ(json_Node_Size(list), 0u);
    EXPECT_EQ(json_Node_Type(list), JSON_TYPE_NULL);
    // The second colon in y:z belongs to the value, so x alone becomes null and its object
    // survives. In {"k"} the colon is missing, which breaks the whole object.
    EXPECT_EQ(json_Node_Type(json_Node_Get(json_Node_Get(array, "next"), "x")), JSON_TYPE_NULL);
    EXPECT_EQ(json_Node_Size(json_Node_Get(array, "last")), 0u);
    EXPECT_EQ(writtenFormatted(array), "{\n\t\"list\" : null,\n\t\"next\" : {\n\t\t\"x\" : null\n\t},\n\t\"last\" : null\n}");
}

TEST(JsonParse, MemberNames)
{
    struct Case
    {
        const char *json;
        const char *name;
    };
    // The first and last characters of a name are taken off as if they were quotes, so abc gives
    // "b", while names of one or two characters give "".
    const Case cases[] = {
        {R"({"serial":1})", "serial"}, {"{abc:1}", "b"},   {"{a:1}", ""},
        {"{ab:1}", ""},                 {"{:1}", ""},      {R"({"a\"b":1})", "a\"b"},
        {R"({"a\u0042":1})", "aB"},
    };
    for (const Case &c : cases)
    {
        OwnedNode root = parsed(c.json);
        EXPECT_EQ(nameOf(json_Node_At(root, 0)), c.name) << c.json;
    }
    // A name written with an escape is escaped again when written.
    OwnedNode escaped = parsed(R"({"a\"b":1,"c/d":2})");
    // Reads the names first, so that the writer has to escape them again instead of copying the
    // source.
    json_Node_Preparse(escaped);
    EXPECT_EQ(written(escaped), R"({"a\"b":1,"c/d":2})");
}

TEST(JsonParse, EscapedQuotesDoNotEndStringsForTheScanners)
{
    const char *text = R"(["a\",b",{"k\":":"v,\"w"}])";
    // The text has no white space, so it suits both parsers. If the escaped quote ended the first
    // string, the comma after it would split the array into three elements.
    for (jsonTreeNode *root : {json_Text_Parse(text), json_Text_Parse_Unformatted(text)})
    {
        OwnedNode owned(root);
        ASSERT_EQ(json_Node_Size(root), 2u);
        EXPECT_EQ(asString(json_Node_At(root, 0)), "a\",b");
        jsonTreeNode *object = json_Node_At(root, 1);
        EXPECT_EQ(nameOf(json_Node_At(object, 0)), "k\":");
        EXPECT_EQ(asString(json_Node_At(object, 0)), "v,\"w");
    }
}

TEST(JsonParse, NestingPastTheLimitIsCutEvenWhereTheScanCannotSeeIt)
{
    // A quote inside a comment hides the brackets after it from the nesting
    // check of the root; splitting still stops at the limit.
    const std::string text = "[/*\"*/" + nested(100000, "1") + "]";
    OwnedNode root = parsed(text);
    ASSERT_NE(root.get(), nullptr);
    // Splits the tree as far as the limit allows, so the types seen by the loop below are settled.
    json_Node_Preparse(root);
    jsonTreeNode *node = root;
    int depth = 1;
    // Counting starts with the root at 1, so 128 nested arrays end the loop at 129, on the node
    // that was cut to null.
    while (json_Node_Type(node) == JSON_TYPE_ARRAY)
    {
        node = json_Node_At(node, 0);
        ++depth;
    }
    EXPECT_EQ(depth, JSON_MAX_NESTING_DEPTH + 1);
    EXPECT_EQ(json_Node_Type(node), JSON_TYPE_NULL);
    const std::string formatted = writtenFormatted(root);
    EXPECT_NE(formatted.find("null"), std::string::npos);
}

TEST(JsonParse, MalformedTextsNeverBreakReading)
{
    const char *texts[] = {
        "[\"\\", "[\"\\u12", "{\"a", "{:}", "{,}", "[:]", "{\"\":}", "[#]", "{#\"#:1}", "[\x01]",
        "[\"\x01\"]", "[[[[]", "[]]]]", "{\"a\":1,:2}", "{\"a\":1,\"b\"}", "[{]}]", "{[}]}",
        "[\"\\\"]", "[1,[2,{\"a\":[3,\"]\"]}]]", "{\"a\":\"b\":\"c\"}", "[0x,0e,0.,-]", "[\"\\777\\xZZ\"]",
    };
    for (const char *text : texts)
    {
        // Some of these texts are refused, as "[\"\\" is for its missing bracket, so the calls
        // below must also cope with a null root.
        OwnedNode root(json_Text_Parse(text));
        json_Node_Preparse(root);
        // The results are dropped; what counts is that writing gets through whatever tree came
        // out.
        written(root);
        writtenFormatted(root);
        OwnedNode copy(json_Node_Duplicate(root));
        // A null copy is accepted because a refused text leaves nothing to duplicate; otherwise
        // the copy must equal its source.
        EXPECT_TRUE(copy.get() == nullptr || json_Node_Equal(root, copy)) << text;
        OwnedNode loose(json_Text_Parse_Unformatted(text));
        writtenFormatted(loose);
    }
}
