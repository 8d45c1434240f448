// The text stream: values handed out as their closing brackets arrive.
#include "json_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Collects what the stream hands to its callbacks, so a test can push text first and compare
// afterwards. Values are kept as written text, so the comparisons need no node that outlives its
// callback.
struct Recorder
{
    std::vector<std::string> values;
    std::vector<std::string> comments; // of each value's first child
    int errors = 0;
    std::vector<void *> identifiers;
    // Makes recordValue reset the stream from inside the callback, while the push that called it
    // is still running.
    bool resetOnValue = false;
    jsonTextStream *stream = nullptr;
};

void recordValue(jsonTreeNode *value, void *identifier)
{
    auto *recorder = static_cast<Recorder *>(identifier);
    recorder->values.push_back(written(value));
    // taken() turns a missing comment into "", so an entry is added either way and comments stays
    // in step with values, index by index.
    recorder->comments.push_back(taken(json_Node_Comment(json_Node_At(value, 0))));
    if (recorder->resetOnValue)
    {
        json_Stream_Reset(recorder->stream);
    }
}

void recordError(void *identifier)
{
    ++static_cast<Recorder *>(identifier)->errors;
}

class JsonTextStream : public testing::Test
{
protected:
    // The stream gets the address of recorder as its identifier, which both callbacks cast back;
    // TearDown deletes the stream while recorder still exists.
    void SetUp() override { recorder.stream = json_Stream_New(recordValue, recordError, &recorder); }
    void TearDown() override { json_Stream_Delete(recorder.stream); }
    void push(const std::string &text) { EXPECT_EQ(json_Stream_Push(recorder.stream, text.c_str()), recorder.stream); }

    Recorder recorder;
};
} // namespace

TEST_F(JsonTextStream, ValuesLeaveAsSoonAsTheyAreComplete)
{
    push("[1, 2");
    EXPECT_TRUE(recorder.values.empty());
    push("] [3]");
    EXPECT_EQ(recorder.values, (std::vector<std::string>{"[1,2]", "[3]"}));
    push(R"({"a": {"b": [1, "}"]}})");
    EXPECT_EQ(recorder.values.back(), R"({"a":{"b":[1,"}"]}})");
    EXPECT_EQ(recorder.errors, 0);
}

TEST_F(JsonTextStream, TextBeforeTheFirstBracketIsSkipped)
{
    push("word 42 \"x\" [1] trailing ");
    push("junk {\"k\":true}");
    EXPECT_EQ(recorder.values, (std::vector<std::string>{"[1]", R"({"k":true})"}));
    EXPECT_EQ(recorder.errors, 0);
}

TEST_F(JsonTextStream, EscapedQuotesStayInsideTheirStrings)
{
    push(R"(["a\"]b", "c"])");
    ASSERT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(recorder.values[0], R"(["a\"]b","c"])");
}

TEST_F(JsonTextStream, UnfinishedTextThatCannotBecomeValidTurnsTheStreamInvalid)
{
    struct Case
    {
        const char *text;
        bool invalid;
    };
    // Text left open at the end of a push is checked too: "[tr" can still grow into true, while
    // nothing that follows can repair "[1x" or the wrong bracket in "[1}".
    const Case cases[] = {
        {"[1x", true},   {"[1, 2,", false}, {"[tr", false},       {"[1 /*c*/", true},
        {"{\"a\" 1", true}, {"{\"a\":", false}, {"[\"ab\\", false}, {"[1}", true},
    };
    for (const Case &c : cases)
    {
        // Clears the invalid state a previous case may have left. The error count lives in the
        // recorder, so it is set back by hand.
        json_Stream_Reset(recorder.stream);
        recorder.errors = 0;
        push(c.text);
        EXPECT_EQ(recorder.errors, c.invalid ? 1 : 0) << c.text;
    }
    EXPECT_TRUE(recorder.values.empty());
}

TEST_F(JsonTextStream, CommentsOfFinishedValuesAreKept)
{
    push("[/*first*/1, 2]");
    ASSERT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(recorder.comments[0], "first");
}

TEST_F(JsonTextStream, AtMost128ValuesPerPush)
{
    std::string text;
    // The values [0] to [129] are two over the limit: [0] to [127] are handed out, then a single
    // error is reported.
    for (int i = 0; i < 130; ++i)
    {
        text += "[" + std::to_string(i) + "]";
    }
    push(text);
    EXPECT_EQ(recorder.values.size(), 128u);
    EXPECT_EQ(recorder.values.back(), "[127]");
    EXPECT_EQ(recorder.errors, 1);

    push("[500]"); // an invalid stream ignores what comes
    EXPECT_EQ(recorder.values.size(), 128u);

    json_Stream_Reset(recorder.stream);
    push("[501]");
    EXPECT_EQ(recorder.values.back(), "[501]");
    EXPECT_EQ(recorder.errors, 1);
}

TEST_F(JsonTextStream, AValueThatFailsToParseTurnsTheStreamInvalid)
{
    // The brackets balance, so the value is complete, but 200 levels exceed the parser's limit of
    // 128.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    push(deep);
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_EQ(recorder.errors, 1);
}

TEST_F(JsonTextStream, ACallbackMayResetItsStream)
{
    recorder.resetOnValue = true;
    // The reset during [1] discards the rest of this push: [2] is not handed out, and "[3" does
    // not stay behind to swallow the "[4]" pushed later.
    push("[1][2][3");
    EXPECT_EQ(recorder.values, (std::vector<std::string>{"[1]"}));
    recorder.resetOnValue = false;
    push("[4]");
    EXPECT_EQ(recorder.values.back(), "[4]");
}

TEST(JsonTextStreamIdentifier, AllBitsSetHandsTheStreamToTheCallbacks)
{
    // Static because the lambdas must be free of captures to convert to the plain function
    // pointers json_Stream_New takes, so they cannot reach an ordinary local.
    static std::vector<void *> seen;
    seen.clear();
    jsonTextStream *stream = json_Stream_New([](jsonTreeNode *, void *id) { seen.push_back(id); },
                                             [](void *id) { seen.push_back(id); },
                                             reinterpret_cast<void *>(UINTPTR_MAX));
    json_Stream_Push(stream, "[1][x");
    EXPECT_EQ(seen, (std::vector<void *>{stream, stream}));
    json_Stream_Delete(stream);

    // Without callbacks the stream still works, and null arguments do nothing.
    jsonTextStream *quiet = json_Stream_New(nullptr, nullptr, nullptr);
    json_Stream_Push(quiet, "[1][x");
    json_Stream_Push(quiet, nullptr);
    json_Stream_Delete(quiet);
    EXPECT_EQ(json_Stream_Push(nullptr, "[1]"), nullptr);
    json_Stream_Reset(nullptr);
    json_Stream_Delete(nullptr);
}

TEST(JsonTextStreamIdentifier, ACallbackCanKeepTheValue)
{
    static jsonTreeNode *kept = nullptr;
    // The value is copied because it is read after the stream is deleted; the copy belongs to the
    // test and is freed by OwnedNode.
    jsonTextStream *stream =
        json_Stream_New([](jsonTreeNode *value, void *) { kept = json_Node_Copy(value); }, nullptr, nullptr);
    json_Stream_Push(stream, R"({"kept":[1,2]})");
    json_Stream_Delete(stream);
    OwnedNode value(kept);
    EXPECT_EQ(written(value), R"({"kept":[1,2]})");
}
