// Cleaning and checking JSON text.
#include "json_text_clean.h"

#include "tessaly_json.h"

#include <optional>

namespace tessaly_json
{
namespace
{
// Nothing sets this back to false, so it tells whether such a quote was met in any text cleaned so
// far, not in the latest one.
bool g_escapedQuoteSeen = false;

bool isWhiteSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isPrintable(char c)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E.
    return c >= 0x20 && c <= 0x7E;
}

// Cleans a text in one pass, with `pos_` as the read position and `out_` as the result. The
// helpers copy or skip one string or comment and move `pos_` behind it; when one returns false,
// the pass stops and what has been written so far is the result. An object serves for one run,
// since run() moves `out_` away, and the input must outlive it because `in_` is a view.
class Cleaner
{
public:
    Cleaner(std::string_view text, CommentMode mode, bool markQuotes)
        : in_(text), markers_(mode == CommentMode::Markers), markQuotes_(markQuotes)
    {
        // The result can be at most one byte longer than the text: a '#' comment that ends the
        // text without a line feed gains a closing '#'. Other parts keep their length or shrink.
        out_.reserve(text.size() + 1);
    }

    std::string run()
    {
        while (pos_ < in_.size())
        {
            const char c = in_[pos_];
            // The order of the tests matters: a space, a quote and '#' are printable too, so they
            // must be caught before the general case copies them.
            if (isWhiteSpace(c))
            {
                ++pos_;
            }
            else if (c == '"')
            {
                if (!copyString())
                {
                    break;
                }
            }
            else if (c == '/' && next() == '*')
            {
                if (!blockComment())
                {
                    break;
                }
            }
            else if (c == '/' && next() == '/')
            {
                lineComment(pos_ + 2);
            }
            else if (c == '#')
            {
                lineComment(pos_ + 1);
            }
            else if (c != '/' && isPrintable(c))
            {
                out_ += c;
                ++pos_;
            }
            else
            {
                // The caller gets the part before this byte with no sign that it was cut. "[1,/2]"
                // becomes "[1,", which then fails for want of its closing bracket.
                break; // a stray slash or a byte that has no place outside a string
            }
        }
        return std::move(out_);
    }

private:
    // At the end of the text this gives a zero byte, which matches neither '*' nor '/', so a slash
    // in last place counts as stray.
    char next() const { return pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0'; }

    void marker(std::string_view comment)
    {
        if (markers_)
        {
            out_ += '#';
            out_.append(comment);
            out_ += '#';
        }
    }

    // False when the text ends inside the string.
    bool copyString()
    {
        out_ += '"';
        ++pos_;
        while (pos_ < in_.size() && in_[pos_] != '"')
        {
            // The backslash and the byte after it are taken together, so an escaped quote does not
            // end the string and the second of two backslashes does not escape what follows. Other
            // bytes in a string are copied unchecked, control and non-ASCII ones included.
            if (in_[pos_] == '\\' && pos_ + 1 < in_.size())
            {
                out_ += '\\';
                if (markQuotes_ && in_[pos_ + 1] == '"')
                {
                    // One byte replaces one byte: `a\"b` stays four bytes long, with 0x01 where
                    // the quote stood.
                    out_ += MARKED_QUOTE;
                    g_escapedQuoteSeen = true;
                }
                else
                {
                    out_ += in_[pos_ + 1];
                }
                pos_ += 2;
            }
            else
            {
                out_ += in_[pos_++];
            }
        }
        if (pos_ >= in_.size())
        {
            // The open string is already in the result without a closing quote, so the partial
            // check can still see that the text ended inside it.
            return false;
        }
        out_ += '"';
        ++pos_;
        return true;
    }

    // False when the comment never closes.
    bool blockComment()
    {
        const std::size_t start = pos_ + 2;
        const std::size_t close = in_.find("*/", start);
        if (close == std::string_view::npos)
        {
            if (markers_)
            {
                marker(in_.substr(start));
            }
            else
            {
                // When comments are dropped, the '#' stays behind to make the check fail. The
                // grammar has no place for it outside a string, so the Validator reports Bad, or
                // finds bytes left over after the root.
                out_ += '#';
            }
            return false;
        }
        marker(in_.substr(start, close - start));
        pos_ = close + 2;
        return true;
    }

    // `start` is the first byte after the comment sign. The text up to the line feed is the
    // comment, so with CR LF line ends the CR stays in it.
    void lineComment(std::size_t start)
    {
        const std::size_t end = in_.find('\n', start);
        if (end == std::string_view::npos)
        {
            marker(in_.substr(start));
            // A comment on the last line needs no line feed; moving to the end lets run() finish
            // normally.
            pos_ = in_.size();
            return;
        }
        marker(in_.substr(start, end - start));
        pos_ = end + 1;
    }

    std::string_view in_;
    bool markers_;
    bool markQuotes_;
    std::size_t pos_ = 0;
    std::string out_;
};

// ---- Grammar check ------------------------------------------------------------

enum class Check
{
    Ok,
    Bad,
    Short, // the text ended before the check could finish
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char lowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Checks the grammar by recursive descent over one shared cursor and builds nothing. Each part
// moves `pos_` past what it accepts, and a result other than Ok goes straight up to root(), so the
// first problem decides. The text must be cleaned with comments dropped and quotes unmarked, since
// '#' and an escaped 0x01 are Bad here. The cursor is not reset, so an object serves for one
// check.
class Validator
{
public:
    explicit Validator(std::string_view text) : text_(text) {}

