// Node model and node operations: sharing and copy on write, number texts,
// children, conversions, comparison.
#include "json_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// The names of a container's children, walked from begin to end.
std::vector<std::string> childNames(jsonTreeNode *node)
{
    std::vector<std::string> names;
    // An emptied container has null for both begin and end, so the loop then ends before it reads
    // a slot.
    for (jsonTreeNode **it = json_Node_Begin(node); it != json_Node_End(node); ++it)
    {
        names.push_back(nameOf(*it));
    }
    return names;
}

// Values are compared as text, so the number 1 and the string "1" look the same here; tests that
// care about the type use the writer or json_Node_Type.
std::vector<std::string> childValues(jsonTreeNode *node)
{
    std::vector<std::string> values;
    for (jsonTreeNode **it = json_Node_Begin(node); it != json_Node_End(node); ++it)
    {
        values.push_back(asString(*it));
    }
    return values;
}

// An object of integer members named as given, valued 1, 2, 3 ...
OwnedNode objectOf(std::initializer_list<const char *> names)
{
    OwnedNode object(json_Node_New(JSON_TYPE_OBJECT));
    int64_t value = 1;
    for (const char *name : names)
    {
        // The object takes over each new node. Since the values count up by position, two members
        // of the same name can be told apart by value.
        json_Node_Push_Back(object, json_Node_New_Integer(name, value++));
    }
    return object;
}
} // namespace

// A copy starts out sharing data with its original. Writing through one handle must separate each
// level on the way down to the changed node, or the change would show in the other tree.
TEST(JsonNodeSharing, ChangingOneOfTwoSharingHandlesLeavesTheOtherAlone)
{
    OwnedNode root = parsed(R"({"serial":"ZA1","heads":[{"id":0},{"id":1}]})");
    OwnedNode copy(json_Node_Copy(root));
    EXPECT_TRUE(json_Node_Equal(copy, root));

    // A change three levels down through the copy.
    jsonTreeNode *head = json_Node_At(json_Node_Get(copy, "heads"), 1);
    json_Node_Set_Integer(json_Node_Get(head, "id"), 7);
    json_Node_Set_String(json_Node_Get(copy, "serial"), "ZB2");

    EXPECT_EQ(written(root), R"({"serial":"ZA1","heads":[{"id":0},{"id":1}]})");
    EXPECT_EQ(written(copy), R"({"serial":"ZB2","heads":[{"id":0},{"id":7}]})");
    // Different slot addresses show that the copy now has its own array of children and does not
    // only write different text.
    EXPECT_NE(json_Node_Begin(copy), json_Node_Begin(root));

    // The two trees now share nothing: changing the original's head 0 does
    // not show in the copy.
    json_Node_Set_Integer(json_Node_Get(json_Node_At(json_Node_Get(root, "heads"), 0), "id"), 5);
    EXPECT_EQ(written(copy), R"({"serial":"ZB2","heads":[{"id":0},{"id":7}]})");
}

TEST(JsonNodeSharing, DuplicateCopiesAndMergeSetNodeSwapRepointHandles)
{
    OwnedNode a(json_Node_New_Integer("a", 1));
    OwnedNode b(json_Node_New_String("b", "x"));
    OwnedNode dup(json_Node_Duplicate(a));
    json_Node_Set_Integer(dup, 2);
    EXPECT_EQ(json_Node_As_Integer(a), 1);

    // The handles stay where they are and their contents change places: a now reads "x" and b
    // reads "1".
    json_Node_Swap(a, b);
    EXPECT_EQ(asString(a), "x");
    EXPECT_EQ(asString(b), "1");

    // b is shared by two handles, a by one: a gives way.
    OwnedNode bCopy(json_Node_Copy(b));
    json_Node_Merge(a, b);
    EXPECT_EQ(asString(a), "1");
    json_Node_Set_Integer(a, 9); // copy on write again
    EXPECT_EQ(asString(b), "1");

    // The old value 2 of dup is dropped, and dup reads the 9 that a holds, while a keeps it.
    json_Node_Set_Node(dup, a);
    EXPECT_EQ(asString(dup), "9");
    EXPECT_TRUE(json_Node_Equal(dup, a));
}

TEST(JsonNodeSharing, PointingAContainerAtItsOwnChildKeepsTheChildAlive)
{
    OwnedNode root = parsed(R"({"inner":{"value":42}})");
    jsonTreeNode *inner = json_Node_Get(root, "inner");
    // The root's old data (which owns the handle `inner`) goes away here.
    json_Node_Set_Node(root, inner);
    EXPECT_EQ(written(root), R"({"value":42})");
}

