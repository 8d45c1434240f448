// Configuration trees: parsing text into one allocation, reading and changing
// pairs, and rendering the tree back to text.
#include "vostrel_conf_text.h"
#include "vostrel_no_throw.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Bump allocator at the start of a tree's block, after the section nodes. It
// holds the tree's nodes and strings and the room left for later edits; it
// is released with the block.
struct vostrelArena
{
    // First free byte. It only moves forward: a replaced value keeps its bytes until the whole
    // tree is freed.
    char* next;
    char* end;
};

namespace
{
enum eLineKind : int
{
    // Gives every insertion a node to follow, so a section's pairs pointer stays the same when
    // lines are added.
    LINE_ANCHOR = 0, // first node of every section; holds no line
    LINE_TEXT = 1,   // comment, blank or other line kept as it stands
    LINE_HEADER = 2, // the section's "[name]" line
    LINE_PAIR = 3,
};

// A carriage return is not a blank, so one before the line end stays part of the value.
constexpr std::string_view BLANKS = " \t";

std::string_view trim_Blanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// The views point into the text being parsed, which must outlive them; build_Section copies what
// the tree keeps.
struct ParsedLine
{
    eLineKind kind;
    std::string_view text; // the whole line, without its "\n"
    std::string_view key;
    // For "KEY = value" this is 6; it equals the line length when only blanks or nothing follow
    // "=".
    size_t valueStart;     // offset of the value in text
};

struct ParsedSection
{
    std::string_view name;
    std::vector<ParsedLine> lines;
    // Decides, for the unnamed first section, whether it stands alone or is merged into the next
    // one.
    bool hasPair;
};

// Sets *sectionName for a header only. The first character is tested before "=" is looked for, so
// "#A=1" stays a comment and "[a=b]" is a header.
ParsedLine classify_Line(std::string_view line, std::string_view* sectionName)
{
    const std::string_view trimmed = trim_Blanks(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';')
    {
        return {LINE_TEXT, line, {}, 0};
    }
    if (trimmed.front() == '[')
    {
        if (trimmed.size() >= 2 && trimmed.back() == ']')
        {
            *sectionName = trim_Blanks(trimmed.substr(1, trimmed.size() - 2));
            return {LINE_HEADER, line, {}, 0};
        }
        return {LINE_TEXT, line, {}, 0};
    }
    // The first "=" splits the line, so "A=b=c" has key "A" and value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
    {
        return {LINE_TEXT, line, {}, 0};
    }
    const std::string_view key = trim_Blanks(line.substr(0, equals));
    if (key.empty())
    {
        return {LINE_TEXT, line, {}, 0};
    }
    size_t valueStart = line.find_first_not_of(BLANKS, equals + 1);
    if (valueStart == std::string_view::npos)
    {
        // With no value, the blanks after "=" count as part of the lead, and the value is empty.
        valueStart = line.size();
    }
    return {LINE_PAIR, line, key, valueStart};
}

std::vector<ParsedSection> parse_Sections(std::string_view text)
{
    // Starting with the unnamed section gives lines before a header a place and means the result
    // holds at least one section, even for empty text.
    std::vector<ParsedSection> sections(1);
    while (!text.empty())
    {
        // A last line without "\n" is still taken, and a final "\n" does not add an empty line
        // after it.
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        std::string_view name;
        const ParsedLine parsed = classify_Line(line, &name);
        if (parsed.kind == LINE_HEADER)
        {
            // The new section is added before the line is stored, so a header lands in its own
            // section.
            sections.push_back({name, {}, false});
        }
        sections.back().lines.push_back(parsed);
        sections.back().hasPair = sections.back().hasPair || parsed.kind == LINE_PAIR;
    }
    // Comments above the first header belong to that section, so that it is
    // the file's first section.
    if (sections.size() > 1 && !sections.front().hasPair)
    {
        // The lines must be copied before the erase, which shifts the sections. "# c", "[A]",
        // "K=1" becomes the single section A with all three lines in that order.
        std::vector<ParsedLine>& first = sections[1].lines;
        first.insert(first.begin(), sections.front().lines.begin(), sections.front().lines.end());
        sections.erase(sections.begin());
    }
    return sections;
}

void* arena_Take(vostrelArena* arena, size_t size, size_t alignment)
{
    void* place = arena->next;
    size_t room = static_cast<size_t>(arena->end - arena->next);
    // std::align moves place up to the alignment and fails if size no longer fits. The arena is
    // advanced only after that, so a failed request leaves it as it was.
    if (std::align(alignment, size, place, room) == nullptr)
    {
        return nullptr;
    }
    arena->next = static_cast<char*>(place) + size;
    return place;
}

char* arena_String(vostrelArena* arena, std::string_view text)
{
    char* copy = static_cast<char*>(arena_Take(arena, text.size() + 1, 1));
    if (copy != nullptr)
    {
        // An empty view may have no data at all.
        if (!text.empty())
        {
            std::memcpy(copy, text.data(), text.size());
        }
        copy[text.size()] = '\0';
    }
    return copy;
}

// Each node records its arena, which lets Set_Pair_String_Value find the edit room from a
// section's list alone.
_T_STR_PAIR_NODE_* arena_Node(vostrelArena* arena, eLineKind kind)
{
    void* place = arena_Take(arena, sizeof(_T_STR_PAIR_NODE_), alignof(_T_STR_PAIR_NODE_));
    if (place == nullptr)
    {
        return nullptr;
    }
    return new (place) _T_STR_PAIR_NODE_{nullptr, nullptr, nullptr, nullptr, kind, arena};
}

// Bytes the nodes and strings of the sections take in an arena, alignment
// padding included.
size_t tree_Bytes(const std::vector<ParsedSection>& sections)
{
    size_t nodes = 0;
    size_t strings = 0;
    for (const ParsedSection& section : sections)
    {
        nodes += 1 + section.lines.size();
        strings += section.name.size() + 1;
        // "KEY = value" needs 17 bytes: 4 for "KEY", 7 for "KEY = " and 6 for "value", terminators
        // included.
        for (const ParsedLine& line : section.lines)
        {
            // A pair keeps its key, the line up to the value and the value.
            strings += line.kind == LINE_PAIR ? line.text.size() + line.key.size() + 3 : line.text.size() + 1;
        }
    }
    // Strings can leave the arena unaligned, so each node is charged one full alignment as the
    // most padding it could need.
    return nodes * (sizeof(_T_STR_PAIR_NODE_) + alignof(_T_STR_PAIR_NODE_)) + strings;
}

// Fills one section node and its lines from the arena, which tree_Bytes
// sized so that it cannot run out.
void build_Section(vostrelArena* arena, const ParsedSection& parsed, _T_STR_SECT_NODE_* section)
{
    section->name = arena_String(arena, parsed.name);
    section->pairs = arena_Node(arena, LINE_ANCHOR);
    _T_STR_PAIR_NODE_* last = section->pairs;
    for (const ParsedLine& line : parsed.lines)
    {
        _T_STR_PAIR_NODE_* node = arena_Node(arena, line.kind);
        if (line.kind == LINE_PAIR)
        {
            node->key = arena_String(arena, line.key);
            // Lead and value together are the whole line, indentation and spacing included, which
            // is what lets an untouched pair be written back exactly.
            node->lead = arena_String(arena, line.text.substr(0, line.valueStart));
            node->value = arena_String(arena, line.text.substr(line.valueStart));
        }
        else
        {
            node->value = arena_String(arena, line.text);
        }
        last->next = node;
        last = node;
    }
}

// Mirrors the tests in classify_Line, so a change to what counts as a pair there must be matched
// here.
bool key_Reads_Back(std::string_view key)
{
    return !key.empty() && key.find_first_of("=\n") == std::string_view::npos && trim_Blanks(key) == key &&
           key.front() != '#' && key.front() != ';' && key.front() != '[';
}

bool value_Reads_Back(std::string_view value)
{
    // The search gives 0 only when the first character is a blank: "a b" gives 1 and passes, as
    // does an empty value. A leading blank would be read back as part of the lead.
    return value.find('\n') == std::string_view::npos && value.find_first_of(BLANKS) != 0;
}

// Where a new pair goes: after the section's last pair, else after its
// header, else at its end.
_T_STR_PAIR_NODE_& new_Pair_Place(_T_STR_PAIR_NODE_& anchor)
{
    _T_STR_PAIR_NODE_* lastPair = nullptr;
    _T_STR_PAIR_NODE_* header = nullptr;
    _T_STR_PAIR_NODE_* last = &anchor;
    // Stops on the final node rather than on null, because that node is the place used when there
    // is neither pair nor header.
    for (;; last = last->next)
    {
        lastPair = last->kind == LINE_PAIR ? last : lastPair;
        header = last->kind == LINE_HEADER ? last : header;
        if (last->next == nullptr)
        {
            break;
        }
    }
    // Blank lines and comments below the last pair stay below the new one: after "[A]", "K=1", "#
    // note", it goes between "K=1" and "# note".
    return lastPair != nullptr ? *lastPair : header != nullptr ? *header : *last;
}

// Case counts, and the first match wins. Get and Set both search here, so with duplicate keys they
// work on the same pair. A null list finds nothing.
_T_STR_PAIR_NODE_* find_Pair(_T_STR_PAIR_NODE_* pairs, const char* key)
{
    for (_T_STR_PAIR_NODE_* node = pairs; node != nullptr; node = node->next)
    {
        if (node->kind == LINE_PAIR && node->key != nullptr && std::strcmp(node->key, key) == 0)
        {
            return node;
        }
    }
    return nullptr;
}
// The tree of text in one block: the section nodes first, so that free() on
// the first section releases it all, then the arena.
int build_Tree(std::string_view text, _T_STR_SECT_NODE_** tree)
{
    const std::vector<ParsedSection> sections = parse_Sections(text);
    const size_t headBytes = sections.size() * sizeof(_T_STR_SECT_NODE_);
    // Rounds up to the arena's alignment: with an alignment of 8, 20 becomes 24 and 24 stays 24.
    const size_t arenaOffset = (headBytes + alignof(vostrelArena) - 1) / alignof(vostrelArena) * alignof(vostrelArena);
    const size_t total = arenaOffset + sizeof(vostrelArena) + tree_Bytes(sections) + VOSTREL_EDIT_ROOM;
    // Parsing, which may throw, is finished by now; the steps after this allocate only from the
    // block, so it cannot leak through an exception.
    char* block = static_cast<char*>(std::calloc(1, total));
    if (block == nullptr)
    {
        return -ENOMEM;
    }
    auto* arena = new (block + arenaOffset) vostrelArena{block + arenaOffset + sizeof(vostrelArena), block + total};
    auto* nodes = reinterpret_cast<_T_STR_SECT_NODE_*>(block);
    for (size_t index = 0; index < sections.size(); ++index)
    {
        _T_STR_SECT_NODE_* section = new (nodes + index) _T_STR_SECT_NODE_{};
        build_Section(arena, sections[index], section);
        // The section nodes lie side by side at the start of the block, so the next one is simply
        // the following element.
        section->next = index + 1 < sections.size() ? nodes + index + 1 : nullptr;
    }
    *tree = nodes;
    return 0;
}

int render_Lines(const _T_STR_SECT_NODE_* tree, std::string* text)
{
    text->clear();
    for (const _T_STR_SECT_NODE_* section = tree; section != nullptr; section = section->next)
    {
        for (const _T_STR_PAIR_NODE_* node = section->pairs; node != nullptr; node = node->next)
        {
            if (node->kind == LINE_PAIR)
            {
                // A changed pair read as "KEY=old" is written as "KEY=new"; only a pair added
                // later, which has no lead, gets the " = " spacing.
                if (node->lead != nullptr)
                {
                    text->append(node->lead);
                }
                else
                {
                    text->append(node->key).append(" = ");
                }
            }
            // An anchor's value is null, which append cannot take. For text and header lines,
            // value is the whole line.
            if (node->kind != LINE_ANCHOR)
            {
                text->append(node->value).push_back('\n');
            }
        }
    }
    return 0;
}
} // namespace