    Check root()
    {
        if (text_.empty() || (text_[0] != '[' && text_[0] != '{'))
        {
            return Check::Bad;
        }
        // The root is level 1, so a limit of N allows N brackets open at once.
        return container(1);
    }

    // root() stops after the closing bracket; this tells the caller whether anything follows it.
    bool atEnd() const { return pos_ >= text_.size(); }

private:
    Check container(int depth)
    {
        // The cursor must stand on '[' or '{': whatever is not '[' is treated as an object.
        return text_[pos_++] == '[' ? array(depth) : object(depth);
    }

    Check value(int depth)
    {
        if (atEnd())
        {
            return Check::Short;
        }
        switch (text_[pos_])
        {
        case '"':
            ++pos_;
            return string();
        case ',':
        case ']':
        case '}':
            // The cursor stays on the byte, and the enclosing array or object decides whether it
            // fits. In "[1,}" the empty value passes, but the '}' then fails as neither ']' nor
            // ','.
            return Check::Ok; // an empty value
        case 't':
        case 'T':
            return literal("true");
        case 'f':
        case 'F':
            return literal("false");
        case 'n':
        case 'N':
            return literal("null");
        case '[':
        case '{':
            // Tested before going down, which also bounds how deep the recursion can get.
            if (depth + 1 > JSON_MAX_NESTING_DEPTH)
            {
                return Check::Bad;
            }
            return container(depth + 1);
        default:
            return number();
        }
    }

    // Letters match in upper or lower case. "tr" at the end of the text is Short, as it could
    // still become true, while "trx" is Bad. Letters after a full word are left for the caller to
    // refuse.
    Check literal(std::string_view word)
    {
        for (const char letter : word)
        {
            if (atEnd())
            {
                return Check::Short;
            }
            if (lowerCase(text_[pos_]) != letter)
            {
                return Check::Bad;
            }
            ++pos_;
        }
        return Check::Ok;
    }

    Check hexDigits(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (atEnd())
            {
                return Check::Short;
            }
            if (!isHexDigit(text_[pos_]))
            {
                return Check::Bad;
            }
            ++pos_;
        }
        return Check::Ok;
    }

    // The cursor stands after the opening quote.
    Check string()
    {
        while (!atEnd())
        {
            const char c = text_[pos_++];
            if (c == '"')
            {
                return Check::Ok;
            }
            if (c != '\\')
            {
                continue;
            }
            if (atEnd())
            {
                return Check::Short;
            }
            // The escaped byte is consumed here, so an escaped quote cannot end the string in the
            // next round.
            const char escape = text_[pos_++];
            switch (escape)
            {
            case '"':
            case '/':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
            case 'x': {
                const Check digits = hexDigits(escape == 'u' ? 4 : 2);
                if (digits != Check::Ok)
                {
                    return digits;
                }
                break;
            }
            // The list is narrower than what unescapeText understands: `\v` and octal escapes are
            // read there but are Bad here.
            default:
                return Check::Bad;
            }
        }
        return Check::Short;
    }