TEST(JsonNodeModel, NumberTexts)
{
    struct IntegerCase
    {
        int64_t value;
        const char *text;
    };
    // The two limits are the longest texts an integer can need, 20 characters with the sign for
    // the smallest. The smallest also has no positive counterpart in 64 bits, so negating it
    // before writing would overflow.
    for (const auto &c : {IntegerCase{std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
                          IntegerCase{std::numeric_limits<int64_t>::max(), "9223372036854775807"},
                          IntegerCase{0, "0"}, IntegerCase{-17, "-17"}})
    {
        OwnedNode node(json_Node_New_Integer(nullptr, c.value));
        EXPECT_EQ(asString(node), c.text);
    }

    struct FloatCase
    {
        double value;
        const char *text;
    };
    // Floats are rounded to six decimals and lose trailing zeros: 3.14159265 becomes 3.141593, and
    // 7.0000001 becomes 7.000000 and then "7". Rounding may carry into the whole part, as
    // 1.9999999 gives "2". Large values are written out without an exponent.
    for (const auto &c : {FloatCase{100.0, "100"}, FloatCase{0.1, "0.1"}, FloatCase{1e20, "100000000000000000000"},
                          FloatCase{-3.5, "-3.5"}, FloatCase{2.5, "2.5"}, FloatCase{-0.25, "-0.25"},
                          FloatCase{3.14159265, "3.141593"}, FloatCase{7.0000001, "7"},
                          FloatCase{1.9999999, "2"}, FloatCase{-6.9999999, "-7"}, FloatCase{0.0000004, "0"},
                          FloatCase{INFINITY, "inf"}, FloatCase{-INFINITY, "-inf"}, FloatCase{NAN, "nan"}})
    {
        OwnedNode node(json_Node_New_Float(nullptr, c.value));
        EXPECT_EQ(asString(node), c.text) << c.value;
    }

    // Numbers past 1e62 keep every digit.
    OwnedNode huge(json_Node_New_Float(nullptr, 1.5e300));
    // 1.5e300 has 301 digits before the point. Reading them back must give exactly the same
    // double, so no digit may be cut off by a fixed-size buffer.
    const std::string digits = asString(huge);
    EXPECT_EQ(digits.size(), 301u);
    EXPECT_EQ(std::strtod(digits.c_str(), nullptr), 1.5e300);
}

// The kind records which setter or constructor last gave the node a number. It is 0 for a node
// made by type alone and for a number read from text.
TEST(JsonNodeModel, NumberKindFollowsTheLastNumberSetter)
{
    OwnedNode fromInteger(json_Node_New_Integer("n", 5));
    OwnedNode copied(json_Node_Duplicate(fromInteger));
    OwnedNode fromFloat(json_Node_New_Float("f", 5.5));
    OwnedNode byType(json_Node_New(JSON_TYPE_NUMBER));
    OwnedNode fromText = parsed("[5]");

    EXPECT_EQ(json_Node_Number_Kind(fromInteger), JSON_NUMBER_FROM_INTEGER);
    EXPECT_EQ(json_Node_Number_Kind(copied), JSON_NUMBER_FROM_INTEGER);
    EXPECT_EQ(json_Node_Number_Kind(fromFloat), JSON_NUMBER_FROM_FLOAT);
    EXPECT_EQ(json_Node_Number_Kind(byType), 0);
    EXPECT_EQ(json_Node_Number_Kind(json_Node_At(fromText, 0)), 0);

    // A string setter does not touch the kind, so it still tells of the integer; the float setter
    // afterwards replaces it.
    json_Node_Set_String(fromInteger, "text");
    EXPECT_EQ(json_Node_Number_Kind(fromInteger), JSON_NUMBER_FROM_INTEGER);
    json_Node_Set_Float(fromInteger, 1.5);
    EXPECT_EQ(json_Node_Number_Kind(fromInteger), JSON_NUMBER_FROM_FLOAT);
}

TEST(JsonNodeModel, NewNodesTakeNullNamesAndTextsAsEmpty)
{
    OwnedNode node(json_Node_New_String(nullptr, nullptr));
    EXPECT_EQ(json_Node_Type(node), JSON_TYPE_STRING);
    EXPECT_EQ(nameOf(node), "");
    EXPECT_EQ(asString(node), "");

    // A flag other than 0 counts as true, so 7 reads back as "true".
    OwnedNode flag(json_Node_New_Bool("on", 7));
    EXPECT_TRUE(json_Node_As_Bool(flag));
    EXPECT_EQ(asString(flag), "true");

    // 9 is not a node type; the node is still created, but as null.
    OwnedNode unknown(json_Node_New(9));
    EXPECT_EQ(json_Node_Type(unknown), JSON_TYPE_NULL);
}

TEST(JsonNodeChildren, AppendingToAnUnreadArrayKeepsItsParsedChildrenFirst)
{
    OwnedNode array = parsed("[1,2]");
    // Parsing is put off until the children are needed, so the push has to read the text "[1,2]"
    // first. Otherwise the 3 would take the first place or the parsed children would be lost.
    json_Node_Push_Back(array, json_Node_New_Integer(nullptr, 3));
    EXPECT_EQ(childValues(array), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(json_Node_Size(array), 3u);

    // A value node takes no children; the child stays the caller's.
    OwnedNode number(json_Node_New_Integer(nullptr, 1));
    OwnedNode child(json_Node_New_Integer(nullptr, 2));
    // No release() here: the refused child is still owned by its OwnedNode, which deletes it. Had
    // the number taken it too, it would be freed twice.
    json_Node_Push_Back(number, child);
    EXPECT_EQ(json_Node_Size(number), 0u);
}

TEST(JsonNodeChildren, PoppingTheLastChildLeavesNoSlots)
{
    OwnedNode object = objectOf({"only"});
    OwnedNode popped(json_Node_Pop_Back_At(object, 0));
    EXPECT_EQ(nameOf(popped), "only");
    // Both ends must be null, not just equal: once the last child is gone, no slot array is left
    // to point into.
    EXPECT_EQ(json_Node_Begin(object), nullptr);
    EXPECT_EQ(json_Node_End(object), nullptr);
    EXPECT_TRUE(childNames(object).empty());
    EXPECT_TRUE(json_Node_Empty(object));

    // release() gives up the handle because the object owns the node again. The push also shows
    // that a container without slots can grow anew.
    json_Node_Push_Back(object, popped.release());
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"only"}));
}

