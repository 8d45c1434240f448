// Inside the JSON document library: cleaning JSON text before it is parsed or
// checked, the grammar check, and the string and bracket scanners that the
// parser and the text stream share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly_json
{

enum class CommentMode
{
    Markers, // a comment becomes '#', its text, '#' (for the parser)
    Dropped, // comments vanish (for checking and white-space stripping)
};

// Drops white space outside strings and turns comments into markers or drops
// them. With `markQuotes`, an escaped quote inside a string becomes a
// backslash and the byte 0x01. Text that cannot be cleaned (a stray slash, a
// control or non-ASCII byte outside a string) is cut where it starts.
std::string cleanText(std::string_view text, CommentMode mode, bool markQuotes);

// Set the first time a cleaning with quote marking meets an escaped quote;
// the writer then turns marked quotes back into quotes.
bool escapedQuoteSeen();

// The whole cleaned text (without comment markers) is one valid array or
// object, nested at most JSON_MAX_NESTING_DEPTH deep.
bool validateRoot(std::string_view cleaned);
// The cleaned text is the start of a valid array or object: the check finds
// nothing wrong before the text ends.
bool validatePartialRoot(std::string_view cleaned);

constexpr char MARKED_QUOTE = '\x01';
constexpr std::size_t NOT_FOUND = std::string_view::npos;

// Index just past the string whose opening quote is at `quote`; a backslash
// escapes the byte after it. NOT_FOUND when the text ends inside the string.
std::size_t skipString(std::string_view text, std::size_t quote);
// From `start`, the index of the first byte at this nesting level that is
// `target` or a closing bracket. Strings and bracketed parts are passed over
// (a part opened by '[' runs to its matching ']', counting only square
// brackets; likewise braces). NOT_FOUND at the end of the text.
std::size_t findTopLevelStop(std::string_view text, std::size_t start, char target);

} // namespace tessaly_json
