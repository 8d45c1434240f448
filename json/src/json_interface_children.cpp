// The flat interface: reaching, adding and removing the children of arrays
// and objects, by index, by name and by position.
#include "json_node_model.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace tessaly_json;

namespace
{
using Position = jsonTreeNode **;
// Reaches and edits the child slots of arrays and objects by index, name or position, a position
// being the address of a slot. The calls go through ownChildren, which unshares the node and
// parses it, so that a change or a handed-out slot concerns this node alone. Positions from
// callers are turned into indexes by placeOf before use, because growing can move the slots. A
// container owns the handles in its slots: erasing and clearing release them, while popping passes
// them to the caller.
constexpr uint32_t NO_CHILD = UINT32_MAX;

// The children of a container, parsed; null for other types.
jsonChildArray *parsedChildren(jsonNodeData &data)
{
    if (!isContainer(data.type))
    {
        return nullptr;
    }
    ensureParsed(data);
    // Parsing turns a container with a broken text into a null node, so the type has to be read
    // again.
    if (!isContainer(data.type))
    {
        return nullptr;
    }
    // An empty container may have no child array yet; one is made so that null means only "not a
    // container".
    if (!data.children)
    {
        data.children = std::make_unique<jsonChildArray>();
    }
    return data.children.get();
}

// Unshares before handing out positions or children to change; null for a
// null handle or a node that is no container.
jsonChildArray *ownChildren(jsonTreeNode *node)
{
    // Tested before unsharing, so a call on a string or number does not split its data off for
    // nothing.
    if (node == nullptr || !isContainer(node->data->type))
    {
        return nullptr;
    }
    unshare(node);
    return parsedChildren(*node->data);
}

// The node's own children when it has a child at `index`; nothing is
// unshared when it has not.
jsonChildArray *ownChildrenHolding(jsonTreeNode *node, uint32_t index)
{
    if (node == nullptr)
    {
        return nullptr;
    }
    // This may still be the array shared with other handles, good for checking the index but not
    // for changing. ownChildren fetches the array again after unsharing.
    const jsonChildArray *children = parsedChildren(*node->data);
    if (children == nullptr || index >= children->size)
    {
        return nullptr;
    }
    return ownChildren(node);
}

bool sameName(const jsonName &name, const char *wanted)
{
    return name.view() == wanted;
}

char lowerCase(char c)
{
    // Independent of the locale; bytes of multi-byte UTF-8 characters stay as they are and must
    // match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compared as zero-terminated texts, ASCII letters without case.
bool sameNameNoCase(const jsonName &name, const char *wanted)
{
    const char *have = name.c_str();
    for (; *have != '\0' && *wanted != '\0'; ++have, ++wanted)
    {
        if (lowerCase(*have) != lowerCase(*wanted))
        {
            return false;
        }
    }
    // True only when both texts ended together: "ab" against "abc" stops with a zero against 'c'
    // and differs.
    return *have == *wanted;
}

using NameMatch = bool (*)(const jsonName &, const char *);

uint32_t findChild(const jsonChildArray &children, const char *name, NameMatch match)
{
    // A linear search in slot order, so with duplicate names the first one is found.
    for (uint32_t i = 0; i < children.size; ++i)
    {
        if (match(children.slots[i]->data->name, name))
        {
            return i;
        }
    }
    return NO_CHILD;
}

jsonTreeNode *takeChild(jsonChildArray &children, uint32_t index)
{
    // Read before remove closes the gap. The handle is not released here; whoever called takes it
    // over.
    jsonTreeNode *child = children.slots[index];
    children.remove(index, 1);
    return child;
}

jsonTreeNode *getByName(jsonTreeNode *node, const char *name, NameMatch match)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    // Unshares even when the name turns out to be absent. The handle returned still belongs to the
    // container and must not be deleted by the caller.
    jsonChildArray *children = ownChildren(node);
    const uint32_t index = children != nullptr ? findChild(*children, name, match) : NO_CHILD;
    return index != NO_CHILD ? children->slots[index] : nullptr;
}

Position findByName(jsonTreeNode *node, const char *name, NameMatch match)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    jsonChildArray *children = ownChildren(node);
    if (children == nullptr)
    {
        return nullptr;
    }
    const uint32_t index = findChild(*children, name, match);
    // An absent name gives the end position; null is kept for a null name or a node that is no
    // container.
    return index != NO_CHILD ? children->begin() + index : children->end();
}

