// Parsing JSON text: the root parse, the classification of a child's value
// text, the splitting of arrays and objects, and unescaping.
#include "json_parse.h"

#include "json_text_clean.h"

#include <cstdlib>

namespace tessaly_json
{
namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// `comment` owns a copy of the text, while `rest` is a view into the piece it was cut from and can
// be used only as long as that piece's buffer lives.
struct Commented
{
    std::string comment;
    std::string_view rest;
};

// Reads the comment markers at the start of a piece of cleaned text; several
// markers in a row join with line feeds.
Commented collectComments(std::string_view piece)
{
    Commented result{{}, piece};
    // A flag marks the first marker, because testing for an empty `comment` would miss a marker
    // that holds no text: "###b#[1]" is an empty comment followed by b, and must give a line feed
    // and then b.
    bool first = true;
    while (!result.rest.empty() && result.rest.front() == '#')
    {
        const std::size_t close = result.rest.find('#', 1);
        // The length leaves out both '#' bytes: in "#ab#[1]" the close is at 3, the length is 2
        // and the rest starts at 4. Without a closing '#' everything after the opening one is
        // comment, and the rest becomes empty, which ends the loop.
        const std::size_t length = close == NOT_FOUND ? result.rest.size() - 1 : close - 1;
        if (!first)
        {
            result.comment += '\n';
        }
        result.comment.append(result.rest.substr(1, length));
        result.rest.remove_prefix(close == NOT_FOUND ? result.rest.size() : close + 1);
        first = false;
    }
    return result;
}

// The deepest bracket nesting of a text, strings passed over; stops counting
// once past the limit.
bool nestsTooDeep(std::string_view text)
{
    // Square and curly brackets share this one count, so "[{" stands at depth 2. A closer with no
    // opener before it leaves the count at 0 and cannot hide later nesting by making it negative.
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"')
        {
            i = skipString(text, i);
            if (i == NOT_FOUND)
            {
                // The text ends inside a string, so no bracket can follow and the depth reached so
                // far is the answer.
                break;
            }
            continue;
        }
        if (c == '[' || c == '{')
        {
            if (++depth > JSON_MAX_NESTING_DEPTH)
            {
                return true;
            }
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
        ++i;
    }
    return false;
}

// Shared by both public parsers. Leading comments go to the root node, then the bracket pair and
// the nesting are checked, and the rest is stored as raw text. Nothing between the outer brackets
// is split here; that waits for parseUnread, so a mistake inside shows up only when the container
// holding it is read.
jsonNodeData *parseRoot(std::string_view text)
{
    Commented root = collectComments(text);
    const std::string_view rest = root.rest;
    if (rest.empty())
    {
        return nullptr;
    }
    // Both ends must belong to the same kind of bracket: "[1}" is refused here, as is text that
    // was cut short before its closing bracket.
    const bool array = rest.front() == '[' && rest.back() == ']';
    const bool object = rest.front() == '{' && rest.back() == '}';
    if ((!array && !object) || nestsTooDeep(rest))
    {
        return nullptr;
    }
    // The text is copied because `rest` may point into the temporary string that parseText passes
    // in, which is gone once that call ends.
    jsonNodeData *data = nodeFromRootText(std::string(rest));
    data->comment = std::move(root.comment);
    return data;
}

// Which value texts the parser takes as numbers (strtod reads them later).
bool isNumberText(std::string_view v)
{
    const std::size_t n = v.size();
    std::size_t i = 0;
    bool point = false;
    bool exponent = false;
    // The text must not be empty. nodeFromText returns early for an empty value before it gets
    // here.
    const char first = v[0];
    if (first >= '1' && first <= '9')
    {
        i = 1;
    }
    else if (first == '.')
    {
        i = 1;
        point = true;
    }
    else if (first == '+' || first == '-')
    {
        // A sign counts only with a digit right after it, so "-5" and "-0.5" go on while "-" and
        // "-.5" are refused.
        if (n < 2 || !isDigit(v[1]))
        {
            return false;
        }
        i = v[1] == '0' ? 2 : 1;
    }
    else if (first == '0')
    {
        if (n == 1)
        {
            return true;
        }
        const char second = v[1];
        if (second == '.')
        {
            i = 2;
            point = true;
        }
        else if (second >= '1' && second <= '7')
        {
            // A zero followed by 1 to 7 may hold nothing but the digits 0 to 7, and the whole text
            // is decided here: "0755" passes, "0758" and "07.5" do not. "00" matches no branch and
            // is refused further down.
            return v.substr(1).find_first_not_of("01234567") == NOT_FOUND;
        }
        else if (second == 'x')
        {
            for (const char c : v.substr(2))
            {
                if (!isHexDigit(c))
                {
                    return false;
                }
            }
            return true;
        }
        else if (second == 'e' || second == 'E')
        {
            if (n < 3 || (v[2] != '+' && v[2] != '-' && !isDigit(v[2])))
            {
                return false;
            }
            // The exponent has been started, so the loop below will take plain digits and refuse a
            // point or a second 'e'.
            i = 3;
            exponent = true;
        }
        else
        {
            return false;
        }
    }
    else
    {
        return false;
    }
    // The flags carry over from the first bytes, so one point and one exponent are allowed in the
    // whole text. "1.5e-3" takes the point at 1 and the exponent at 3, steps to 6 and passes;
    // "1.2.3" and "1e2.5" stop at their last point.
    while (i < n)
    {
        const char c = v[i];
        if (isDigit(c))
        {
            ++i;
        }
        else if (c == '.' && !point && !exponent)
        {
            point = true;
            ++i;
        }
        else if ((c == 'e' || c == 'E') && !exponent)
        {
            exponent = true;
            if (i + 1 < n && isDigit(v[i + 1]))
            {
                // The step covers the 'e' and the digit already checked; with a sign it is three
                // bytes. Further exponent digits are taken by the loop.
                i += 2;
            }
            else if (i + 2 < n && (v[i + 1] == '+' || v[i + 1] == '-') && isDigit(v[i + 2]))
            {
                i += 3;
            }
            else
            {
                return false;
            }
        }
        else
        {
            return false;
        }
    }
    return true;
}

// The node of one array element or object member. `depth` is the nesting
// level a container child would have.
jsonNodeData *nodeFromText(std::string_view nameText, std::string_view valueText, int depth)
{
    // Classifies by the first and last byte and keeps the value's raw text. Strings, numbers and
    // containers are left with `parsed` false so that parseUnread finishes them later; true and
    // false are settled at once. Text that fits no case becomes a null node, not an error, so one
    // bad value does not stop its siblings from being read.
    auto *data = new jsonNodeData;
    auto [name, escaped] = unescapeText(nameText);
    data->name = std::move(name);
    data->nameEscaped = escaped;
    if (valueText.empty())
    {
        return data; // an empty value: null with an empty text
    }
    data->text.assign(valueText);
    const char first = valueText.front();
    const char last = valueText.back();
    switch (first)
    {
    case '"':
        // The size test keeps a lone quote from serving as both the opening and the closing one.
        if (valueText.size() >= 2 && last == '"')
        {
            data->type = JSON_TYPE_STRING;
            data->parsed = false;
            return data;
        }
        break;
    case '[':
    case '{':
        // A container past the depth limit falls through to null. The limit is tested again here,
        // although parseRoot has counted the whole text, since this depth comes from the parent
        // node.
        if (last == (first == '[' ? ']' : '}') && depth <= JSON_MAX_NESTING_DEPTH)
        {
            data->type = first == '[' ? JSON_TYPE_ARRAY : JSON_TYPE_OBJECT;
            data->children = std::make_unique<jsonChildArray>();
            data->parsed = false;
            data->depth = static_cast<uint8_t>(depth);
            return data;
        }
        break;
    case 't':
    case 'T':
    case 'f':
    case 'F':
        // The match is exact: "True" enters this case by its first letter but ends as null.
        if (valueText == "true" || valueText == "false")
        {
            setBool(*data, valueText == "true");
            return data;
        }
        break;
    default:
        if ((first == '+' || first == '-' || first == '.' || isDigit(first)) && isNumberText(valueText))
        {
            data->type = JSON_TYPE_NUMBER;
            data->parsed = false;
            return data;
        }
        break;
    }
    makeNull(*data); // also the literal null
    return data;
}

// The container must already have its child array, which parseContainer sees to. The child gets
// its depth from the container's own, so the level grows by one with each split.
void appendChild(jsonNodeData &container, std::string_view nameText, std::string_view valueText,
                 std::string comment)
{
    jsonNodeData *child = nodeFromText(nameText, valueText, container.depth + 1);
    child->comment = std::move(comment);
    container.children->append(adoptHandle(child));
}

bool holdsTopLevelColon(std::string_view element)
{
    // The scan also stops at a closing bracket, so the byte found has to be looked at. A colon
    // inside a string or a nested object does not count.
    const std::size_t stop = findTopLevelStop(element, 0, ':');
    return stop != NOT_FOUND && element[stop] == ':';
}

// Turns a stop at a closing bracket into NOT_FOUND. The splitters rely on this: at the last
// element the scan meets the container's own closer, and "no comma" then means "last one".
std::size_t findTopLevel(std::string_view text, char target, std::size_t start)
{
    const std::size_t stop = findTopLevelStop(text, start, target);
    return stop != NOT_FOUND && text[stop] == target ? stop : NOT_FOUND;
}

void splitArray(jsonNodeData &data)
{
    // A view into the node's own text. It stays good during the split because parseContainer
    // clears that text only afterwards.
    const std::string_view text = data.text;
    const std::size_t n = text.size();
    // Two bytes are just the brackets: an empty array with no children. Without this test "[]"
    // would get one empty child.
    if (n < 3)
    {
        return;
    }
    std::size_t start = 1;
    for (;;)
    {
        const std::size_t comma = findTopLevel(text, ',', start);
        // For "[1,2]" the comma at 2 ends the first element; the second search finds no comma, so
        // the element runs from 3 to the closing bracket at 4. In "[1,]" the last element is empty
        // and still adds a null child.
        const std::size_t end = comma == NOT_FOUND ? n - 1 : comma;
        const std::string_view element = text.substr(start, end - start);
        if (holdsTopLevelColon(element))
        {
            // A name and value pair directly inside an array makes the whole array null, including
            // elements already read.
            makeNull(data);
            return;
        }
        Commented piece = collectComments(element);
        appendChild(data, {}, piece.rest, std::move(piece.comment));
        if (comma == NOT_FOUND)
        {
            return;
        }
        start = comma + 1;
    }
}

// A member's name text runs from its opening quote up to its closing quote,
// which is taken to be the byte before the colon.
void addMember(jsonNodeData &data, std::string_view nameText, std::string_view valueText)
{
    Commented piece = collectComments(nameText);
    // The text handed in looks like `"a`, its closing quote already cut off by splitObject, so
    // dropping one byte leaves the bare name. It is still escaped; nodeFromText unescapes it.
    const std::string_view name = piece.rest.empty() ? piece.rest : piece.rest.substr(1);
    appendChild(data, name, valueText, std::move(piece.comment));
}

std::string_view between(std::string_view text, std::size_t from, std::size_t to)
{
    // The test keeps the unsigned subtraction from wrapping round when the end lies before the
    // start, as in "{:1}", where the name would run from 1 to 0.
    return to > from ? text.substr(from, to - from) : std::string_view{};
}

void splitObject(jsonNodeData &data)
{
    const std::string_view text = data.text;
    const std::size_t n = text.size();
    if (n < 3)
    {
        return;
    }
    std::size_t colon = findTopLevel(text, ':', 1);
    if (colon == NOT_FOUND)
    {
        makeNull(data);
        return;
    }
    // Ending at the byte before the colon cuts off the closing quote: in `{"a":1}` the colon is at
    // 4, so the name text is bytes 1 and 2.
    std::string_view nameText = between(text, 1, colon - 1);
    for (;;)
    {
        // Starting at the colon is enough, as the scan steps over it. In `{"a":1,"b":2}` the comma
        // at 6 ends the first value, the next colon is at 10, and the second name comes from bytes
        // 7 and 8.
        const std::size_t comma = findTopLevel(text, ',', colon);
        if (comma == NOT_FOUND)
        {
            addMember(data, nameText, between(text, colon + 1, n - 1));
            return;
        }
        addMember(data, nameText, between(text, colon + 1, comma));
        const std::size_t next = findTopLevel(text, ':', comma + 1);
        if (next == NOT_FOUND)
        {
            // A comma must be followed by another member, so `{"a":1,}` makes the whole object
            // null, unlike a trailing comma in an array.
            makeNull(data);
            return;
        }
        nameText = between(text, comma + 1, next - 1);
        colon = next;
    }
}

// Value of one hexadecimal digit; other bytes count by the same offsets.
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    // Both offsets bring the letter to 10: 'A' is 65 less 55, 'a' is 97 less 87.
    return c >= ':' && c <= '`' ? c - 55 : c - 87;
}