int vostrel_Parse_Conf_Text(std::string_view text, _T_STR_SECT_NODE_** tree)
{
    if (tree == nullptr)
    {
        return -EINVAL;
    }
    *tree = nullptr;
    if (text.size() > VOSTREL_MAX_FILE_SIZE)
    {
        return -EFBIG;
    }
    // The tree keeps its strings NUL-terminated, so a NUL inside a line would cut it short when
    // read or written.
    if (text.find('\0') != std::string_view::npos)
    {
        return -EINVAL;
    }
    return vostrel_No_Throw([&] { return build_Tree(text, tree); });
}

int vostrel_Render_Conf_Text(const _T_STR_SECT_NODE_* tree, std::string* text)
{
    if (tree == nullptr || text == nullptr)
    {
        return -EINVAL;
    }
    return vostrel_No_Throw([&] { return render_Lines(tree, text); });
}

int Get_Pair_String_Value(_T_STR_PAIR_NODE_* pairs, const char* key, int size, char* buffer)
{
    if (key == nullptr || buffer == nullptr || size <= 0)
    {
        return -EINVAL;
    }
    const _T_STR_PAIR_NODE_* pair = find_Pair(pairs, key);
    if (pair == nullptr)
    {
        return -ENOENT;
    }
    const size_t length = std::strlen(pair->value);
    // The terminator needs a byte too: a size of 256 takes values of up to 255 characters.
    if (length >= static_cast<size_t>(size))
    {
        buffer[0] = '\0';
        return -ERANGE;
    }
    std::memcpy(buffer, pair->value, length + 1);
    return 0;
}

