// Configuration trees in memory: parsing, rendering, reading and changing pairs.
#include "conf_file_fixture.h"
#include "vostrel_conf_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Takes over the raw pointer, so the tree is freed when the result goes out of scope. After a
// failed parse the result may be null.
Tree parse(const std::string& text)
{
    _T_STR_SECT_NODE_* tree = nullptr;
    EXPECT_EQ(vostrel_Parse_Conf_Text(text, &tree), 0) << text;
    EXPECT_NE(tree, nullptr);
    return Tree(tree);
}

std::string render(const _T_STR_SECT_NODE_* tree)
{
    std::string text;
    EXPECT_EQ(vostrel_Render_Conf_Text(tree, &text), 0);
    return text;
}

// The value of key in the first section, or "<rc>" when it cannot be read.
std::string first_Section_Value(const std::string& text, const char* key, int size = 256)
{
    const Tree tree = parse(text);
    if (tree == nullptr)
    {
        return "<no tree>";
    }
    // Filling the buffer with 'x' means the string only ends where the library wrote a terminator.
    std::vector<char> buffer(static_cast<size_t>(size), 'x');
    const int rc = Get_Pair_String_Value(tree->pairs, key, size, buffer.data());
    // The angle brackets keep an error apart from a stored value: a missing key gives "<-2>" on
    // Linux, while an empty value gives "".
    return rc == 0 ? std::string(buffer.data()) : "<" + std::to_string(rc) + ">";
}
} // namespace

TEST(VostrelTree, RendersEveryLineBackAsItStands)
{
    // The last text mixes malformed lines, odd spacing, an empty value and a carriage return; all
    // of it has to come back byte for byte, not tidied up.
    const char* const texts[] = {
        "",
        "# only a comment\n",
        "\n\n",
        "APP_ENABLE = yes\n",
        "APP_ENABLE=no\nOTHER   =\t value with = inside \n",
        "TOP = 1\n[General]\nA = 1\n\n; note\n[Other Section]\nB=2\n",
        "# leading comment\n\n[App]\nAPP_ENABLE = yes\n",
        "garbage line\n[unclosed\n= no key\n  [ spaced ]  \n  indented = x\nK =\nW = v\r\n",
    };
    for (const char* text : texts)
    {
        const Tree tree = parse(text);
        EXPECT_EQ(render(tree.get()), text);
    }
    // A last line without its line end gets one.
    EXPECT_EQ(render(parse("A = 1\n# end").get()), "A = 1\n# end\n");
}

TEST(VostrelTree, FirstSectionIsTheOneTheFileBeginsWith)
{
    struct Case
    {
        const char* text;
        const char* name;
    };
    // A pair ahead of any header belongs to a section with an empty name, but comments and blank
    // lines ahead of a header do not start one. Blanks inside the brackets are not part of the
    // name.
    const Case cases[] = {
        {"", ""},
        {"# comments only\n", ""},
        {"K = 1\n[a]\nK = 2\n", ""},
        {"[a]\nK = 1\n[b]\nK = 2\n", "a"},
        {"# about a\n\n[ a ]\nK = 1\n", "a"},
    };
    for (const Case& test : cases)
    {
        const Tree tree = parse(test.text);
        // Even an empty text yields a section node, so the name can be read without a null check.
        EXPECT_STREQ(tree->name, test.name) << test.text;
    }
}