TEST(JsonNodeChildren, IndexAtOrPastTheSizeFindsNothing)
{
    OwnedNode object = objectOf({"a", "b"});
    // With two children the valid indexes are 0 and 1, so 2 is the first that must fail. A failed
    // pop must leave the children as they were.
    EXPECT_EQ(json_Node_At(object, 2), nullptr);
    EXPECT_EQ(json_Node_Pop_Back_At(object, 2), nullptr);
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(json_Node_At(json_Node_At(object, 0), 0), nullptr); // a number has no children
}

TEST(JsonNodeChildren, NamesFindTheFirstMatch)
{
    // The members hold 1 to 5 in this order, so the value found tells which member matched: 2 is
    // the first "dup" and 3 the second.
    OwnedNode object = objectOf({"Serial", "dup", "dup", "a[", "at"});
    EXPECT_EQ(json_Node_As_Integer(json_Node_Get(object, "dup")), 2);
    EXPECT_EQ(json_Node_Get(object, "serial"), nullptr);
    EXPECT_EQ(json_Node_As_Integer(json_Node_Get_No_Case(object, "SERIAL")), 1);
    // Only letters match across case: '{' is not '[' and '@'/'`' not 't'.
    EXPECT_EQ(json_Node_Get_No_Case(object, "A{"), nullptr);
    // '[' is 5Bh and '{' is 7Bh, apart by the same bit 20h as 'A' and 'a'. A comparison that
    // ignored this bit for all characters would have matched "A{" above.
    EXPECT_EQ(json_Node_As_Integer(json_Node_Get_No_Case(object, "A[")), 4);
    // One character more and one less than "Serial": the whole name must match, not a common
    // beginning.
    EXPECT_EQ(json_Node_Get_No_Case(object, "Serial2"), nullptr);
    EXPECT_EQ(json_Node_Get_No_Case(object, "Seria"), nullptr);

    // Find returns a slot, and the end slot when there is no match, whereas Get returns the node
    // itself or null.
    EXPECT_EQ(json_Node_Find(object, "dup"), json_Node_Begin(object) + 1);
    EXPECT_EQ(json_Node_Find(object, "none"), json_Node_End(object));
    EXPECT_EQ(json_Node_Find_No_Case(object, "AT"), json_Node_Begin(object) + 4);

    // Popping by name takes the first match only, so the second "dup", with value 3, is what the
    // next lookup finds.
    OwnedNode popped(json_Node_Pop_Back_By_Name(object, "dup"));
    EXPECT_EQ(json_Node_As_Integer(popped), 2);
    EXPECT_EQ(json_Node_As_Integer(json_Node_Get(object, "dup")), 3);
    OwnedNode poppedNoCase(json_Node_Pop_Back_By_Name_No_Case(object, "SERIAL"));
    EXPECT_EQ(nameOf(poppedNoCase), "Serial");
    EXPECT_EQ(json_Node_Pop_Back_By_Name(object, "none"), nullptr);
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"dup", "a[", "at"}));
}

