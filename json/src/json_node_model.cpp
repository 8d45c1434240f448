// Node data, child arrays and handles of the JSON document library.
#include "json_node_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace tessaly_json
{
namespace
{
// Builds, shares, changes and frees the nodes of a JSON tree. A handle points at reference-counted
// node data, and container data owns an array of child handles, so dropping the last reference to
// a container releases its subtree recursively. New data starts with a count of 1, which
// adoptHandle takes over and shareHandle raises. A change to shared data has to go through unshare
// first, because the setters write in place. Child arrays track their capacity apart from the real
// size of the block behind them, which comes from a pool or the heap.
constexpr uint32_t FIRST_CHILD_SLOTS = 8;
constexpr uint64_t MAX_SLOTS = std::numeric_limits<uint32_t>::max();

// Doubling that stops at the largest count a 32-bit size can reach.
uint32_t doubledUntil(uint32_t capacity, uint64_t wanted)
{
    // Counts in 64 bits so that doubling cannot wrap, and starts at 1 because doubling 0 would
    // never end. From 8 with 20 wanted it goes 16, 32; from 2^31 it reaches 2^32, which the return
    // cuts to 2^32 - 1.
    uint64_t grown = std::max<uint64_t>(capacity, 1);
    while (grown < wanted && grown < MAX_SLOTS)
    {
        grown *= 2;
    }
    return static_cast<uint32_t>(std::min(grown, MAX_SLOTS));
}
} // namespace
} // namespace tessaly_json

using namespace tessaly_json;

// ---- Names ---------------------------------------------------------------------------

// A name that was or will be on the heap.
void jsonName::assignElsewhere(std::string_view text)
{
    // m_size has 32 bits, so a longer text would be stored with a wrong length.
    if (text.size() > UINT32_MAX)
    {
        throw std::bad_alloc(); // as out of memory: names are shorter
    }
    if (text.size() <= INLINE)
    {
        // The text may lie in this name's own storage: moved before release.
        char copy[INLINE + 1];
        if (!text.empty())
        {
            std::memcpy(copy, text.data(), text.size());
        }
        release();
        std::memcpy(m_inline, copy, text.size());
        m_inline[text.size()] = '\0';
    }
    else
    {
        // Allocated and filled before the release: the text may be a view of the old heap name,
        // and a failed allocation leaves the old name intact.
        char *heap = new char[text.size() + 1];
        std::memcpy(heap, text.data(), text.size());
        heap[text.size()] = '\0';
        release();
        m_heap = heap;
        m_onHeap = true;
    }
    m_size = static_cast<uint32_t>(text.size());
}

// Leaves an empty inline string but does not touch m_size; assignElsewhere sets that afterwards.
void jsonName::release() noexcept
{
    if (m_onHeap)
    {
        delete[] m_heap;
        m_onHeap = false;
        m_inline[0] = '\0';
    }
}

// ---- Child array -----------------------------------------------------------------

jsonChildArray::~jsonChildArray()
{
    // Handles and their data lie apart in memory, away from the slots: each
    // handle is fetched a few steps before its data, and the data a few steps
    // before it is released.
    constexpr uint32_t HANDLE_AHEAD = 8;
    // With distances 8 and 4, handle 12 is fetched at step 4, read for its data pointer at step 8
    // and released at step 12. Reading it early means that no slot below size may be null.
    constexpr uint32_t DATA_AHEAD = 4;
    for (uint32_t i = 0; i < size; ++i)
    {
        if (i + HANDLE_AHEAD < size)
        {
            __builtin_prefetch(slots[i + HANDLE_AHEAD]);
        }
        if (i + DATA_AHEAD < size)
        {
            // Fetched for writing, since the release decrements the count in the data.
            __builtin_prefetch(slots[i + DATA_AHEAD]->data, 1);
        }
        deleteHandle(slots[i]);
    }
}

namespace
{
// The pooled block size for a slot count, or 0 past the pooled sizes.
uint32_t pooledSlots(uint32_t count)
{
    // Sizes ascend, so the first match is the smallest that fits: 20 gives 32, 300 gives 0.
    for (uint32_t pooled : {8U, 16U, 32U, 64U, 128U, 256U})
    {
        if (count <= pooled)
        {
            return pooled;
        }
    }
    return 0;
}

#if JSON_BLOCK_POOL_ENABLED
template <uint32_t Slots> using slotPool = blockPool<Slots * sizeof(jsonTreeNode *), alignof(jsonTreeNode *)>;
#endif
} // namespace