int Set_Pair_String_Value(_T_STR_PAIR_NODE_** head, const char* key, const char* value)
{
    // The null tests must come first, since the later ones read through these pointers. Requiring
    // an anchor refuses a pointer into the middle of a list.
    if (head == nullptr || *head == nullptr || (*head)->kind != LINE_ANCHOR || (*head)->arena == nullptr ||
        key == nullptr || value == nullptr || !key_Reads_Back(key) || !value_Reads_Back(value))
    {
        return -EINVAL;
    }
    vostrelArena* arena = (*head)->arena;
    if (_T_STR_PAIR_NODE_* pair = find_Pair(*head, key); pair != nullptr)
    {
        // The copy is made before the pair is touched, so a full arena leaves the old value in
        // place. Each change uses new room, even for the same key: "yes" takes 4 bytes every time.
        char* copy = arena_String(arena, value);
        if (copy == nullptr)
        {
            return -ENOMEM;
        }
        pair->value = copy;
        return 0;
    }
    _T_STR_PAIR_NODE_* node = arena_Node(arena, LINE_PAIR);
    if (node == nullptr)
    {
        return -ENOMEM;
    }
    node->key = arena_String(arena, key);
    node->value = node->key != nullptr ? arena_String(arena, value) : nullptr;
    if (node->value == nullptr)
    {
        // The node is not linked yet, so the list is unchanged, though the room already taken is
        // not given back.
        return -ENOMEM;
    }
    _T_STR_PAIR_NODE_& place = new_Pair_Place(**head);
    // The new node must take over the rest of the list before place points to it, or the lines
    // that follow would be lost.
    node->next = place.next;
    place.next = node;
    return 0;
}