TEST(JsonNodeChildren, PoppingFromASharedObjectLeavesTheOtherHandleAlone)
{
    OwnedNode object = objectOf({"a", "b"});
    OwnedNode other(json_Node_Copy(object));
    // The two handles share their slots until this pop, which must give the copy its own before it
    // removes "a".
    OwnedNode popped(json_Node_Pop_Back_By_Name(other, "a"));
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(childNames(other), (std::vector<std::string>{"b"}));
}

TEST(JsonNodeChildren, EraseReturnsTheSlotThatFollows)
{
    OwnedNode object = objectOf({"a", "b", "c"});
    // The slots behind the erased one close up, so the returned slot holds "b". Slot pointers
    // taken before an erase are not reused here; the calls below ask for begin and end again.
    jsonTreeNode **next = json_Node_Erase(object, json_Node_Begin(object));
    EXPECT_EQ(nameOf(*next), "b");
    next = json_Node_Erase(object, json_Node_End(object) - 1);
    EXPECT_EQ(next, json_Node_End(object));
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"b"}));

    // Positions outside the slots erase nothing.
    next = json_Node_Erase(object, json_Node_End(object) + 3);
    EXPECT_EQ(next, json_Node_End(object));
    next = json_Node_Erase(object, json_Node_Begin(object) - 1);
    EXPECT_EQ(next, json_Node_Begin(object));
    EXPECT_EQ(json_Node_Size(object), 1u);

    // Erasing the only child frees the slots, so the result is null and not an end pointer.
    EXPECT_EQ(json_Node_Erase(object, json_Node_Begin(object)), nullptr); // no child left
    EXPECT_EQ(json_Node_Erase(object, nullptr), nullptr);
}

TEST(JsonNodeChildren, EraseRangeRemovesFromFirstUpToLast)
{
    OwnedNode object = objectOf({"a", "b", "c", "d", "e"});
    jsonTreeNode **begin = json_Node_Begin(object);
    // An empty range erases nothing and returns its own position, which is why begin may still be
    // used on the next line.
    EXPECT_EQ(json_Node_Erase_Range(object, begin + 1, begin + 1), begin + 1);
    // The range stops before its last position: begin + 1 to begin + 3 removes "b" and "c", and
    // the result points at "d".
    jsonTreeNode **next = json_Node_Erase_Range(object, begin + 1, begin + 3);
    EXPECT_EQ(nameOf(*next), "d");
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"a", "d", "e"}));

    // One bound past the end refuses the whole range. It is not clipped to the valid part, so all
    // three children stay.
    next = json_Node_Erase_Range(object, json_Node_Begin(object), json_Node_End(object) + 1);
    EXPECT_EQ(next, json_Node_End(object));
    EXPECT_EQ(json_Node_Size(object), 3u);
    next = json_Node_Erase_Range(object, json_Node_Begin(object) + 1, json_Node_End(object));
    EXPECT_EQ(next, json_Node_End(object));
    EXPECT_EQ(childNames(object), (std::vector<std::string>{"a"}));
}

