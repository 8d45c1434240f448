// Inside the JSON document library: the shared node data, the child array of
// containers, handles, and the steps every operation is built from.
#pragma once

#include "json_block_pool.h"
#include "tessaly_json.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct jsonTreeNode;

// An owned block of child slots (not initialised). Blocks of up to 256 slots
// (a report's frame has a few hundred items) come from the block pools, in
// sizes of 8, 16, 32, 64, 128 and 256 slots.
class slotBlock
{
  public:
    slotBlock() = default;
    explicit slotBlock(uint32_t count);
    slotBlock(slotBlock &&other) noexcept : m_slots(other.m_slots), m_count(other.m_count)
    {
        other.m_slots = nullptr;
        other.m_count = 0;
    }
    slotBlock &operator=(slotBlock &&other) noexcept
    {
        if (this != &other)
        {
            reset();
            std::swap(m_slots, other.m_slots);
            std::swap(m_count, other.m_count);
        }
        return *this;
    }
    ~slotBlock() { reset(); }

    jsonTreeNode **get() const { return m_slots; }
    jsonTreeNode *&operator[](size_t index) const { return m_slots[index]; }
    explicit operator bool() const { return m_slots != nullptr; }
    void reset() noexcept;

  private:
    jsonTreeNode **m_slots = nullptr;
    uint32_t m_count = 0; // slots in the block as taken
};

// The children of an array or object: slots hold the child handles, which the
// container owns. `capacity` counts the slots taken as available; the block
// behind `slots` is never smaller.
struct jsonChildArray
{
    slotBlock slots;
    uint32_t size = 0;
    uint32_t capacity = 0;

    jsonChildArray() = default;
    jsonChildArray(const jsonChildArray &) = delete;
    jsonChildArray &operator=(const jsonChildArray &) = delete;
    ~jsonChildArray(); // deletes every child handle, in slot order

    jsonTreeNode **begin() const { return slots.get(); }
    jsonTreeNode **end() const { return slots ? slots.get() + size : nullptr; }

    // Growth before a single append or insert: 8 slots, then doubling.
    void growForOne();
    // json_Node_Reserve: may stop short of `count` (see the .cpp).
    void reserve(uint32_t count);
    // Room for `count` more children at once.
    void makeRoom(uint32_t count);
    // Stores `count` handles from `index` on, moving later slots up. Room must
    // have been made.
    void insert(uint32_t index, jsonTreeNode *const *handles, uint32_t count);
    void append(jsonTreeNode *handle);
    // Takes `count` slots out from `index` on (their handles are not deleted).
    void remove(uint32_t index, uint32_t count);

    JSON_POOLED_ALLOCATION(jsonChildArray)

private:
    void reallocate(uint32_t newCapacity);
};

// A node's name: held in the node itself up to INLINE characters (names are
// mostly labels, and a tree has many of them), on the heap beyond. Always
// followed by a zero.
class jsonName
{
  public:
    jsonName() { m_inline[0] = '\0'; }
    jsonName(const jsonName &other) : jsonName() { assign(other.view()); }
    jsonName &operator=(const jsonName &other)
    {
        if (this != &other)
        {
            assign(other.view());
        }
        return *this;
    }
    jsonName &operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    ~jsonName() { release(); }

    void assign(std::string_view text)
    {
        // Most names are set once, on a new node, and are short.
        if (!m_onHeap && text.size() <= INLINE)
        {
            if (!text.empty()) // an empty view may hold no pointer
            {
                std::memmove(m_inline, text.data(), text.size()); // the text may be this name
            }
            m_inline[text.size()] = '\0';
            m_size = static_cast<uint32_t>(text.size());
            return;
        }
        assignElsewhere(text);
    }
    void clear() { assign({}); }
    bool empty() const { return m_size == 0; }
    const char *c_str() const { return m_onHeap ? m_heap : m_inline; }
    std::string_view view() const { return {c_str(), m_size}; }
    operator std::string_view() const { return view(); }
    bool operator==(const jsonName &other) const { return view() == other.view(); }

  private:
    static constexpr size_t INLINE = 47;
    void assignElsewhere(std::string_view text);
    void release() noexcept;

    uint32_t m_size = 0;
    bool m_onHeap = false;
    union
    {
        char *m_heap;
        char m_inline[INLINE + 1];
    };
};

