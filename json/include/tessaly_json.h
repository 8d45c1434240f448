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
void json_Text_Free(void *text) JSON_NOTHROW;
jsonTreeNode *json_Text_Parse(const char *text) JSON_NOTHROW;
jsonTreeNode *json_Text_Parse_Unformatted(const char *text) JSON_NOTHROW;
jsonTreeNode *json_Text_Parse_If_Valid(const char *text) JSON_NOTHROW;
char *json_Text_Strip_White_Space(const char *text) JSON_NOTHROW;
bool json_Text_Is_Valid(const char *text) JSON_NOTHROW;
bool json_Text_Is_Valid_Unformatted(const char *text) JSON_NOTHROW;

// ---- Making and releasing handles --------------------------------------------
jsonTreeNode *json_Node_New(jsonNodeType type) JSON_NOTHROW;
jsonTreeNode *json_Node_New_String(const char *name, const char *text) JSON_NOTHROW;
jsonTreeNode *json_Node_New_Integer(const char *name, int64_t value) JSON_NOTHROW;
jsonTreeNode *json_Node_New_Float(const char *name, double value) JSON_NOTHROW;
jsonTreeNode *json_Node_New_Bool(const char *name, int value) JSON_NOTHROW;
jsonTreeNode *json_Node_Copy(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode *json_Node_Duplicate(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode *json_Node_As_Object(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode *json_Node_As_Array(jsonTreeNode *node) JSON_NOTHROW;
void json_Node_Delete(jsonTreeNode *node) JSON_NOTHROW;

// ---- Reading -------------------------------------------------------------------
jsonNodeType json_Node_Type(jsonTreeNode *node) JSON_NOTHROW;
int json_Node_Number_Kind(jsonTreeNode *node) JSON_NOTHROW;
uint32_t json_Node_Size(jsonTreeNode *node) JSON_NOTHROW;
bool json_Node_Empty(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Name(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Comment(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_As_String(jsonTreeNode *node) JSON_NOTHROW;
int64_t json_Node_As_Integer(jsonTreeNode *node) JSON_NOTHROW;
double json_Node_As_Float(jsonTreeNode *node) JSON_NOTHROW;
bool json_Node_As_Bool(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Write(jsonTreeNode *node) JSON_NOTHROW;
char *json_Node_Write_Formatted(jsonTreeNode *node) JSON_NOTHROW;
bool json_Node_Equal(jsonTreeNode *first, jsonTreeNode *second) JSON_NOTHROW;

// ---- Changing ------------------------------------------------------------------
void json_Node_Set_String(jsonTreeNode *node, const char *text) JSON_NOTHROW;
void json_Node_Set_Integer(jsonTreeNode *node, int64_t value) JSON_NOTHROW;
void json_Node_Set_Float(jsonTreeNode *node, double value) JSON_NOTHROW;
void json_Node_Set_Bool(jsonTreeNode *node, int value) JSON_NOTHROW;
void json_Node_Set_Name(jsonTreeNode *node, const char *name) JSON_NOTHROW;
void json_Node_Set_Comment(jsonTreeNode *node, const char *comment) JSON_NOTHROW;
void json_Node_Set_Node(jsonTreeNode *node, jsonTreeNode *source) JSON_NOTHROW;
void json_Node_Swap(jsonTreeNode *node, jsonTreeNode *other) JSON_NOTHROW;
void json_Node_Merge(jsonTreeNode *node, jsonTreeNode *other) JSON_NOTHROW;
void json_Node_Nullify(jsonTreeNode *node) JSON_NOTHROW;
void json_Node_Cast(jsonTreeNode *node, jsonNodeType type) JSON_NOTHROW;
void json_Node_Clear(jsonTreeNode *node) JSON_NOTHROW;
void json_Node_Reserve(jsonTreeNode *node, uint32_t count) JSON_NOTHROW;
void json_Node_Preparse(jsonTreeNode *node) JSON_NOTHROW;
void json_Node_Push_Back(jsonTreeNode *node, jsonTreeNode *child) JSON_NOTHROW;

// ---- Children ------------------------------------------------------------------
jsonTreeNode *json_Node_At(jsonTreeNode *node, uint32_t index) JSON_NOTHROW;
jsonTreeNode *json_Node_Get(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode *json_Node_Get_No_Case(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode *json_Node_Pop_Back_At(jsonTreeNode *node, uint32_t index) JSON_NOTHROW;
jsonTreeNode *json_Node_Pop_Back_By_Name(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode *json_Node_Pop_Back_By_Name_No_Case(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode **json_Node_Find(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode **json_Node_Find_No_Case(jsonTreeNode *node, const char *name) JSON_NOTHROW;
jsonTreeNode **json_Node_Begin(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode **json_Node_End(jsonTreeNode *node) JSON_NOTHROW;
jsonTreeNode **json_Node_Erase(jsonTreeNode *node, jsonTreeNode **position) JSON_NOTHROW;
jsonTreeNode **json_Node_Erase_Range(jsonTreeNode *node, jsonTreeNode **first, jsonTreeNode **last) JSON_NOTHROW;
jsonTreeNode **json_Node_Insert(jsonTreeNode *node, jsonTreeNode **position, jsonTreeNode *child) JSON_NOTHROW;
jsonTreeNode **json_Node_Insert_Range(jsonTreeNode *node, jsonTreeNode **position, jsonTreeNode **first,
                                      jsonTreeNode **last) JSON_NOTHROW;

// ---- Byte values carried as Base64 text ----------------------------------------
// Byte blocks are exactly *length bytes long (no terminator); null when empty.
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