TEST(JsonNodeChildren, InsertPlacesChildrenAtAPosition)
{
    OwnedNode array = parsed("[1,4]");
    // The child goes before the given position, here between 1 and 4, and the result is the slot
    // of the new child. That result counts only until the next insert, since the slots may move.
    jsonTreeNode **at = json_Node_Insert(array, json_Node_Begin(array) + 1, json_Node_New_Integer(nullptr, 2));
    EXPECT_EQ(asString(*at), "2");
    at = json_Node_Insert(array, json_Node_End(array), json_Node_New_Integer(nullptr, 5));
    EXPECT_EQ(at, json_Node_End(array) - 1);

    // A range of handles from another container is shared, not taken.
    OwnedNode source = parsed("[3,3.5]");
    // The end of the range is left out, so only the 3 is inserted and the 3.5 is not. The source
    // keeps both children.
    at = json_Node_Insert_Range(array, json_Node_Begin(array) + 2, json_Node_Begin(source),
                                json_Node_End(source) - 1);
    EXPECT_EQ(asString(*at), "3");
    EXPECT_EQ(childValues(array), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(json_Node_Size(source), 2u);

    // A range from the container's own slots survives the slots moving.
    json_Node_Insert_Range(array, json_Node_End(array), json_Node_Begin(array), json_Node_End(array));
    EXPECT_EQ(written(array), "[1,2,3,4,5,1,2,3,4,5]");

    // Before the first slot nothing is inserted and the child stays ours.
    OwnedNode refused(json_Node_New_Integer(nullptr, 0));
    // The OwnedNode is passed without release() because a refused child is not taken over and
    // still has to be deleted here.
    EXPECT_EQ(json_Node_Insert(array, json_Node_Begin(array) - 1, refused), json_Node_Begin(array));
    EXPECT_EQ(json_Node_Size(array), 10u);

    // Into an empty container both the null position and the end append.
    OwnedNode empty(json_Node_New(JSON_TYPE_ARRAY));
    json_Node_Insert(empty, json_Node_End(empty), json_Node_New_Integer(nullptr, 1));
    EXPECT_EQ(written(empty), "[1]");
}

TEST(JsonNodeChildren, ClearAndReserveKeepTheContainerUsable)
{
    OwnedNode array = parsed("[1,2,3]");
    // Clear runs on an array whose text has not been read yet, so it must also drop that text, or
    // the three parsed children would come back later.
    json_Node_Clear(array);
    EXPECT_TRUE(json_Node_Empty(array));
    EXPECT_EQ(json_Node_Begin(array), json_Node_End(array));
    // Reserve makes room without adding children: the size after the loop is the 40 pushed, not
    // 100.
    json_Node_Reserve(array, 100);
    for (int i = 0; i < 40; ++i)
    {
        json_Node_Push_Back(array, json_Node_New_Integer(nullptr, i));
    }
    EXPECT_EQ(json_Node_Size(array), 40u);
    EXPECT_EQ(json_Node_As_Integer(json_Node_At(array, 39)), 39);
}

TEST(JsonNodeValues, ConversionsByType)
{
    struct Case
    {
        const char *json; // the first element of this array is read
        int64_t integer;
        double floating;
        bool boolean;
    };
    // Strings convert by the number they begin with, so "42abc" gives 42, but as a bool each
    // string here is false. Fractions are cut toward zero: -2.7 gives -2. A number is true unless
    // it is close to zero, with the limit between 0.000001 and 0.00001. A leading zero does not
    // mean octal: 017 is 17.
    const Case cases[] = {
        {R"(["42abc"])", 42, 42.0, false},
        {R"(["3.9"])", 3, 3.9, false},
        {R"(["45.3"])", 45, 45.3, false},
        {"[1e3]", 1000, 1000.0, true},
        {"[-2.7]", -2, -2.7, true},
        {"[0.000001]", 0, 0.000001, false},
        {"[-0.00002]", 0, -0.00002, true},
        {"[0.00001]", 0, 0.00001, true},
        {"[0x1f]", 31, 31.0, true},
        {"[017]", 17, 17.0, true},
        {"[true]", 1, 1.0, true},
        {"[false]", 0, 0.0, false},
        {"[null]", 0, 0.0, false},
        {"[[1]]", 0, 0.0, false},
        // Integer digits beyond a double's 53 bits come back exactly.
        {"[9007199254740993]", 9007199254740993, 9007199254740992.0, true},
        {R"(["-9007199254740993"])", -9007199254740993, -9007199254740992.0, false},
        // Out of the 64-bit range the conversion saturates.
        {"[1e300]", std::numeric_limits<int64_t>::max(), 1e300, true},
        {"[-1e300]", std::numeric_limits<int64_t>::min(), -1e300, true},
    };
    for (const Case &c : cases)
    {
        OwnedNode root = parsed(c.json);
        jsonTreeNode *value = json_Node_At(root, 0);
        EXPECT_EQ(json_Node_As_Integer(value), c.integer) << c.json;
        // 9007199254740993 is 2 to the power 53 plus 1, which a double cannot hold. The float
        // reading is therefore one less, while the integer reading must be exact.
        EXPECT_DOUBLE_EQ(json_Node_As_Float(value), c.floating) << c.json;
        EXPECT_EQ(json_Node_As_Bool(value), c.boolean) << c.json;
    }

    // As a double this value would round up to 2 to the power 63, outside the range. It comes back
    // right only if the integer is not passed through a double.
    OwnedNode big(json_Node_New_Integer("big", std::numeric_limits<int64_t>::max() - 1));
    EXPECT_EQ(json_Node_As_Integer(big), std::numeric_limits<int64_t>::max() - 1);
}

TEST(JsonNodeValues, CastChangesTheTypeInPlace)
{
    OwnedNode root = parsed(R"([12.50,true,null,{"a":1,"b":[2]},[3,4]])");
    jsonTreeNode *number = json_Node_At(root, 0);
    // The cast keeps the number's text as it was read: "12.50", not the "12.5" that formatting the
    // value anew would give.
    json_Node_Cast(number, JSON_TYPE_STRING);
    EXPECT_EQ(json_Node_Type(number), JSON_TYPE_STRING);
    EXPECT_EQ(asString(number), "12.50");

    jsonTreeNode *flag = json_Node_At(root, 1);
    json_Node_Cast(flag, JSON_TYPE_NUMBER);
    EXPECT_EQ(asString(flag), "1");

    // Null becomes false. An object cast to an array drops its names, and an array cast to an
    // object gives its children empty names, as the text below shows.
    json_Node_Cast(json_Node_At(root, 2), JSON_TYPE_BOOL);
    json_Node_Cast(json_Node_At(root, 3), JSON_TYPE_ARRAY);
    json_Node_Cast(json_Node_At(root, 4), JSON_TYPE_OBJECT);
    EXPECT_EQ(written(root), R"(["12.50",1,false,[1,[2]],{"":3,"":4}])");

    // A container has no text of its own, so as a string it becomes empty.
    json_Node_Cast(json_Node_At(root, 3), JSON_TYPE_STRING);
    json_Node_Cast(json_Node_At(root, 4), 6); // no such type: unchanged
    json_Node_Cast(json_Node_At(root, 0), JSON_TYPE_NULL);
    EXPECT_EQ(written(root), R"([null,1,false,"",{"":3,"":4}])");
}

TEST(JsonNodeValues, AsObjectAndAsArrayShareOrCopy)
{
    // Sharing shows through the lazy parse: reading one handle's size parses
    // the data both hold, and the unformatted writer then lays it out instead
    // of copying the text with its comment marker.
    OwnedNode object = parsed(R"({"a":1,/*c*/"b":2})");
    OwnedNode same(json_Node_As_Object(object));
    // While the text is unread the writer copies it, and the comment comes out between '#' signs.
    EXPECT_EQ(written(object), R"({"a":1,#c#"b":2})");
    EXPECT_EQ(json_Node_Size(same), 2u);
    EXPECT_EQ(written(object), R"({"a":1,"b":2})");

    // A change of container type needs a new node: the array holds the values without their names,
    // and the object written next is unchanged.
    OwnedNode array(json_Node_As_Array(object));
    EXPECT_EQ(written(array), "[1,2]");
    EXPECT_EQ(written(object), R"({"a":1,"b":2})");

    OwnedNode number(json_Node_New_Integer(nullptr, 3));
    // A plain value has no members to take over, so the result is an empty object and not null.
    OwnedNode emptyObject(json_Node_As_Object(number));
    EXPECT_EQ(written(emptyObject), "{}");
}

TEST(JsonNodeValues, EqualComparesTypesNamesValuesAndOrder)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool equal;
    };
    // Spacing does not matter, but the order of members and the case of names do. Numbers are
    // equal within a tolerance: a difference of 0.000001 passes and 0.0001 does not. The string
    // "1" and the number 1 differ by type.
    const Case cases[] = {
        {R"({"a":1,"b":2})", R"({ "a" : 1, "b" : 2 })", true},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
        {R"({"a":1})", R"({"A":1})", false},
        {"[1.000001]", "[1]", true},
        {"[1.0001]", "[1]", false},
        {R"(["1"])", "[1]", false},
        {"[null,true]", "[null,true]", true},
        {"[[1,[2]]]", "[[1,[3]]]", false},
        {"[1,2]", "[1,2,3]", false},
    };
    for (const Case &c : cases)
    {
        OwnedNode a = parsed(c.a);
        OwnedNode b = parsed(c.b);
        EXPECT_EQ(json_Node_Equal(a, b), c.equal) << c.a << " vs " << c.b;
    }
    OwnedNode a = parsed("[1]");
    // Null is not equal to an array that exists, and the comparison must return without reading
    // it.
    EXPECT_FALSE(json_Node_Equal(a, nullptr));
}

