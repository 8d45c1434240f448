// Inside the JSON document library: the blocks its small objects (node data,
// handles, child arrays) live in. A tree of a hundred thousand nodes is made
// and dropped in one go; taking each block from a free list of its own size,
// or from a large chunk, keeps that from costing a heap allocation and a
// release per node. Chunks are never returned (a block freed by one thread
// may be taken by another). Under AddressSanitizer every block comes from the
// heap of its own, so that misuse still shows.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define JSON_BLOCK_POOL_ENABLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JSON_BLOCK_POOL_ENABLED 0
#endif
#endif
#ifndef JSON_BLOCK_POOL_ENABLED
#define JSON_BLOCK_POOL_ENABLED 1
#endif

namespace tessaly_json
{

#if JSON_BLOCK_POOL_ENABLED
// Blocks of one size and alignment, per thread.
template <std::size_t Size, std::size_t Align> class blockPool
{
  public:
    static void *take()
    {
        state &s = local();
        if (s.count > 0)
        {
            // Free blocks are listed in an array of their own, so taking one
            // reads nothing from the block (freed long ago, far from the
            // cache): the block a few takes ahead is fetched now instead.
            void *block = s.stack[--s.count];
            if (s.count >= AHEAD)
            {
                prefetchBlock(s.stack[s.count - AHEAD]);
            }
            return block;
        }
        if (s.free != nullptr)
        {
            freeBlock *block = s.free;
            s.free = block->next;
            return block;
        }
        if (s.cursor == s.end)
        {
            s.cursor = static_cast<std::byte *>(::operator new(CHUNK_BLOCKS * BLOCK, std::align_val_t{ALIGN}));
            s.end = s.cursor + CHUNK_BLOCKS * BLOCK;
        }
        void *block = s.cursor;
        s.cursor += BLOCK;
        return block;
    }

    static void give(void *block) noexcept
    {
        state &s = local();
        if (s.count == s.capacity && !grow(s))
        {
            // No memory for a longer array: the block is listed through itself.
            s.free = ::new (block) freeBlock{s.free};
            return;
        }
        s.stack[s.count++] = block;
    }

  private:
    static constexpr std::size_t AHEAD = 8;

    static void prefetchBlock(const void *block)
    {
        const char *bytes = static_cast<const char *>(block);
        for (std::size_t line = 0; line < BLOCK && line < 4 * 64; line += 64)
        {
            __builtin_prefetch(bytes + line, 1);
        }
    }

    struct freeBlock
    {
        freeBlock *next;
    };
    static constexpr std::size_t ALIGN = Align < alignof(freeBlock) ? alignof(freeBlock) : Align;
    static constexpr std::size_t BYTES = Size < sizeof(freeBlock) ? sizeof(freeBlock) : Size;
    static constexpr std::size_t BLOCK = (BYTES + ALIGN - 1) / ALIGN * ALIGN;
    static constexpr std::size_t CHUNK_BLOCKS = 64 * 1024 / BLOCK > 0 ? 64 * 1024 / BLOCK : 1;

    // The array of free blocks, like the chunks, lives as long as the
    // process: a block may be given back during the exit of a thread or of
    // the program.
    struct state
    {
        void **stack = nullptr;
        std::size_t count = 0;
        std::size_t capacity = 0;
        freeBlock *free = nullptr; // blocks given back when the array could not grow
        std::byte *cursor = nullptr;
        std::byte *end = nullptr;
    };
    static bool grow(state &s) noexcept
    {
        const std::size_t capacity = s.capacity == 0 ? 1024 : s.capacity * 2;
        void **stack = new (std::nothrow) void *[capacity];
        if (stack == nullptr)
        {
            return false;
        }
        for (std::size_t i = 0; i < s.count; ++i)
        {
            stack[i] = s.stack[i];
        }
        delete[] s.stack;
        s.stack = stack;
        s.capacity = capacity;
        return true;
    }
    static state &local()
    {
        thread_local state s;
        return s;
    }
};

// Class-wide allocation of T from its pool.
#define JSON_POOLED_ALLOCATION(T)                                                                           \
    static void *operator new(std::size_t size)                                                             \
    {                                                                                                       \
        return size == sizeof(T) ? ::tessaly_json::blockPool<sizeof(T), alignof(T)>::take() : ::operator new(size);   \
    }                                                                                                       \
    static void operator delete(void *block, std::size_t size) noexcept                                     \
    {                                                                                                       \
        if (size == sizeof(T))                                                                              \
        {                                                                                                   \
            ::tessaly_json::blockPool<sizeof(T), alignof(T)>::give(block);                                              \
            return;                                                                                         \
        }                                                                                                   \
        ::operator delete(block);                                                                           \
    }
#else
#define JSON_POOLED_ALLOCATION(T)
#endif

} // namespace tessaly_json