TEST(VostrelTree, GetReadsTheFirstPairOfTheKeyAsStored)
{
    struct Case
    {
        const char* text;
        std::string expected;
    };
    const std::string notFound = "<" + std::to_string(-ENOENT) + ">";
    // Blanks around the key and before the value are dropped, but those after the value stay, as
    // in "yes ". The line splits at its first equals sign, keys match whole and by case, and a key
    // found only in a later section counts as missing.
    const Case cases[] = {
        {"APP_ENABLE = yes\n", "yes"},
        {"  APP_ENABLE\t=\tno\n", "no"},
        {"APP_ENABLE = yes \n", "yes "},
        {"APP_ENABLE =\n", ""},
        {"APP_ENABLE = a = b\n", "a = b"},
        {"APP_ENABLE = first\nAPP_ENABLE = second\n", "first"},
        {"app_enable = yes\n", notFound},
        {"# APP_ENABLE = yes\n", notFound},
        {"APP_ENABLE_X = yes\n", notFound},
        {"[a]\nOTHER = 1\n[b]\nAPP_ENABLE = yes\n", notFound},
        {"", notFound},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(first_Section_Value(test.text, "APP_ENABLE"), test.expected) << test.text;
    }
}

TEST(VostrelTree, GetNeverWritesPastTheBuffer)
{
    // Five bytes hold "abcd" and its terminator exactly; "abcde" would need six and is refused
    // rather than cut short.
    EXPECT_EQ(first_Section_Value("K = abcd\n", "K", 5), "abcd");
    EXPECT_EQ(first_Section_Value("K = abcde\n", "K", 5), "<" + std::to_string(-ERANGE) + ">");

    const Tree tree = parse("K = abcde\n");
    char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(Get_Pair_String_Value(tree->pairs, "K", sizeof buffer, buffer), -ERANGE);
    // After -ERANGE the buffer holds an empty string, so a caller that ignores the result does not
    // read a partial value.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(Get_Pair_String_Value(tree->pairs, "K", 0, buffer), -EINVAL);
    EXPECT_EQ(Get_Pair_String_Value(tree->pairs, nullptr, sizeof buffer, buffer), -EINVAL);
    EXPECT_EQ(Get_Pair_String_Value(tree->pairs, "K", sizeof buffer, nullptr), -EINVAL);
}

TEST(VostrelTree, SetChangesOnlyThePairAndPlacesNewPairsWithTheOthers)
{
    struct Case
    {
        const char* before;
        const char* value;
        const char* after;
    };
    // In the third case the key already exists in section b, yet a new pair goes into the first
    // section and b stays as it was.
    const Case cases[] = {
        // Replaced in place, spacing and neighbours kept.
        {"A = 1\nAPP_ENABLE=no\nB = 2\n", "yes", "A = 1\nAPP_ENABLE=yes\nB = 2\n"},
        {"APP_ENABLE = yes\n", "no", "APP_ENABLE = no\n"},
        // Added after the first section's last pair, before blank lines and later sections.
        {"A = 1\n\n[b]\nAPP_ENABLE = no\n", "yes", "A = 1\nAPP_ENABLE = yes\n\n[b]\nAPP_ENABLE = no\n"},
        {"# c\n[app]\nA = 1\n# tail\n", "yes", "# c\n[app]\nA = 1\nAPP_ENABLE = yes\n# tail\n"},
        // Added after the header of a section without pairs.
        {"[app]\n\n[b]\nX = 1\n", "no", "[app]\nAPP_ENABLE = no\n\n[b]\nX = 1\n"},
        // Added at the end of a file without sections.
        {"", "yes", "APP_ENABLE = yes\n"},
        {"# settings\n", "yes", "# settings\nAPP_ENABLE = yes\n"},
    };
    for (const Case& test : cases)
    {
        const Tree tree = parse(test.before);
        ASSERT_EQ(Set_Pair_String_Value(&tree->pairs, "APP_ENABLE", test.value), 0) << test.before;
        const std::string written = render(tree.get());
        EXPECT_EQ(written, test.after) << test.before;
        // The rendered text is parsed afresh, so this checks the value a later reader would get,
        // not just the tree in memory.
        EXPECT_EQ(first_Section_Value(written, "APP_ENABLE"), test.value) << written;
    }
}