jsonTreeNode *popByName(jsonTreeNode *node, const char *name, NameMatch match)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    jsonChildArray *children = ownChildren(node);
    const uint32_t index = children != nullptr ? findChild(*children, name, match) : NO_CHILD;
    return index != NO_CHILD ? takeChild(*children, index) : nullptr;
}

// Where a caller's position lies in a container. Positions are compared as
// addresses, so a stale or foreign one falls before or after the slots
// instead of being read.
enum class Place
{
    Before,
    Inside,
    AtEnd,
    After,
};

Place placeOf(const jsonChildArray &children, Position position, uint32_t &index)
{
    // std::less orders unrelated pointers too, which the plain operator does not promise.
    const std::less<Position> less;
    const Position first = children.begin();
    const Position end = children.end();
    if (position == end)
    {
        index = children.size;
        return Place::AtEnd;
    }
    if (less(end, position))
    {
        return Place::After;
    }
    if (less(position, first))
    {
        return Place::Before;
    }
    // Taken from the byte distance, so an address in the middle of a slot falls to that slot: with
    // 8-byte pointers, 20 bytes past the first gives index 2. For Before and After, index is left
    // as the caller set it.
    index = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(first)) /
                                  sizeof(jsonTreeNode *));
    return Place::Inside;
}

Position slotAt(const jsonChildArray &children, uint32_t index)
{
    // After the last child was removed, index equals size and this is the end position.
    return children.size == 0 ? children.end() : children.begin() + index;
}

} // namespace

jsonTreeNode *json_Node_At(jsonTreeNode *node, uint32_t index) noexcept
{
    jsonChildArray *children = ownChildrenHolding(node, index);
    return children != nullptr ? children->slots[index] : nullptr;
}

jsonTreeNode *json_Node_Get(jsonTreeNode *node, const char *name) noexcept
{
    return getByName(node, name, sameName);
}

jsonTreeNode *json_Node_Get_No_Case(jsonTreeNode *node, const char *name) noexcept
{
    return getByName(node, name, sameNameNoCase);
}

jsonTreeNode *json_Node_Pop_Back_At(jsonTreeNode *node, uint32_t index) noexcept
{
    jsonChildArray *children = ownChildrenHolding(node, index);
    return children != nullptr ? takeChild(*children, index) : nullptr;
}

jsonTreeNode *json_Node_Pop_Back_By_Name(jsonTreeNode *node, const char *name) noexcept
{
    return popByName(node, name, sameName);
}

jsonTreeNode *json_Node_Pop_Back_By_Name_No_Case(jsonTreeNode *node, const char *name) noexcept
{
    return popByName(node, name, sameNameNoCase);
}

jsonTreeNode **json_Node_Find(jsonTreeNode *node, const char *name) noexcept
{
    return findByName(node, name, sameName);
}

jsonTreeNode **json_Node_Find_No_Case(jsonTreeNode *node, const char *name) noexcept
{
    return findByName(node, name, sameNameNoCase);
}

jsonTreeNode **json_Node_Begin(jsonTreeNode *node) noexcept
{
    // Unshares although nothing changes yet, since the caller can write through the slots.
    // Positions go stale once an insert, a push or a reserve moves the slots.
    const jsonChildArray *children = ownChildren(node);
    return children != nullptr ? children->begin() : nullptr;
}

jsonTreeNode **json_Node_End(jsonTreeNode *node) noexcept
{
    const jsonChildArray *children = ownChildren(node);
    return children != nullptr ? children->end() : nullptr;
}

void json_Node_Push_Back(jsonTreeNode *node, jsonTreeNode *child) noexcept
{
    if (child == nullptr)
    {
        return;
    }
    // On success the container owns the child; when the node is no container, the child stays the
    // caller's.
    if (jsonChildArray *children = ownChildren(node))
    {
        children->append(child);
    }
}

void json_Node_Clear(jsonTreeNode *node) noexcept
{
    if (node == nullptr)
    {
        return;
    }
    // Looked at before unsharing, so clearing an empty container leaves its data shared.
    const jsonChildArray *children = parsedChildren(*node->data);
    if (children == nullptr || children->size == 0)
    {
        return;
    }
    // The slot block and its capacity stay for the children to come.
    jsonChildArray *own = ownChildren(node);
    if (own == nullptr)
    {
        return;
    }
    for (uint32_t i = 0; i < own->size; ++i)
    {
        deleteHandle(own->slots[i]);
    }
    own->size = 0;
}

