// Base64 byte values.
#include "json_base64.h"

#include "json_node_model.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tessaly_json
{
namespace
{
// Converts raw bytes to Base64 text and back, for plain texts and for string nodes. The decode
// table is built from the alphabet the encoder uses, so the two directions agree. Decoding checks
// the whole text before it writes a byte, and a refused text gives the same empty result as no
// text. The exported calls turn pointers and counts into views, and hand the results back as heap
// blocks.
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t NOT_IN_ALPHABET = -1;

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need a mark of their own.
    table.fill(NOT_IN_ALPHABET);
    for (std::size_t i = 0; i < ALPHABET.size(); ++i)
    {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int8_t>(i);
    }
    return table;
}
constexpr std::array<int8_t, 256> DECODE = makeDecodeTable();

int valueOf(char c)
{
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    return DECODE[static_cast<unsigned char>(c)];
}

// A positive multiple of four characters of the alphabet, with at most the
// last one or the last two being '='.
bool acceptable(std::string_view text)
{
    const std::size_t n = text.size();
    if (n == 0 || n % 4 != 0)
    {
        return false;
    }
    // Stops at the first character outside the alphabet, '=' included. "TQ==" stops at 2, which is
    // n - 2, and passes; "T===" stops at 1 and is refused.
    std::size_t i = 0;
    while (i < n && valueOf(text[i]) != NOT_IN_ALPHABET)
    {
        ++i;
    }
    if (i == n)
    {
        return true;
    }
    if (text[i] != '=')
    {
        return false;
    }
    return i == n - 1 || (i == n - 2 && text[n - 1] == '=');
}

} // namespace

std::string encodeBase64(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3)
    {
        // The bytes 4D 61 6E make the group 0x4D616E, whose six-bit parts are 19, 22, 5 and 46:
        // "TWFu".
        const unsigned group = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
        {
            out += ALPHABET[group >> shift & 63];
        }
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0)
    {
        // The absent bytes count as zero bits: a lone 4D gives the parts 19 and 16, then padding:
        // "TQ==".
        const unsigned group = unsigned{bytes[i]} << 16 | (left == 2 ? unsigned{bytes[i + 1]} << 8 : 0);
        out += ALPHABET[group >> 18 & 63];
        out += ALPHABET[group >> 12 & 63];
        out += left == 2 ? ALPHABET[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string decodeBase64(std::string_view text)
{
    std::string out;
    if (!acceptable(text))
    {
        return out;
    }
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        // '=' counts as zero; the last group drops the bytes it pads.
        const auto digit = [&](std::size_t k) { return static_cast<unsigned>(std::max(valueOf(text[i + k]), 0)); };
        const unsigned group = digit(0) << 18 | digit(1) << 12 | digit(2) << 6 | digit(3);
        out += static_cast<char>(group >> 16 & 0xFF);
        // acceptable lets '=' stand third only when it is also fourth, so "TQ==" skips both bytes
        // and yields one.
        if (text[i + 2] != '=')
        {
            out += static_cast<char>(group >> 8 & 0xFF);
        }
        if (text[i + 3] != '=')
        {
            out += static_cast<char>(group & 0xFF);
        }
    }
    return out;
}

} // namespace tessaly_json

using namespace tessaly_json;

namespace
{
uint8_t *newByteBlock(const std::string &bytes, uint64_t *length)
{
    // Written before the empty case returns, so a null block comes with a length of 0.
    if (length != nullptr)
    {
        *length = bytes.size();
    }
    if (bytes.empty())
    {
        return nullptr;
    }
    // Allocated as the texts are, so json_Text_Free releases both.
    char *block = new char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return reinterpret_cast<uint8_t *>(block);
}
} // namespace

char *json_Text_Encode_Base64(const void *bytes, uint32_t count) noexcept
{
    if (bytes == nullptr)
    {
        count = 0;
    }
    return newReturnedText(encodeBase64({static_cast<const uint8_t *>(bytes), count}));
}

uint8_t *json_Text_Decode_Base64(const char *text, uint64_t *length) noexcept
{
    return newByteBlock(text != nullptr ? decodeBase64(text) : std::string(), length);
}

uint8_t *json_Node_As_Binary(jsonTreeNode *node, uint64_t *length) noexcept
{
    if (node == nullptr || node->data->type != JSON_TYPE_STRING)
    {
        return newByteBlock({}, length);
    }
    ensureParsed(*node->data);
    // The type is tested again because ensureParsed can leave a node with another type.
    const bool isString = node->data->type == JSON_TYPE_STRING;
    return newByteBlock(isString ? decodeBase64(node->data->text) : std::string(), length);
}

void json_Node_Set_Binary(jsonTreeNode *node, const void *bytes, uint32_t count) noexcept
{
    if (node == nullptr)
    {
        return;
    }
    // Other handles may share this data; they must not see the new value.
    unshare(node);
    if (bytes == nullptr)
    {
        setBool(*node->data, true);
        return;
    }
    setString(*node->data, encodeBase64({static_cast<const uint8_t *>(bytes), count}));
}