unsigned char hexByte(char high, char low)
{
    // "4F" gives 4 * 16 | 15 = 79. The mask keeps the result within one byte when the input holds
    // something other than hexadecimal digits.
    return static_cast<unsigned char>((hexValue(static_cast<unsigned char>(high)) * 16 |
                                       hexValue(static_cast<unsigned char>(low))) &
                                      0xFF);
}

// Needs four bytes; unescapeText checks that they are there. "20AC" gives 0x20 << 8 | 0xAC =
// 0x20AC.
unsigned hexCodeUnit(std::string_view digits)
{
    return unsigned{hexByte(digits[0], digits[1])} << 8 | hexByte(digits[2], digits[3]);
}

void appendUtf8(std::string &out, uint32_t code)
{
    // There is no one-byte form here: the caller passes codes above 0xFF, which need at least two
    // bytes. 0x20AC takes the middle branch and gives E2 82 AC.
    if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | code >> 6);
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// A \u escape whose digits start at `i`: code points up to 0xFF give their
// single byte (as the writer writes bytes); larger ones keep both bytes as
// UTF-8, a surrogate pair written as two escapes giving one character.
// Returns the index after what was read.
std::size_t appendCodeUnit(std::string &out, std::string_view text, std::size_t i)
{
    const unsigned code = hexCodeUnit(text.substr(i, 4));
    i += 4;
    if (code <= 0xFF)
    {
        out += static_cast<char>(code);
        return i;
    }
    // The bound covers all six bytes of a second escape, from the backslash at `i` to the last
    // digit at i + 5.
    if (code >= 0xD800 && code <= 0xDBFF && i + 5 < text.size() && text[i] == '\\' && text[i + 1] == 'u')
    {
        const unsigned low = hexCodeUnit(text.substr(i + 2, 4));
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
            return i + 6;
        }
    }
    // A high surrogate without its low half also ends here and is written as three bytes. `i`
    // still stands before whatever follows, so a second escape that did not pair up is read on its
    // own.
    appendUtf8(out, code);
    return i;
}