void json_Node_Reserve(jsonTreeNode *node, uint32_t count) noexcept
{
    if (jsonChildArray *children = ownChildren(node))
    {
        children->reserve(count);
    }
}

jsonTreeNode **json_Node_Erase(jsonTreeNode *node, jsonTreeNode **position) noexcept
{
    jsonChildArray *children = ownChildren(node);
    if (children == nullptr)
    {
        return nullptr;
    }
    uint32_t index = 0;
    switch (placeOf(*children, position, index))
    {
    case Place::Before:
        return children->begin();
    case Place::Inside:
        // The next child moves into the freed index. Erasing index 2 of three children leaves size
        // 2, and the position returned is the end.
        deleteHandle(takeChild(*children, index));
        return slotAt(*children, index);
    // The end and anything beyond it erase nothing.
    default:
        return children->end();
    }
}

jsonTreeNode **json_Node_Erase_Range(jsonTreeNode *node, jsonTreeNode **first, jsonTreeNode **last) noexcept
{
    if (node == nullptr)
    {
        return nullptr;
    }
    // An empty range is handed back as it came, before the node's type is looked at or its data
    // unshared.
    if (first == last)
    {
        return first;
    }
    jsonChildArray *children = ownChildren(node);
    if (children == nullptr)
    {
        return nullptr;
    }
    uint32_t from = 0;
    uint32_t to = 0;
    const Place firstPlace = placeOf(*children, first, from);
    const Place lastPlace = placeOf(*children, last, to);
    // A range is not clipped to the container: one bound outside it means nothing is erased. After
    // is tested first and wins when the other bound lies before.
    if (firstPlace == Place::After || lastPlace == Place::After)
    {
        return children->end();
    }
    if (firstPlace == Place::Before || lastPlace == Place::Before)
    {
        return children->begin();
    }
    // Bounds in the wrong order erase nothing.
    if (from >= to)
    {
        return slotAt(*children, from);
    }
    for (uint32_t i = from; i < to; ++i)
    {
        deleteHandle(children->slots[i]);
    }
    // Only closes the gap; the handles were released above. With five children, erasing 1 to 3
    // removes slots 1 and 2, and slot 1 then holds the former child 3.
    children->remove(from, to - from);
    return slotAt(*children, from);
}

jsonTreeNode **json_Node_Insert(jsonTreeNode *node, jsonTreeNode **position, jsonTreeNode *child) noexcept
{
    if (node == nullptr || child == nullptr)
    {
        return nullptr;
    }
    jsonChildArray *children = ownChildren(node);
    if (children == nullptr)
    {
        return nullptr; // the child stays the caller's
    }
    uint32_t index = 0;
    switch (placeOf(*children, position, index))
    {
    case Place::Before:
        return children->begin(); // nothing inserted: the child stays the caller's
    case Place::Inside:
        // Growing may move the slots, so from here on only the index counts, not the caller's
        // position.
        children->growForOne();
        children->insert(index, &child, 1);
        return children->begin() + index;
    // A position past the end appends, unlike in json_Node_Insert_Range, where it inserts nothing.
    default:
        children->append(child);
        return children->end() - 1;
    }
}

jsonTreeNode **json_Node_Insert_Range(jsonTreeNode *node, jsonTreeNode **position, jsonTreeNode **first,
                                      jsonTreeNode **last) noexcept
{
    jsonChildArray *children = ownChildren(node);
    if (children == nullptr)
    {
        return nullptr;
    }
    uint32_t index = 0;
    // Settled before any handle is made, so the early returns have nothing to release.
    switch (placeOf(*children, position, index))
    {
    case Place::Before:
        return children->begin();
    case Place::After:
        return children->end();
    default:
        break;
    }
    if (first == nullptr || last == nullptr || !std::less<Position>()(first, last))
    {
        return slotAt(*children, index);
    }
    // New handles first: the range may lie in this container's own slots,
    // which making room can move.
    std::vector<jsonTreeNode *> shared;
    shared.reserve(static_cast<std::size_t>(last - first));
    for (Position source = first; source != last; ++source)
    {
        // The container gets handles of its own to the same data; those in the source range remain
        // with their owner.
        shared.push_back(shareHandle(*source));
    }
    children->makeRoom(static_cast<uint32_t>(shared.size()));
    children->insert(index, shared.data(), static_cast<uint32_t>(shared.size()));
    return children->begin() + index;
}
