// JSON document library: the flat interface through which the rest of the
// toolkit builds, parses, walks and writes JSON trees.
//
// Rules that hold for every function below:
// - Nodes are reached through handles (jsonTreeNode *). A handle returned by a
//   json_Node_New* function, a parse, json_Node_Copy, json_Node_Duplicate,
//   json_Node_As_Object, json_Node_As_Array or a pop belongs to the caller, who
//   deletes it with json_Node_Delete or hands it to a container with
//   json_Node_Push_Back / json_Node_Insert (the container owns it from then on).
//   A handle returned by json_Node_At / json_Node_Get, or read through a
//   position, stays its container's: never delete it.
// - Several handles may share one node's data; the data is copied before it is
//   changed through one of them (copy on write).
// - A null handle means "nothing": readers answer null, 0, false or the empty
//   text; changers do nothing.
// - Every text or byte block returned belongs to the caller and is released
//   with json_Text_Free (also the empty texts returned for null handles).
// - Positions are pointers to a container's child slots (jsonTreeNode **);
//   *position is the child's handle. They stay valid until the container's
//   children change.
// - Nothing throws; running out of memory ends the process.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
extern "C" {
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
#define JSON_NOTHROW noexcept
#else
#define JSON_NOTHROW
#endif

typedef uint8_t jsonNodeType;
enum
{
    JSON_TYPE_NULL = 0,
    JSON_TYPE_STRING = 1,
    JSON_TYPE_NUMBER = 2,
    JSON_TYPE_BOOL = 3,
    JSON_TYPE_ARRAY = 4,
    JSON_TYPE_OBJECT = 5,
};

// How a number node last got its value (json_Node_Number_Kind); 0 otherwise.
enum
{
    JSON_NUMBER_FROM_INTEGER = 6,
    JSON_NUMBER_FROM_FLOAT = 7,
};

// Nesting depth beyond which JSON text is refused (root container = 1).
#define JSON_MAX_NESTING_DEPTH 128
// Texts longer than this are never validated.
#define JSON_MAX_VALIDATED_LENGTH 0x2000000u

typedef struct jsonTreeNode jsonTreeNode;
typedef struct jsonTextStream jsonTextStream;

// Text stream callbacks: a complete value (the handle lives for the call only;
// take json_Node_Copy of it to keep it), and the stream turning invalid.
typedef void (*jsonStreamValueCallback)(jsonTreeNode *value, void *identifier);
typedef void (*jsonStreamErrorCallback)(void *identifier);

// ---- Texts and parsing -------------------------------------------------------
// Frees a text or byte block returned by this interface; null is ignored.
void json_Text_Free(void *text) JSON_NOTHROW;
// A tree from JSON text (comments kept on the nodes that follow them), or null
// when the text is no array or object or nests deeper than the limit. Children
// are made only when something asks for them.
jsonTreeNode *json_Text_Parse(const char *text) JSON_NOTHROW;
// As json_Text_Parse for text without white space or comments (such as
// json_Node_Write wrote it), taken as it stands.
jsonTreeNode *json_Text_Parse_Unformatted(const char *text) JSON_NOTHROW;
jsonTreeNode *json_Text_Parse_If_Valid(const char *text) JSON_NOTHROW;
// The text without white space outside strings and without comments.
char *json_Text_Strip_White_Space(const char *text) JSON_NOTHROW;
// Whether the text is one array or object of the (lenient) grammar the
// library reads; the _Unformatted form allows no white space or comments.
bool json_Text_Is_Valid(const char *text) JSON_NOTHROW;
bool json_Text_Is_Valid_Unformatted(const char *text) JSON_NOTHROW;

// ---- Making and releasing handles --------------------------------------------
// New nodes; a null name or text counts as empty.
jsonTreeNode *json_Node_New(jsonNodeType type) JSON_NOTHROW;
jsonTreeNode *json_Node_New_String(const char *name, const char *text) JSON_NOTHROW;
jsonTreeNode *json_Node_New_Integer(const char *name, int64_t value) JSON_NOTHROW;
jsonTreeNode *json_Node_New_Float(const char *name, double value) JSON_NOTHROW;
jsonTreeNode *json_Node_New_Bool(const char *name, int value) JSON_NOTHROW;
// A new handle sharing the node's data / on a private full copy of it.
jsonTreeNode *json_Node_Copy(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode *json_Node_Duplicate(jsonTreeNode *node) JSON_NOTHROW;
// The node as an object / array: shared when it is one, a converted copy of
// the other container type, else a new empty container.
jsonTreeNode *json_Node_As_Object(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode *json_Node_As_Array(jsonTreeNode *node) JSON_NOTHROW;
// Drops the handle; the data (and its subtree) goes with its last handle.
void json_Node_Delete(jsonTreeNode *node) JSON_NOTHROW;

// ---- Reading -------------------------------------------------------------------
jsonNodeType json_Node_Type(jsonTreeNode *node) JSON_NOTHROW;
int json_Node_Number_Kind(jsonTreeNode *node) JSON_NOTHROW;
// Children of an array or object; 0 for other types.
uint32_t json_Node_Size(jsonTreeNode *node) JSON_NOTHROW;
bool json_Node_Empty(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Name(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Comment(jsonTreeNode *node) JSON_NOTHROW;
// The value text: a string's content, a number's digits as stored, "true" or
// "false", a null's text; empty for containers.
char *json_Node_As_String(jsonTreeNode *node) JSON_NOTHROW;
// Numbers truncate toward zero (integer digits are read exactly; out of range
// saturates), strings are read as numbers ("45.3" gives 45), booleans give 1
// or 0, anything else 0.
int64_t json_Node_As_Integer(jsonTreeNode *node) JSON_NOTHROW;
double json_Node_As_Float(jsonTreeNode *node) JSON_NOTHROW;
// Booleans as they are; numbers at least 0.00001 away from zero are true.
bool json_Node_As_Bool(jsonTreeNode *node) JSON_NOTHROW;
// An array or object as JSON text: compact (no white space or comments) or
// formatted (one child per line, tab indents, comments); empty for other types.
char *json_Node_Write(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Write_Formatted(jsonTreeNode *node) JSON_NOTHROW;
// Same types, names and values, children pairwise in order; comments do not count.
bool json_Node_Equal(jsonTreeNode *first, jsonTreeNode *second) JSON_NOTHROW;

// ---- Changing ------------------------------------------------------------------
void json_Node_Set_String(jsonTreeNode *node, const char *text) JSON_NOTHROW;
void json_Node_Set_Integer(jsonTreeNode *node, int64_t value) JSON_NOTHROW;
void json_Node_Set_Float(jsonTreeNode *node, double value) JSON_NOTHROW;
void json_Node_Set_Bool(jsonTreeNode *node, int value) JSON_NOTHROW;
void json_Node_Set_Name(jsonTreeNode *node, const char *name) JSON_NOTHROW;
void json_Node_Set_Comment(jsonTreeNode *node, const char *comment) JSON_NOTHROW;
// Points `node` at the data of `source` (shared from then on).
void json_Node_Set_Node(jsonTreeNode *node, jsonTreeNode *source) JSON_NOTHROW;
void json_Node_Swap(jsonTreeNode *node, jsonTreeNode *other) JSON_NOTHROW;
// Both handles end up on one data: that of the more shared one (on a tie, the first's).
void json_Node_Merge(jsonTreeNode *node, jsonTreeNode *other) JSON_NOTHROW;
void json_Node_Nullify(jsonTreeNode *node) JSON_NOTHROW;
void json_Node_Cast(jsonTreeNode *node, jsonNodeType type) JSON_NOTHROW;
// Deletes every child.
void json_Node_Clear(jsonTreeNode *node) JSON_NOTHROW;
void json_Node_Reserve(jsonTreeNode *node, uint32_t count) JSON_NOTHROW;
// Makes every child of the whole subtree now instead of on demand.
void json_Node_Preparse(jsonTreeNode *node) JSON_NOTHROW;
// Appends the child, which the container owns from then on. A node that is no
// container (also one whose text proved broken when read) takes nothing, and
// the child stays the caller's.
void json_Node_Push_Back(jsonTreeNode *node, jsonTreeNode *child) JSON_NOTHROW;

// ---- Children ------------------------------------------------------------------
// The child at an index / the first child of a name (still the container's);
// null when there is none. _No_Case matches ASCII letters without case.
jsonTreeNode *json_Node_At(jsonTreeNode *node, uint32_t index) JSON_NOTHROW;
jsonTreeNode *json_Node_Get(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode *json_Node_Get_No_Case(jsonTreeNode *node, const char *name) JSON_NOTHROW;
// Takes a child out and hands it to the caller.
jsonTreeNode *json_Node_Pop_Back_At(jsonTreeNode *node, uint32_t index) JSON_NOTHROW;
jsonTreeNode *json_Node_Pop_Back_By_Name(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode *json_Node_Pop_Back_By_Name_No_Case(jsonTreeNode *node, const char *name) JSON_NOTHROW;
// The position of the first child of a name, or json_Node_End's position.
jsonTreeNode **json_Node_Find(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode **json_Node_Find_No_Case(jsonTreeNode *node, const char *name) JSON_NOTHROW;
// First and past-the-last child slot of an array or object, for walks:
//   for (jsonTreeNode **it = json_Node_Begin(n); it != json_Node_End(n); ++it)
// Both null for other types and for a container that never had a child or lost
// its last one.
jsonTreeNode **json_Node_Begin(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode **json_Node_End(jsonTreeNode *node) JSON_NOTHROW;
// Deletes the child(ren) at the position(s); returns the slot now holding the
// next child, or the end position.
jsonTreeNode **json_Node_Erase(jsonTreeNode *node, jsonTreeNode **position) JSON_NOTHROW;
jsonTreeNode **json_Node_Erase_Range(jsonTreeNode *node, jsonTreeNode **first, jsonTreeNode **last) JSON_NOTHROW;
// Inserts before the position (appends at or past the end); the container owns
// the child, unless the position lies before its slots (then nothing happens).
// The range form inserts new handles sharing the given handles' data.
jsonTreeNode **json_Node_Insert(jsonTreeNode *node, jsonTreeNode **position, jsonTreeNode *child) JSON_NOTHROW;
jsonTreeNode **json_Node_Insert_Range(jsonTreeNode *node, jsonTreeNode **position, jsonTreeNode **first,
                                      jsonTreeNode **last) JSON_NOTHROW;

// ---- Byte values carried as Base64 text ----------------------------------------
// Byte blocks are exactly *length bytes long (no terminator); null when empty,
// also for a text that is not Base64. Set_Binary with null bytes sets true.
uint8_t *json_Node_As_Binary(jsonTreeNode *node, uint64_t *length) JSON_NOTHROW;
void json_Node_Set_Binary(jsonTreeNode *node, const void *bytes, uint32_t count) JSON_NOTHROW;
char *json_Text_Encode_Base64(const void *bytes, uint32_t count) JSON_NOTHROW;
uint8_t *json_Text_Decode_Base64(const char *text, uint64_t *length) JSON_NOTHROW;

// ---- Text stream ----------------------------------------------------------------
// identifier: handed to both callbacks; (void *)UINTPTR_MAX hands them the stream.
// A callback may push to or reset its stream, but must not delete it.
jsonTextStream *json_Stream_New(jsonStreamValueCallback onValue, jsonStreamErrorCallback onError,
                                void *identifier) JSON_NOTHROW;
jsonTextStream *json_Stream_Push(jsonTextStream *stream, const char *text) JSON_NOTHROW;
void json_Stream_Reset(jsonTextStream *stream) JSON_NOTHROW;
void json_Stream_Delete(jsonTextStream *stream) JSON_NOTHROW;

#ifdef __cplusplus
}
#endif