char simpleEscape(char letter)
{
    switch (letter)
    {
    // The byte cleanText puts in place of an escaped quote. Text that came through
    // parseUnformatted can still hold the plain quote, which the default case returns as it is.
    case MARKED_QUOTE:
        return '"';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    default:
        return letter; // slash, backslash, quote and anything else
    }
}

void parseContainer(jsonNodeData &data, char opener, char closer)
{
    if (data.text.empty() || data.text.front() != opener || data.text.back() != closer)
    {
        makeNull(data);
        return;
    }
    if (!data.children)
    {
        data.children = std::make_unique<jsonChildArray>();
    }
    if (opener == '[')
    {
        splitArray(data);
    }
    else
    {
        splitObject(data);
    }
    // A split that gave up has made the node null, and then its text is left as makeNull set it.
    // After a good split the children hold their own copies, so the raw text can go.
    if (isContainer(data.type))
    {
        data.text.clear();
    }
}

} // namespace

std::pair<std::string, bool> unescapeText(std::string_view escaped)
{
    std::pair<std::string, bool> result{{}, false};
    std::string &out = result.first;
    // The result is never longer than the input, since each escape gives fewer bytes than it takes
    // up.
    out.reserve(escaped.size());
    const std::size_t n = escaped.size();
    std::size_t i = 0;
    while (i < n)
    {
        const char c = escaped[i];
        if (c != '\\')
        {
            out += c;
            ++i;
            continue;
        }
        result.second = true;
        if (i + 1 >= n)
        {
            break; // a backslash at the end gives nothing
        }
        const char letter = escaped[i + 1];
        i += 2;
        // The digits still to come after the letter. An octal escape has its first digit in
        // `letter` itself, so it needs two more.
        const std::size_t needed = letter == 'u' ? 4 : letter == 'x' ? 2 : (letter >= '0' && letter <= '7') ? 2 : 0;
        if (needed > n - i)
        {
            // Too short for its digits: a zero byte, then the rest as it stands.
            out += '\0';
            out.append(escaped.substr(i));
            break;
        }
        if (letter == 'u')
        {
            i = appendCodeUnit(out, escaped, i);
        }
        else if (letter == 'x')
        {
            out += static_cast<char>(hexByte(escaped[i], escaped[i + 1]));
            i += 2;
        }
        else if (needed == 2)
        {
            // `\101` gives 64 | 0 | 1 = 65, the letter A. Three octal digits can reach 511, so the
            // mask below keeps the low byte.
            const int value = (letter - '0') * 64 | (escaped[i] - '0') * 8 | (escaped[i + 1] - '0');
            out += static_cast<char>(value & 0xFF);
            i += 2;
        }
        else
        {
            out += simpleEscape(letter);
        }
    }
    return result;
}