TEST(VostrelTree, SetRefusesWhatWouldNotReadBackAndLeavesTheTreeAlone)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // Each text would come back as something else: "A=B" would split into key A, "#A" would become
    // a comment, a line feed would start a new line, and blanks at the edges of a key or the start
    // of a value would be dropped.
    const Case cases[] = {
        {"", "v"},         {"A=B", "v"},    {"A\nB", "v"},   {" A", "v"},   {"A ", "v"},
        {"#A", "v"},       {";A", "v"},     {"[A]", "v"},    {"K", "a\nb"}, {"K", " v"},
        {"K", "\tv"},      {nullptr, "v"},  {"K", nullptr},
    };
    const std::string text = "K = old\n";
    const Tree tree = parse(text);
    for (const Case& test : cases)
    {
        EXPECT_EQ(Set_Pair_String_Value(&tree->pairs, test.key, test.value), -EINVAL)
            << (test.key != nullptr ? test.key : "(null)") << " / " << (test.value != nullptr ? test.value : "(null)");
    }
    // One tree goes through all the refusals, so a partial change made by any of them shows here.
    EXPECT_EQ(render(tree.get()), text);

    // A list the library did not read.
    _T_STR_PAIR_NODE_* none = nullptr;
    EXPECT_EQ(Set_Pair_String_Value(&none, "K", "v"), -EINVAL);
    EXPECT_EQ(Set_Pair_String_Value(nullptr, "K", "v"), -EINVAL);
    // The address of a node's next field is not the place where a section keeps its list, so it is
    // refused as well.
    EXPECT_EQ(Set_Pair_String_Value(&tree->pairs->next, "K", "v"), -EINVAL);
}

TEST(VostrelTree, SetReportsWhenTheEditRoomIsUsedUp)
{
    const Tree tree = parse("K = old\n");
    const std::string big(1000, 'v');
    int rc = 0;
    std::string lastStored = "old";
    // Each value is 1001 bytes long, the last digit being the round. The loop stops at the first
    // refusal; if all ten values fitted, rc would stay 0 and the check after the loop would fail.
    for (int round = 0; round < 10 && rc == 0; ++round)
    {
        const std::string value = big + std::to_string(round);
        rc = Set_Pair_String_Value(&tree->pairs, "K", value.c_str());
        // Keeps the last accepted value, because a refused change must leave the pair as the round
        // before set it.
        lastStored = rc == 0 ? value : lastStored;
    }
    EXPECT_EQ(rc, -ENOMEM);
    EXPECT_EQ(render(tree.get()), "K = " + lastStored + "\n");
}

TEST(VostrelTree, ParseRefusesTextItCouldNotKeep)
{
    struct Case
    {
        std::string text;
        int rc;
    };
    // The explicit length carries the text past its NUL byte, where a plain C string would end.
    const Case cases[] = {
        {std::string("A = 1\n\0B = 2\n", 12), -EINVAL},
        {std::string(VOSTREL_MAX_FILE_SIZE + 1, '#'), -EFBIG},
    };
    for (const Case& test : cases)
    {
        // Starting from a non-null pointer shows that a failed parse clears it, rather than
        // leaving it as the caller had it. The node lives on the stack and must not be freed.
        _T_STR_SECT_NODE_ stale{};
        _T_STR_SECT_NODE_* tree = &stale;
        EXPECT_EQ(vostrel_Parse_Conf_Text(test.text, &tree), test.rc);
        EXPECT_EQ(tree, nullptr);
    }
    // The largest file allowed is read whole.
    const std::string largest = std::string(VOSTREL_MAX_FILE_SIZE - 7, '#') + "\nK = v\n";
    // The tail "\nK = v\n" is 7 bytes, which brings the comment line before it to exactly the
    // limit.
    ASSERT_EQ(largest.size(), VOSTREL_MAX_FILE_SIZE);
    // K stands on the very last line, so finding it shows that the text was read to its end.
    EXPECT_EQ(first_Section_Value(largest, "K"), "v");
    EXPECT_EQ(vostrel_Parse_Conf_Text("", nullptr), -EINVAL);
    std::string out;
    EXPECT_EQ(vostrel_Render_Conf_Text(nullptr, &out), -EINVAL);
}
