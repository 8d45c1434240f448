// Writing trees as JSON text, unformatted and formatted.
#include "json_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The count becomes an unsigned length in the string constructor, so it must not be negative; the
// smallest value passed here is depth - 1 = 29.
std::string tabs(int count)
{
    return std::string(count, '\t');
}
} // namespace

TEST(JsonWriter, FormattedLayout)
{
    OwnedNode array = parsed("[1, true]");
    EXPECT_EQ(writtenFormatted(array), "[\n\t1,\n\ttrue\n]");
    EXPECT_EQ(written(array), "[1,true]");

    // A nested array opens on the line of its name, puts its elements one tab deeper and closes at
    // the depth of the name: two tabs for 1 and true, one for the bracket.
    OwnedNode object = parsed(R"({"a":[1,true]})");
    EXPECT_EQ(writtenFormatted(object), "{\n\t\"a\" : [\n\t\t1,\n\t\ttrue\n\t]\n}");

    // An empty container stays on one line in both forms, with no line break between its brackets.
    for (jsonNodeType type : {JSON_TYPE_ARRAY, JSON_TYPE_OBJECT})
    {
        OwnedNode empty(json_Node_New(type));
        const char *brackets = type == JSON_TYPE_ARRAY ? "[]" : "{}";
        EXPECT_EQ(written(empty), brackets);
        EXPECT_EQ(writtenFormatted(empty), brackets);
    }
    OwnedNode parsedEmpty = parsed("{ }");
    EXPECT_EQ(writtenFormatted(parsedEmpty), "{}");

    // A lone string node is neither array nor object, so both writers give empty text for it,
    // although it has a name and a value.
    OwnedNode value(json_Node_New_String("s", "x"));
    EXPECT_EQ(written(value), "");
    EXPECT_EQ(writtenFormatted(value), "");
}

TEST(JsonWriter, TreeBuiltThroughTheInterface)
{
    OwnedNode root(json_Node_New(JSON_TYPE_OBJECT));
    json_Node_Push_Back(root, json_Node_New_String("Serial Number", "ZA1B2C3"));
    json_Node_Push_Back(root, json_Node_New_Integer("Power On Hours", 31337));
    json_Node_Push_Back(root, json_Node_New_Float("Temperature", 41.25));
    json_Node_Push_Back(root, json_Node_New_Bool("Passed", 1));
    // The array is built under its own handle and named before it goes into the object. release()
    // then gives up that handle's ownership, so the node is not deleted a second time apart from
    // root.
    OwnedNode heads(json_Node_New(JSON_TYPE_ARRAY));
    json_Node_Push_Back(heads, json_Node_New_Integer(nullptr, 0));
    json_Node_Push_Back(heads, json_Node_New(JSON_TYPE_NULL));
    json_Node_Set_Name(heads, "Heads");
    json_Node_Push_Back(root, heads.release());

    EXPECT_EQ(written(root), R"({"Serial Number":"ZA1B2C3","Power On Hours":31337,"Temperature":41.25,)"
                             R"("Passed":true,"Heads":[0,]})");
    EXPECT_EQ(writtenFormatted(root), "{\n"
                                      "\t\"Serial Number\" : \"ZA1B2C3\",\n"
                                      "\t\"Power On Hours\" : 31337,\n"
                                      "\t\"Temperature\" : 41.25,\n"
                                      "\t\"Passed\" : true,\n"
                                      "\t\"Heads\" : [\n"
                                      "\t\t0,\n"
                                      "\t\t\n"
                                      "\t]\n"
                                      "}");
}

TEST(JsonWriter, EscapesOnlyWhatTheFlagsAskFor)
{
    OwnedNode set(json_Node_New(JSON_TYPE_ARRAY));
    json_Node_Push_Back(set, json_Node_New_String(nullptr, "\t\"\xC3/\x7F\x01\\\b\f\n\r"));
    EXPECT_EQ(written(set), R"(["\t\"\u00C3/\u007F\u0001\\\b\f\n\r"])");

    // Read from text without escapes: the bytes go out as they came in.
    OwnedNode raw = parsed("[\"\t\xC3/\"]");
    // Parts not yet read are copied as text, so the tree is read first to make the write go
    // through the string node itself.
    json_Node_Preparse(raw);
    EXPECT_EQ(written(raw), "[\"\t\xC3/\"]");

    // Names set through the interface are escaped too.
    OwnedNode named(json_Node_New(JSON_TYPE_OBJECT));
    json_Node_Push_Back(named, json_Node_New_Integer("a\"b\xE9", 1));
    EXPECT_EQ(written(named), R"({"a\"b\u00E9":1})");
}