jsonNodeData *parseText(std::string_view text)
{
    // Comments are kept as markers for collectComments, and escaped quotes are marked for
    // simpleEscape. The cleaned string is a temporary that lives until parseRoot returns.
    return parseRoot(cleanText(text, CommentMode::Markers, true));
}

jsonNodeData *parseUnformatted(std::string_view text)
{
    // The first byte must be the bracket itself, so leading white space or a comment marker is
    // refused. White space further in stays part of the values: the second element of "[1, 2]" is
    // " 2", which becomes null.
    if (text.empty() || (text.front() != '[' && text.front() != '{'))
    {
        return nullptr;
    }
    return parseRoot(text);
}

// Finishes one node whose raw text was kept, going one level down: a container gets its children,
// but strings, numbers and containers among them stay unread. It is meant for a node with `parsed`
// false. A second run on the string `"abc"` would find abc without quotes and make it null.
void parseUnread(jsonNodeData &data)
{
    switch (data.type)
    {
    case JSON_TYPE_STRING:
        if (data.text.size() >= 2 && data.text.front() == '"' && data.text.back() == '"')
        {
            auto [content, escaped] = unescapeText(std::string_view(data.text).substr(1, data.text.size() - 2));
            // The content was built in a string of its own, because unescapeText reads from this
            // same text.
            data.text = std::move(content);
            data.textEscaped = escaped;
        }
        else
        {
            makeNull(data);
        }
        break;
    case JSON_TYPE_NUMBER:
        // The text is kept beside the number, as it was written.
        data.number = std::strtod(data.text.c_str(), nullptr);
        break;
    case JSON_TYPE_ARRAY:
        parseContainer(data, '[', ']');
        break;
    case JSON_TYPE_OBJECT:
        parseContainer(data, '{', '}');
        break;
    default:
        makeNull(data);
        break;
    }
    data.parsed = true;
}

} // namespace tessaly_json
