// Writing JSON trees as text.
#include "json_writer.h"

#include "json_text_clean.h"

#include <cstdint>

namespace tessaly_json
{
namespace
{
// Walks a node tree depth first and appends its JSON text to one string. writeRoot starts a Writer
// at the root, node() puts out one value with its comment and name, and children() calls node()
// again for what a container holds. The level passed down carries two things: the tab count of a
// formatted write, or this value, which stands for compact text and is handed on unchanged. A
// formatted write parses unread containers as it meets them, so the tree passed in can change.
constexpr uint32_t UNFORMATTED = 0xFFFFFFFF;

class Writer
{
public:
    explicit Writer(bool formatted) { out_.reserve(formatted ? 2048 : 1024); }

    std::string take() { return std::move(out_); }

    void node(jsonNodeData &data, uint32_t level, bool arrayChild)
    {
        const bool formatted = level != UNFORMATTED;
        if (formatted && !data.comment.empty())
        {
            comment(data.comment, level);
        }
        if (!arrayChild)
        {
            name(data, formatted);
        }
        // Comes after the name and before ensureParsed: an object member still needs its key, and
        // a compact write copies a whole unread subtree without parsing it.
        if (!formatted && !data.parsed)
        {
            rawText(data.text); // never read: copied as it came
            return;
        }
        if (isContainer(data.type))
        {
            ensureParsed(data);
        }
        switch (data.type)
        {
        case JSON_TYPE_ARRAY:
            children(data, level, '[', ']');
            break;
        case JSON_TYPE_OBJECT:
            children(data, level, '{', '}');
            break;
        case JSON_TYPE_STRING:
            if (!data.parsed)
            {
                rawText(data.text);
                break;
            }
            out_ += '"';
            // With textEscaped unset the stored text is copied unchanged, so it must hold nothing
            // that needs escaping.
            out_ += data.textEscaped ? escapeText(data.text) : data.text;
            out_ += '"';
            break;
        default: // null, number, boolean: the stored text
            out_ += data.text;
            break;
        }
    }

private:
    void lineBreak(uint32_t level)
    {
        out_ += '\n';
        out_.append(level, '\t');
    }

    void name(const jsonNodeData &data, bool formatted)
    {
        out_ += '"';
        if (data.nameEscaped)
        {
            out_ += escapeText(data.name.view());
        }
        else
        {
            out_ += data.name.view();
        }
        out_ += formatted ? "\" : " : "\":";
    }

    // Unread source text. Quotes that cleaning marked inside strings (a
    // backslash and 0x01) become quotes again; a 0x01 byte anywhere else is
    // the text's own and stays.
    void rawText(std::string_view text)
    {
        if (!escapedQuoteSeen())
        {
            out_ += text;
            return;
        }
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // The i > 0 test keeps the look back inside the text. For the bytes a, backslash,
            // 0x01, b the output is a\"b, since the backslash was copied one step earlier.
            const bool marked = text[i] == MARKED_QUOTE && i > 0 && text[i - 1] == '\\';
            out_ += marked ? '"' : text[i];
        }
    }

    void children(jsonNodeData &data, uint32_t level, char open, char close)
    {
        out_ += open;
        const jsonChildArray *array = data.children.get();
        // A container without a child array counts as empty and comes out as [] or {} in both
        // modes.
        const uint32_t count = array ? array->size : 0;
        const bool formatted = level != UNFORMATTED;
        const uint32_t childLevel = formatted ? level + 1 : UNFORMATTED;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (formatted)
            {
                lineBreak(childLevel);
            }
            node(*array->slots[i]->data, childLevel, data.type == JSON_TYPE_ARRAY);
            if (i + 1 < count)
            {
                out_ += ',';
            }
        }
        // Skipped for an empty container so that its brackets stay together; a formatted [1,2]
        // takes four lines, with the closing bracket back at the container's own level.
        if (formatted && count > 0)
        {
            lineBreak(level);
        }
        out_ += close;
    }

    // A one-line comment as //, a longer one as a block, each line indented.
    void comment(std::string_view text, uint32_t level)
    {
        lineBreak(level);
        if (text.find('\n') == std::string_view::npos)
        {
            out_ += "//";
            out_ += text;
            // Ends the // comment; without this break the value that follows would become part of
            // it.
            lineBreak(level);
            return;
        }
        out_ += "/*";
        for (;;)
        {
            lineBreak(level + 1);
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // Only a \r before a \n is dropped: "a\r\nb" gives the lines a and b, while a \r at
            // the very end of the text stays.
            if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            {
                line.remove_suffix(1);
            }
            out_ += line;
            if (end == std::string_view::npos)
            {
                break;
            }
            text.remove_prefix(end + 1);
        }
        lineBreak(level);
        out_ += "*/";
        lineBreak(level);
    }

    std::string out_;
};

} // namespace

std::string escapeText(std::string_view bytes)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
    {
        switch (c)
        {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c >= 0x20 && c <= 0x7E)
            {
                out += c;
            }
            else
            {
                const auto byte = static_cast<unsigned char>(c);
                out += "\\u00";
                out += HEX[byte >> 4];
                out += HEX[byte & 0xF];
            }
            break;
        }
    }
    return out;
}

std::string writeRoot(jsonNodeData &root, bool formatted)
{
    Writer writer(formatted);
    // Passing true for arrayChild leaves out a name the root may carry.
    writer.node(root, formatted ? 0 : UNFORMATTED, true);
    return writer.take();
}

} // namespace tessaly_json