TEST(JsonWriter, UnreadPartsAreCopiedAsCleanedText)
{
    OwnedNode root = parsed("[1, /*c*/ 2, {\"a\" : \"x y\"}]");
    // This write has to come before anything reads the tree. The comment then still sits in the
    // stored text, between # marks, and only the spaces outside quotes are gone.
    EXPECT_EQ(written(root), "[1,#c#2,{\"a\":\"x y\"}]");
    EXPECT_EQ(writtenFormatted(root), "[\n\t1,\n\t\n\t//c\n\t2,\n\t{\n\t\t\"a\" : \"x y\"\n\t}\n]");
    // Formatted writing has read the whole tree; unformatted now lays it out.
    EXPECT_EQ(written(root), "[1,2,{\"a\":\"x y\"}]");
}

TEST(JsonWriter, NumbersKeepTheirStoredText)
{
    OwnedNode root = parsed("[1.50, 0x1F, 017]");
    // This number has no source text, so it is written from its value, while the parsed ones keep
    // their trailing zero, hex prefix and leading zero.
    json_Node_Push_Back(root, json_Node_New_Float(nullptr, 2.5));
    EXPECT_EQ(written(root), "[1.50,0x1F,017,2.5]");
    EXPECT_EQ(writtenFormatted(root), "[\n\t1.50,\n\t0x1F,\n\t017,\n\t2.5\n]");
}

TEST(JsonWriter, DeepNestingIndentsOneTabPerLevel)
{
    const int depth = 30;
    OwnedNode root = parsed(std::string(depth, '[') + "1" + std::string(depth, ']'));
    const std::string formatted = writtenFormatted(root);
    // With depth 30 the number stands behind 30 tabs and the innermost closing bracket behind 29.
    EXPECT_NE(formatted.find("\n" + tabs(depth) + "1\n" + tabs(depth - 1) + "]"), std::string::npos);
    // A run of 31 tabs anywhere would mean that some line is indented past the innermost level.
    EXPECT_EQ(formatted.find(tabs(depth + 1)), std::string::npos);
}

TEST(JsonWriter, CommentsAsLineOrBlockComments)
{
    OwnedNode root(json_Node_New(JSON_TYPE_OBJECT));
    json_Node_Set_Comment(root, "top");
    OwnedNode member(json_Node_New_Integer("a", 1));
    // The line feed inside makes this a block comment, one tab deeper than its markers. The
    // carriage return before the line feed is dropped; the last one, with no line feed after it,
    // stays.
    json_Node_Set_Comment(member, "one\r\ntwo\r");
    json_Node_Push_Back(root, member.release());
    EXPECT_EQ(writtenFormatted(root), "\n//top\n{\n\t\n\t/*\n\t\tone\n\t\ttwo\r\n\t*/\n\t\"a\" : 1\n}");
    EXPECT_EQ(written(root), "{\"a\":1}");
}

TEST(JsonWriter, FormattedTextParsesBackToTheSameTree)
{
    // In a raw string the \t and \" reach the parser as JSON escapes, not as a tab and bare
    // quotes.
    const char *source = R"(
        // drive report
        {
            "model" : "KRV4000",
            "attributes" : [
                { "id" : 1, "name" : "Read Error Rate", "raw" : 0, "ok" : true },
                /* spare */ { "id" : 5, "raw" : 12, "note" : "tab\there \"quoted\"" }
            ],
            "empty" : {}, "list" : [], "nothing" : null, "ratio" : -0.125
        })";
    OwnedNode first = parsed(source);
    const std::string formatted = writtenFormatted(first);
    OwnedNode second = parsed(formatted);
    // The lines below use the second tree, so a failed parse ends the test here.
    ASSERT_NE(second.get(), nullptr);
    EXPECT_TRUE(json_Node_Equal(first, second));
    EXPECT_EQ(writtenFormatted(second), formatted);
    EXPECT_EQ(taken(json_Node_Comment(second)), " drive report");
    EXPECT_TRUE(json_Text_Is_Valid(formatted.c_str()));

    // Read in full, the unformatted text is clean JSON and parses as it is.
    const std::string compact = written(first);
    // The formatted write above has read all of the first tree, so the compact text carries no #
    // comment marks, which this stricter check is there to confirm.
    EXPECT_TRUE(json_Text_Is_Valid_Unformatted(compact.c_str()));
    OwnedNode third(json_Text_Parse_Unformatted(compact.c_str()));
    EXPECT_TRUE(json_Node_Equal(first, third));
    EXPECT_EQ(written(third), compact);
}

TEST(JsonWriter, MarkedQuotesComeBackAsQuotes)
{
    // A raw 0x01 byte in a string is the text's own and stays.
    OwnedNode root = parsed("[\"a\\\"b\",\"c\x01\"]");
    // The first write copies text not yet read and the formatted one goes through the nodes; the
    // escaped quote and the 0x01 byte must come out alike on both ways.
    EXPECT_EQ(written(root), "[\"a\\\"b\",\"c\x01\"]");
    EXPECT_EQ(writtenFormatted(root), "[\n\t\"a\\\"b\",\n\t\"c\x01\"\n]");
    EXPECT_EQ(asString(json_Node_At(root, 0)), "a\"b");
}