    // After 'e' or 'E': a sign or a digit must follow.
    Check exponentStart()
    {
        if (atEnd())
        {
            return Check::Short;
        }
        const char c = text_[pos_];
        if (c != '+' && c != '-' && !isDigit(c))
        {
            return Check::Bad;
        }
        ++pos_;
        return Check::Ok;
    }

    Check number()
    {
        bool point = false;
        bool exponent = false;
        const char first = text_[pos_];
        if (first == '+' || first == '-' || (first >= '1' && first <= '9'))
        {
            ++pos_;
        }
        else if (first == '.')
        {
            ++pos_;
            point = true;
        }
        else if (first == '0')
        {
            ++pos_;
            // At the end of the text the zero byte falls through to the last branch and gives Ok.
            // For "[0" it is then array() that meets the end and reports Short.
            const char second = atEnd() ? '\0' : text_[pos_];
            if (second == '.')
            {
                ++pos_;
                point = true;
            }
            else if (second == 'e' || second == 'E')
            {
                ++pos_;
                exponent = true;
                if (const Check sign = exponentStart(); sign != Check::Ok)
                {
                    return sign;
                }
            }
            else if (second == 'x')
            {
                ++pos_;
                while (!atEnd() && isHexDigit(text_[pos_]))
                {
                    ++pos_;
                }
                // A hexadecimal number ends at the first other byte, so a point after it is left
                // for the caller, which refuses it.
                return Check::Ok;
            }
            else if (!isDigit(second))
            {
                // A lone zero is complete. When another digit follows, as in "012", the loop below
                // reads on.
                return Check::Ok;
            }
        }
        else
        {
            return Check::Bad;
        }
        while (!atEnd())
        {
            const char c = text_[pos_];
            if (isDigit(c))
            {
                ++pos_;
            }
            else if (c == '.')
            {
                if (point || exponent)
                {
                    return Check::Bad;
                }
                point = true;
                ++pos_;
            }
            else if ((c == 'e' || c == 'E') && !exponent)
            {
                ++pos_;
                exponent = true;
                if (const Check sign = exponentStart(); sign != Check::Ok)
                {
                    return sign;
                }
            }
            else
            {
                // A byte that is not part of the number ends it with Ok, and the caller judges
                // that byte: in "[1a]" the 'a' is neither ']' nor ',', so the array is Bad. A
                // second 'e' ends up here as well.
                break;
            }
        }
        return Check::Ok;
    }

    // At the end of the text: Short; at `closer`: passed, Ok; else nothing.
    std::optional<Check> closes(char closer)
    {
        if (atEnd())
        {
            return Check::Short;
        }
        if (text_[pos_] == closer)
        {
            ++pos_;
            return Check::Ok;
        }
        // Nothing was consumed, so the caller can go on to read an element or a comma from the
        // same place.
        return std::nullopt;
    }

    // Passes `expected` (Ok), or finds the end (Short) or another byte (Bad).
    Check expect(char expected)
    {
        return closes(expected).value_or(Check::Bad);
    }

    // The cursor stands after '['.
    Check array(int depth)
    {
        // The condition asks whether there is a result, not whether it is Ok. Both the closing
        // bracket and the end of the text leave the function here; an empty optional means there
        // is more to read.
        if (const auto empty = closes(']'))
        {
            return *empty;
        }
        for (;;)
        {
            if (const Check element = value(depth); element != Check::Ok)
            {
                return element;
            }
            if (const auto done = closes(']'))
            {
                return *done;
            }
            if (const Check comma = expect(','); comma != Check::Ok)
            {
                return comma;
            }
            // "[1,]" passes here. A further comma, as in "[1,,2]", passes too, because value()
            // accepts an empty element.
            if (const auto done = closes(']')) // one trailing comma, or the end
            {
                return *done;
            }
        }
    }