// Each call must give a neutral result for a null handle: zero, false, empty text or null. Callers
// can then chain lookups, such as Get on the result of At, without a check at each step.
TEST(JsonNodeInterface, NullHandlesGiveEmptyResults)
{
    EXPECT_EQ(json_Node_Type(nullptr), JSON_TYPE_NULL);
    EXPECT_EQ(json_Node_Number_Kind(nullptr), 0);
    EXPECT_EQ(json_Node_Size(nullptr), 0u);
    EXPECT_TRUE(json_Node_Empty(nullptr));
    EXPECT_EQ(nameOf(nullptr), "");
    EXPECT_EQ(taken(json_Node_Comment(nullptr)), "");
    EXPECT_EQ(asString(nullptr), "");
    EXPECT_EQ(json_Node_As_Integer(nullptr), 0);
    EXPECT_EQ(json_Node_As_Float(nullptr), 0.0);
    EXPECT_FALSE(json_Node_As_Bool(nullptr));
    EXPECT_EQ(written(nullptr), "");
    EXPECT_EQ(writtenFormatted(nullptr), "");
    EXPECT_EQ(json_Node_Copy(nullptr), nullptr);
    EXPECT_EQ(json_Node_Duplicate(nullptr), nullptr);
    EXPECT_EQ(json_Node_As_Object(nullptr), nullptr);
    EXPECT_EQ(json_Node_Begin(nullptr), nullptr);
    EXPECT_EQ(json_Node_Get(nullptr, "a"), nullptr);
    EXPECT_EQ(json_Node_Insert(nullptr, nullptr, nullptr), nullptr);

    OwnedNode object = objectOf({"a"});
    EXPECT_EQ(json_Node_Get(object, nullptr), nullptr);
    EXPECT_EQ(json_Node_Find(object, nullptr), nullptr);
    // Null as an argument to a live object: none of these calls may change it, which the written
    // text at the end confirms. The merge into null must leave the object with its owner as well.
    json_Node_Push_Back(object, nullptr);
    json_Node_Set_Name(object, nullptr);
    json_Node_Set_Node(object, nullptr);
    json_Node_Merge(nullptr, object);
    json_Node_Delete(nullptr);
    json_Text_Free(nullptr);
    EXPECT_EQ(written(object), R"({"a":1})");
}