slotBlock::slotBlock(uint32_t count)
{
    // Keeps the rounded size, not the requested one, so that reset finds the pool the block came
    // from: a request for 20 stores 32, and 32 maps to itself.
    m_count = JSON_BLOCK_POOL_ENABLED ? pooledSlots(count) : 0;
    switch (m_count)
    {
#if JSON_BLOCK_POOL_ENABLED
    case 8: m_slots = static_cast<jsonTreeNode **>(slotPool<8>::take()); return;
    case 16: m_slots = static_cast<jsonTreeNode **>(slotPool<16>::take()); return;
    case 32: m_slots = static_cast<jsonTreeNode **>(slotPool<32>::take()); return;
    case 64: m_slots = static_cast<jsonTreeNode **>(slotPool<64>::take()); return;
    case 128: m_slots = static_cast<jsonTreeNode **>(slotPool<128>::take()); return;
    case 256: m_slots = static_cast<jsonTreeNode **>(slotPool<256>::take()); return;
#endif
    default:
        // A plain heap block keeps its exact count; above 256 that maps to 0 again in reset and so
        // reaches delete[].
        m_count = count;
        m_slots = new jsonTreeNode *[count];
        return;
    }
}

void slotBlock::reset() noexcept
{
    if (m_slots == nullptr)
    {
        return;
    }
    switch (JSON_BLOCK_POOL_ENABLED ? pooledSlots(m_count) : 0)
    {
#if JSON_BLOCK_POOL_ENABLED
    case 8: slotPool<8>::give(m_slots); break;
    case 16: slotPool<16>::give(m_slots); break;
    case 32: slotPool<32>::give(m_slots); break;
    case 64: slotPool<64>::give(m_slots); break;
    case 128: slotPool<128>::give(m_slots); break;
    case 256: slotPool<256>::give(m_slots); break;
#endif
    default: delete[] m_slots; break;
    }
    m_slots = nullptr;
    m_count = 0;
}

// The new block is taken first, so a failed allocation leaves the array unchanged. Only the handle
// pointers move; slots from size on stay uninitialised.
void jsonChildArray::reallocate(uint32_t newCapacity)
{
    slotBlock grown(newCapacity);
    if (size > 0)
    {
        std::copy_n(slots.get(), size, grown.get());
    }
    slots = std::move(grown);
    capacity = newCapacity;
}

void jsonChildArray::growForOne()
{
    if (size != capacity)
    {
        return;
    }
    if (capacity == 0)
    {
        reallocate(FIRST_CHILD_SLOTS);
        return;
    }
    if (size == MAX_SLOTS)
    {
        throw std::bad_alloc(); // no 32-bit index left: as out of memory
    }
    // Capacity need not be a power of two: after a removal that leaves 3 children it is 3, and the
    // next append asks for 6.
    reallocate(doubledUntil(capacity, uint64_t{capacity} * 2));
}

void jsonChildArray::reserve(uint32_t count)
{
    if (!slots)
    {
        if (count > 0)
        {
            // A first reserve takes exactly `count`, without the minimum of 8 that the other
            // growth paths apply.
            reallocate(count);
        }
        return;
    }
    if (capacity >= count)
    {
        return;
    }
    // Grows by the missing slots counted from the size, not from the
    // capacity; a reserve need not reach `count`.
    const uint64_t extra = count - capacity;
    // With size 2, capacity 8 and count 20, extra is 12 and the target 14, so capacity becomes 16.
    // With size 0 and count 10 the target is 2, and nothing grows.
    if (size + extra >= capacity)
    {
        reallocate(doubledUntil(capacity, size + extra));
    }
}

void jsonChildArray::makeRoom(uint32_t count)
{
    if (!slots)
    {
        reallocate(std::max(count, FIRST_CHILD_SLOTS));
        return;
    }
    // Summed in 64 bits, so that the limit check sees the true total instead of a wrapped one.
    const uint64_t wanted = uint64_t{size} + count;
    if (wanted > MAX_SLOTS)
    {
        throw std::bad_alloc();
    }
    if (wanted >= capacity)
    {
        reallocate(doubledUntil(capacity, wanted));
    }
}

