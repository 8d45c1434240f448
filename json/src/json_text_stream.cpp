// The text stream: JSON text arriving in pieces, each complete top-level
// array or object handed to a callback as soon as its closing bracket is in.
#include "json_node_model.h"
#include "json_parse.h"
#include "json_text_clean.h"

#include <cstdint>

using namespace tessaly_json;

struct jsonTextStream
{
    std::string buffer; // received, not yet consumed
    jsonStreamValueCallback onValue = nullptr;
    jsonStreamErrorCallback onError = nullptr;
    void *identifier = nullptr;
    bool valid = true;
};

namespace
{
constexpr int MAX_VALUES_PER_PUSH = 128;

void *callbackIdentifier(jsonTextStream *stream)
{
    return stream->identifier == reinterpret_cast<void *>(UINTPTR_MAX) ? stream : stream->identifier;
}

void turnInvalid(jsonTextStream *stream)
{
    stream->valid = false;
    if (stream->onError != nullptr)
    {
        stream->onError(callbackIdentifier(stream));
    }
}

void extractValues(jsonTextStream *stream)
{
    int handedOut = 0;
    while (stream->valid)
    {
        std::string &buffer = stream->buffer;
        // Bytes before the first opening bracket are never looked at.
        const std::size_t open = buffer.find_first_of("[{");
        buffer.erase(0, open == std::string::npos ? buffer.size() : open);
        if (buffer.empty())
        {
            return;
        }
        const char closer = buffer.front() == '[' ? ']' : '}';
        const std::size_t stop = findTopLevelStop(buffer, 1, closer);
        if (stop == NOT_FOUND || buffer[stop] != closer)
        {
            // Unfinished: wait for more unless it can no longer become valid.
            if (!validatePartialRoot(cleanText(buffer, CommentMode::Markers, false)))
            {
                turnInvalid(stream);
            }
            return;
        }
        if (handedOut == MAX_VALUES_PER_PUSH)
        {
            turnInvalid(stream);
            return;
        }
        jsonNodeData *root = parseText(std::string_view(buffer).substr(0, stop + 1));
        if (root == nullptr)
        {
            turnInvalid(stream);
            return;
        }
        // Consumed before the callback runs, so that a callback may push to
        // or reset this stream.
        buffer.erase(0, stop + 1);
        ++handedOut;
        jsonTreeNode *handle = adoptHandle(root);
        if (stream->onValue != nullptr)
        {
            stream->onValue(handle, callbackIdentifier(stream));
        }
        deleteHandle(handle);
    }
}
} // namespace

jsonTextStream *json_Stream_New(jsonStreamValueCallback onValue, jsonStreamErrorCallback onError,
                                void *identifier) noexcept
{
    auto *stream = new jsonTextStream;
    stream->onValue = onValue;
    stream->onError = onError;
    stream->identifier = identifier;
    return stream;
}

jsonTextStream *json_Stream_Push(jsonTextStream *stream, const char *text) noexcept
{
    if (stream == nullptr || text == nullptr || !stream->valid)
    {
        return stream;
    }
    stream->buffer.append(text);
    extractValues(stream);
    return stream;
}

void json_Stream_Reset(jsonTextStream *stream) noexcept
{
    if (stream != nullptr)
    {
        stream->valid = true;
        stream->buffer.clear();
    }
}

void json_Stream_Delete(jsonTextStream *stream) noexcept
{
    delete stream;
}