// Names up to 47 characters live in the node and longer ones apart: each
// length on both sides of that line keeps its name through renaming
// (longer, shorter, from itself), lookup, copies and the writer.
TEST(JsonNodeModel, NamesOfEveryLengthAroundTheInlineLimit)
{
    // 46 and 47 lie below and at the limit, 48 and 49 above it. 0 and 1 are the smallest names,
    // and 200 is far beyond the storage in the node.
    for (size_t length : {0U, 1U, 46U, 47U, 48U, 49U, 200U})
    {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        OwnedNode object(json_Node_New(JSON_TYPE_OBJECT));
        json_Node_Push_Back(object, json_Node_New_Integer(name.c_str(), 7));
        jsonTreeNode *member = json_Node_At(object, 0);
        EXPECT_EQ(nameOf(member), name);
        EXPECT_EQ(json_Node_As_Integer(json_Node_Get(object, name.c_str())), 7);
        // A row of capital letters of the same length must find the member, and the name with one
        // more character must not, for names stored either way.
        EXPECT_EQ(json_Node_Get_No_Case(object, std::string(length, 'N').c_str()), member);
        EXPECT_EQ(json_Node_Get_No_Case(object, (name + "x").c_str()), nullptr);
        OwnedNode copy(json_Node_Duplicate(object));
        EXPECT_TRUE(json_Node_Equal(copy, object));
        EXPECT_EQ(written(object), "{\"" + name + "\":7}");

        // The new name has twice the length plus one: 46 becomes 93 and moves out of the node,
        // while 0 becomes 1 and stays inside. The short name that follows brings the long ones
        // back.
        json_Node_Set_Name(member, (name + name + "m").c_str());
        EXPECT_EQ(nameOf(member), name + name + "m");
        json_Node_Set_Name(member, "short");
        EXPECT_EQ(nameOf(member), "short");
        json_Node_Set_Name(member, name.c_str());
        json_Node_Set_Name(member, "tiny"); // over the name, wherever it lies
        EXPECT_EQ(json_Node_Get_No_Case(object, "TINY"), member);
        json_Node_Set_Name(member, name.c_str());
        // The name is handed out as a text the caller frees. It must stay readable during the
        // setter, so it is freed only afterwards.
        char *own = json_Node_Name(member);
        json_Node_Set_Name(member, own); // a copy of its own name
        json_Text_Free(own);
        EXPECT_EQ(nameOf(member), name);
        // The duplicate was made before the renames, so it shows whether one of them wrote into a
        // name the two shared.
        EXPECT_EQ(nameOf(json_Node_At(copy, 0)), name) << "the copy keeps its own name";
    }
}