void jsonChildArray::insert(uint32_t index, jsonTreeNode *const *handles, uint32_t count)
{
    jsonTreeNode **base = slots.get();
    // Moves from the back because the ranges overlap: inserting 2 at index 1 of 4 shifts slots 1
    // to 3 onto 3 to 5. The incoming handles are read only after this shift, and the array owns
    // them from then on.
    std::move_backward(base + index, base + size, base + size + count);
    std::copy_n(handles, count, base + index);
    size += count;
}

void jsonChildArray::append(jsonTreeNode *handle)
{
    growForOne();
    slots[size++] = handle;
}

void jsonChildArray::remove(uint32_t index, uint32_t count)
{
    jsonTreeNode **base = slots.get();
    std::move(base + index + count, base + size, base + index);
    size -= count;
    if (size == 0)
    {
        // An empty array gives its block back, so that the null slots and the zero capacity agree;
        // the growth methods test one or the other to detect a first allocation.
        slots.reset();
    }
    // Spare slots are no longer counted, so the next append reallocates even if the block has
    // space.
    capacity = size;
}

namespace tessaly_json
{

// ---- Node data -----------------------------------------------------------------

jsonNodeData *nodeOfType(jsonNodeType type)
{
    auto *data = new jsonNodeData;
    data->type = type;
    if (isContainer(type))
    {
        data->children = std::make_unique<jsonChildArray>();
    }
    return data;
}

jsonNodeData *nodeFromRootText(std::string text)
{
    auto *data = new jsonNodeData;
    // Read before the text is moved away. Leading white space is not skipped, so " [1]" becomes
    // null data.
    const char first = text.empty() ? '\0' : text.front();
    data->text = std::move(text);
    if (first == '[' || first == '{')
    {
        data->type = first == '[' ? JSON_TYPE_ARRAY : JSON_TYPE_OBJECT;
        data->children = std::make_unique<jsonChildArray>();
        // The children stay empty until ensureParsed splits the text.
        data->parsed = false;
        data->depth = 1;
    }
    else
    {
        makeNull(*data);
    }
    return data;
}

jsonNodeData *copyNodeData(const jsonNodeData &source)
{
    // The count is not copied: the new data starts at 1 whatever the source had. An unread
    // container is copied as unread text.
    auto *copy = new jsonNodeData;
    copy->type = source.type;
    copy->numberKind = source.numberKind;
    copy->name = source.name;
    copy->nameEscaped = source.nameEscaped;
    copy->text = source.text;
    copy->textEscaped = source.textEscaped;
    copy->number = source.number;
    copy->boolean = source.boolean;
    copy->parsed = source.parsed;
    copy->comment = source.comment;
    copy->depth = source.depth;
    if (isContainer(copy->type))
    {
        copy->children = std::make_unique<jsonChildArray>();
        const uint32_t count = source.children ? source.children->size : 0;
        if (count > 0)
        {
            // On the new, empty array this gives exactly `count` slots, so the appends below never
            // reallocate.
            copy->children->reserve(count);
            for (uint32_t i = 0; i < count; ++i)
            {
                copy->children->append(adoptHandle(copyNodeData(*source.children->slots[i]->data)));
            }
        }
    }
    return copy;
}

void releaseData(jsonNodeData *data) noexcept
{
    if (data != nullptr && --data->refCount == 0)
    {
        // Destroying a container deletes its child handles, which leads back here for each child's
        // data; the recursion goes as deep as the nesting.
        delete data;
    }
}

// ---- Handles ---------------------------------------------------------------------

jsonTreeNode *shareHandle(const jsonTreeNode *handle)
{
    ++handle->data->refCount;
    return new jsonTreeNode{handle->data};
}

jsonTreeNode *adoptHandle(jsonNodeData *data)
{
    return new jsonTreeNode{data};
}

void deleteHandle(jsonTreeNode *handle) noexcept
{
    if (handle != nullptr)
    {
        releaseData(handle->data);
        delete handle;
    }
}

void pointHandleAt(jsonTreeNode *handle, jsonNodeData *data)
{
    if (handle->data == data)
    {
        return;
    }
    ++data->refCount;
    jsonNodeData *old = handle->data;
    handle->data = data;
    releaseData(old);
}

void unshare(jsonTreeNode *handle)
{
    if (handle->data->refCount >= 2)
    {
        jsonNodeData *copy = copyNodeData(*handle->data);
        // At least one other handle still holds the old data, so the count cannot reach zero here
        // and no release is needed.
        --handle->data->refCount;
        handle->data = copy;
    }
}

jsonTreeNode *duplicate(const jsonTreeNode *handle)
{
    return adoptHandle(copyNodeData(*handle->data));
}

// ---- Setters ---------------------------------------------------------------------

void makeNull(jsonNodeData &data)
{
    data.type = JSON_TYPE_NULL;
    data.text = "null";
    data.parsed = true;
}

void setBool(jsonNodeData &data, bool value)
{
    data.type = JSON_TYPE_BOOL;
    data.boolean = value;
    data.text = value ? "true" : "false";
    // Without this, ensureParsed would treat the new text as unread source and parse it.
    data.parsed = true;
}

void setString(jsonNodeData &data, std::string_view value)
{
    data.type = JSON_TYPE_STRING;
    data.text.assign(value);
    data.textEscaped = true;
    data.parsed = true;
}

void setInteger(jsonNodeData &data, int64_t value)
{
    data.type = JSON_TYPE_NUMBER;
    data.numberKind = JSON_NUMBER_FROM_INTEGER;
    // Beyond 2^53 the double may round while the text stays exact: 9007199254740993 is kept as
    // 9007199254740992 here.
    data.number = static_cast<double>(value);
    char digits[24];
    data.text.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    data.parsed = true;
}

void setFloat(jsonNodeData &data, double value)
{
    data.type = JSON_TYPE_NUMBER;
    data.numberKind = JSON_NUMBER_FROM_FLOAT;
    data.number = value;
    // The text is rounded to six decimals while `number` keeps the full value: 0.1234567 is
    // written as 0.123457.
    data.text = floatText(value);
    data.parsed = true;
}

// ---- Number texts ----------------------------------------------------------------

std::string integerText(int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no closing
    // zero, so the end pointer marks the length.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return {digits, result.ptr};
}

namespace
{
constexpr double TWO_TO_63 = 9223372036854775808.0;
constexpr double INTEGRAL_TOLERANCE = 0.00001;

bool fitsInteger(double value)
{
    // The upper bound is strict because 2^63 is one past the largest int64_t, while -2^63 is
    // itself valid. A cast outside this range would be undefined.
    return value >= -TWO_TO_63 && value < TWO_TO_63; // false for NaN
}
} // namespace

std::string floatText(double value)
{
    if (fitsInteger(value))
    {
        const int64_t truncated = static_cast<int64_t>(value);
        const double whole = static_cast<double>(truncated);
        const double rest = value - whole;
        // The cast cut toward zero, so the rest has the sign of the value: 3.000004 and -3.000004
        // give "3" and "-3". 2.9999999 leaves a rest near 1, fails here and becomes "3" through
        // the rounding below.
        const bool integral = value > whole ? rest < INTEGRAL_TOLERANCE : rest > -INTEGRAL_TOLERANCE;
        if (integral)
        {
            return integerText(truncated);
        }
    }
    // Six decimals, written in full however large the value is.
    char digits[400];
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, within the buffer.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    std::string text(digits, result.ptr);
    // Infinity and NaN come out as words without a point and are left alone. Otherwise 2.500000
    // becomes 2.5, and 3.000000 becomes "3." and then 3.
    if (text.find('.') != std::string::npos)
    {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
        {
            text.pop_back();
        }
    }
    return text;
}

int64_t truncateToInteger(double value)
{
    // Tested first because NaN fails both range comparisons and would reach the cast.
    if (std::isnan(value))
    {
        return 0;
    }
    if (value >= TWO_TO_63)
    {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < -TWO_TO_63)
    {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

char *newReturnedText(std::string_view text)
{
    // Has to be an array new, since json_Text_Free releases it with delete[].
    char *copy = new char[text.size() + 1];
    if (!text.empty())
    {
        std::memcpy(copy, text.data(), text.size());
    }
    copy[text.size()] = '\0';
    return copy;
}

} // namespace tessaly_json