    // The cursor stands after '{'.
    Check object(int depth)
    {
        if (const auto empty = closes('}'))
        {
            return *empty;
        }
        for (;;)
        {
            // After a comma the loop comes back here and demands a quote, so `{"a":1,}` is Bad,
            // while a text that ends right after the comma is Short.
            if (const Check quote = expect('"'); quote != Check::Ok)
            {
                return quote;
            }
            if (const Check name = string(); name != Check::Ok)
            {
                return name;
            }
            if (const Check colon = expect(':'); colon != Check::Ok)
            {
                return colon;
            }
            // The value may be empty, so `{"a":}` passes.
            if (const Check member = value(depth); member != Check::Ok)
            {
                return member;
            }
            if (const auto done = closes('}'))
            {
                return *done;
            }
            if (const Check comma = expect(','); comma != Check::Ok)
            {
                return comma;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Expects `open` to be the index of '[' or '{' and returns the index after its partner: for
// "[1,[2]]" the count goes 1, 2, 1, 0 and the result is 7. Strings are passed over so that
// brackets in them do not count.
std::size_t skipBracketed(std::string_view text, std::size_t open)
{
    const char opener = text[open];
    const char closer = opener == '[' ? ']' : '}';
    std::size_t depth = 0;
    std::size_t i = open;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"')
        {
            i = skipString(text, i);
            if (i == NOT_FOUND)
            {
                return NOT_FOUND;
            }
            continue;
        }
        if (c == opener)
        {
            // The first byte read is the opener itself, so the count is at least 1 before a closer
            // can lower it, and the unsigned value does not wrap.
            ++depth;
        }
        else if (c == closer && --depth == 0)
        {
            return i + 1;
        }
        ++i;
    }
    return NOT_FOUND;
}

} // namespace

std::string cleanText(std::string_view text, CommentMode mode, bool markQuotes)
{
    return Cleaner(text, mode, markQuotes).run();
}

bool escapedQuoteSeen()
{
    return g_escapedQuoteSeen;
}

bool validateRoot(std::string_view cleaned)
{
    Validator validator(cleaned);
    // Both halves are needed: "[1]2" has a valid root but bytes left over.
    return validator.root() == Check::Ok && validator.atEnd();
}

bool validatePartialRoot(std::string_view cleaned)
{
    Validator validator(cleaned);
    const Check result = validator.root();
    // Short is enough wherever it arises, in a string, a literal or between members. A finished
    // root passes as well, if nothing follows it. An empty text does not, since root() calls it
    // Bad.
    return result == Check::Short || (result == Check::Ok && validator.atEnd());
}

std::size_t skipString(std::string_view text, std::size_t quote)
{
    std::size_t i = quote + 1;
    while (i < text.size())
    {
        if (text[i] == '\\')
        {
            // This may step past the end when the backslash is the last byte; the loop then ends
            // and the string counts as unclosed.
            i += 2;
        }
        else if (text[i] == '"')
        {
            return i + 1;
        }
        else
        {
            ++i;
        }
    }
    return NOT_FOUND;
}

std::size_t findTopLevelStop(std::string_view text, std::size_t start, char target)
{
    std::size_t i = start;
    while (i < text.size())
    {
        const char c = text[i];
        // Closing brackets stop the scan as well, so a search cannot leave the container it
        // started in. The caller has to look at the byte found to know which of the two it met.
        if (c == target || c == ']' || c == '}')
        {
            return i;
        }
        if (c == '"')
        {
            i = skipString(text, i);
        }
        else if (c == '[' || c == '{')
        {
            // In "[[1,2],3]" a search for ',' from 1 jumps over the inner array to 6 and stops
            // there, so the comma at 3 is not taken for a separator of the outer one.
            i = skipBracketed(text, i);
        }
        else
        {
            ++i;
        }
        if (i == NOT_FOUND)
        {
            return NOT_FOUND;
        }
    }
    return NOT_FOUND;
}

} // namespace tessaly_json