// A container growing one child at a time past every block size of its
// slots, then losing children, keeps them all in order; comments stay with
// their nodes and go when set empty.
TEST(JsonNodeChildren, ChildrenGrowAndShrinkInOrder)
{
    OwnedNode array(json_Node_New(JSON_TYPE_ARRAY));
    for (int i = 0; i < 300; ++i)
    {
        json_Node_Push_Back(array, json_Node_New_Integer(nullptr, i));
    }
    ASSERT_EQ(json_Node_Size(array), 300u);
    // ASSERT instead of EXPECT: if one child is out of place, the test stops at the first instead
    // of reporting up to 300.
    for (uint32_t i = 0; i < 300; ++i)
    {
        ASSERT_EQ(json_Node_As_Integer(json_Node_At(array, i)), static_cast<int64_t>(i));
    }
    // Leaves out the first and the last slot, so only the values 0 and 299 remain of the 300.
    json_Node_Erase_Range(array, json_Node_Begin(array) + 1, json_Node_End(array) - 1);
    EXPECT_EQ(childValues(array), (std::vector<std::string>{"0", "299"}));
    for (int i = 0; i < 20; ++i)
    {
        // Each insert lands in slot 1 and pushes the earlier ones back, so they end up in reverse:
        // 119 at index 1, 100 at index 20, and the old last child 299 at 21.
        json_Node_Insert(array, json_Node_Begin(array) + 1, json_Node_New_Integer(nullptr, 100 + i));
    }
    EXPECT_EQ(json_Node_Size(array), 22u);
    EXPECT_EQ(json_Node_As_Integer(json_Node_At(array, 1)), 119);
    EXPECT_EQ(json_Node_As_Integer(json_Node_At(array, 21)), 299);

    // Room made for counts just past each block size, filled exactly, in
    // containers side by side: a block smaller than asked spills into the
    // next one.
    constexpr int64_t SIDE = 4;
    // Each count is a power of two plus one, from 8 + 1 to 256 + 1, so room for only the power of
    // two would be one slot short.
    for (uint32_t count : {9U, 17U, 33U, 65U, 129U, 257U})
    {
        std::vector<OwnedNode> side;
        for (int64_t c = 0; c < SIDE; ++c)
        {
            side.emplace_back(json_Node_New(JSON_TYPE_ARRAY));
            json_Node_Reserve(side.back(), count);
        }
        // All containers are filled in step, one child each per round, so that writing past the
        // end of one block would hit a neighbour already in use.
        for (uint32_t i = 0; i < count; ++i)
        {
            for (int64_t c = 0; c < SIDE; ++c)
            {
                // The value names container and index: 2005 is index 5 of container 2. As the
                // counts stay below 1000, no two containers hold the same value, and a spilled
                // child shows up as a wrong number.
                json_Node_Push_Back(side[c], json_Node_New_Integer(nullptr, c * 1000 + i));
            }
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            for (int64_t c = 0; c < SIDE; ++c)
            {
                ASSERT_EQ(json_Node_As_Integer(json_Node_At(side[c], i)), c * 1000 + i) << count << " " << c;
            }
        }
    }

    jsonTreeNode *first = json_Node_At(array, 0);
    json_Node_Set_Comment(first, "kept");
    // Duplicating the array must carry along the comments of its children, so the comment is read
    // from the copy's first child.
    OwnedNode copy(json_Node_Duplicate(array));
    char *comment = json_Node_Comment(json_Node_At(copy, 0));
    EXPECT_STREQ(comment, "kept");
    json_Text_Free(comment);
    // An empty comment removes the old one. Reading it afterwards still returns a text, an empty
    // one and not null, which is freed like the other.
    json_Node_Set_Comment(first, "");
    comment = json_Node_Comment(first);
    EXPECT_STREQ(comment, "");
    json_Text_Free(comment);
}