// A node's comment: rare, so held on the heap, and only when there is one.
class jsonComment
{
  public:
    jsonComment() = default;
    jsonComment(const jsonComment &other) { *this = other; }
    jsonComment &operator=(const jsonComment &other)
    {
        if (this != &other)
        {
            assign(other);
        }
        return *this;
    }
    jsonComment &operator=(std::string &&text)
    {
        m_text = text.empty() ? nullptr : std::make_unique<std::string>(std::move(text));
        return *this;
    }
    void assign(std::string_view text) { m_text = text.empty() ? nullptr : std::make_unique<std::string>(text); }
    bool empty() const { return !m_text; }
    operator std::string_view() const { return m_text ? std::string_view(*m_text) : std::string_view(); }

  private:
    std::unique_ptr<std::string> m_text;
};

// The data one or more handles share. Two cache lines: releasing a node
// reads only the first (its count, the owned parts and the name's header),
// which halves what dropping a large tree fetches.
struct alignas(64) jsonNodeData
{
    uint64_t refCount = 1;
    std::unique_ptr<jsonChildArray> children; // containers only
    jsonComment comment;
    // The value text; unparsed: the source text of a string (quoted, escaped),
    // number or container; parsed: a string's content, a number's digits,
    // "true"/"false"/"null", empty for containers.
    std::string text;
    jsonName name; // unescaped
    double number = 0.0;
    jsonNodeType type = JSON_TYPE_NULL;
    uint8_t numberKind = 0;
    bool nameEscaped = false;
    bool textEscaped = false;
    bool boolean = false;
    bool parsed = true;
    // Nesting level of a container made from JSON text (root 1), so that lazy
    // splitting never builds a tree deeper than the text limit; 0 otherwise.
    uint8_t depth = 0;

    JSON_POOLED_ALLOCATION(jsonNodeData)
};

// A handle: every handle is a heap object of its own, because containers and
// callers keep pointers to handles.
struct jsonTreeNode
{
    jsonNodeData *data = nullptr;

    JSON_POOLED_ALLOCATION(jsonTreeNode)
};

namespace tessaly_json
{

inline bool isContainer(jsonNodeType type)
{
    return type == JSON_TYPE_ARRAY || type == JSON_TYPE_OBJECT;
}

// ---- Node data -----------------------------------------------------------
jsonNodeData *nodeOfType(jsonNodeType type);
// Root of a parse: an unparsed array or object holding `text`; null data for
// any other first character.
jsonNodeData *nodeFromRootText(std::string text);
// A full private copy, children included, with a count of 1.
jsonNodeData *copyNodeData(const jsonNodeData &source);
// Drops one reference; destroys the data at zero.
void releaseData(jsonNodeData *data) noexcept;

// ---- Handles -------------------------------------------------------------
jsonTreeNode *shareHandle(const jsonTreeNode *handle);
jsonTreeNode *adoptHandle(jsonNodeData *data);
void deleteHandle(jsonTreeNode *handle) noexcept;
// Points the handle at `data`, taking the new reference before the old one is
// dropped (the old data may own the handle that holds `data`).
void pointHandleAt(jsonTreeNode *handle, jsonNodeData *data);
// Makes the handle's data private before a change.
void unshare(jsonTreeNode *handle);
jsonTreeNode *duplicate(const jsonTreeNode *handle);

// ---- Lazy parse (json_parse.cpp) -------------------------------------------
// Makes the value (and a container's children) from its text when it is
// still unread.
void parseUnread(jsonNodeData &data);
inline void ensureParsed(jsonNodeData &data)
{
    if (!data.parsed)
    {
        parseUnread(data);
    }
}

// ---- Value setters (callers unshare first) --------------------------------------
void makeNull(jsonNodeData &data);
void setBool(jsonNodeData &data, bool value);
void setString(jsonNodeData &data, std::string_view value);
void setInteger(jsonNodeData &data, int64_t value);
void setFloat(jsonNodeData &data, double value);

// Decimal text of an integer; the number text of a double (integral values as
// integers, else six decimals without trailing zeros).
std::string integerText(int64_t value);
std::string floatText(double value);
// Truncation toward zero that saturates out of range (NaN gives 0).
int64_t truncateToInteger(double value);

// A new zero-terminated heap copy for the caller (freed by json_Text_Free).
char *newReturnedText(std::string_view text);

} // namespace tessaly_json
