// libvostrel: the NAS configuration-file library that appswitch links.
//
// A configuration file is plain text, one line each, ending in "\n":
//
//     # comment (also ";")          kept as it stands
//     [Section name]                starts a section
//     KEY = value                   a key/value pair of the current section
//
// Blanks around the key and after "=" are skipped; the value is the rest of
// the line as it stands, trailing blanks included. Lines before the first
// section header form an unnamed first section; when they hold no pair they
// are kept with the first named section instead, so that a file beginning
// with comments and a header has that section first. Any other line (blank,
// or not of these forms) is kept as it stands and holds no pair.
//
// Read_Conf_File hands back the whole tree in one allocation: the caller
// releases it with free() applied to the first section node. Write_Conf_File
// writes every line back in its order: untouched lines byte for byte, a
// changed pair as it was read up to its value and then the new value, a new
// pair as "KEY = value".
//
// Every operation returns 0 on success or a negative errno value.
#pragma once

#include <cstddef>

struct vostrelArena;

// One line of a section. A pair has key and value; every other line has key
// null and its text in value (null only for the list's first node, which
// holds no line). Members after value belong to the library.
struct _T_STR_PAIR_NODE_
{
    _T_STR_PAIR_NODE_* next;
    char* key;
    char* value;
    char* lead;            // the line up to the value as read; null for a new pair
    int kind;
    vostrelArena* arena;
};

// One section: its name ("" for the unnamed first section) and its lines,
// header line included. Members after pairs belong to the library.
struct _T_STR_SECT_NODE_
{
    char* name;
    _T_STR_PAIR_NODE_* pairs;
    _T_STR_SECT_NODE_* next;
};

// Largest configuration file read: 1 MiB.
inline constexpr size_t VOSTREL_MAX_FILE_SIZE = 1024 * 1024;

// Room a tree keeps for new pairs and values: 4 KiB.
inline constexpr size_t VOSTREL_EDIT_ROOM = 4096;

// Reads and parses the file. On success *tree is the first section (never
// null); on failure *tree is left null. -ENOENT, -EACCES and the other open
// and read errors; -EINVAL when the file is not a regular file or holds a
// NUL byte; -EFBIG when it is larger than VOSTREL_MAX_FILE_SIZE.
int Read_Conf_File(const char* path, _T_STR_SECT_NODE_** tree);

// Copies the value of the first pair named key in the list into buffer.
// -ENOENT when there is none; -ERANGE (buffer set to "") when the value and
// its terminator do not fit in size bytes; -EINVAL for bad arguments.
int Get_Pair_String_Value(_T_STR_PAIR_NODE_* pairs, const char* key, int size, char* buffer);

// Replaces the value of the first pair named key, or adds the pair after the
// section's last pair (after its header, or at its end, when it has none).
// head must be the pairs member of a section read by Read_Conf_File.
// -EINVAL for a key that would not read back as the same key (empty, with
// "=", a line end, leading or trailing blanks, or beginning with "#", ";" or
// "["), a value with a line end or leading blanks, or a list not read by this
// library; -ENOMEM when the tree's edit room is used up. On failure the tree
// is unchanged.
int Set_Pair_String_Value(_T_STR_PAIR_NODE_** head, const char* key, const char* value);

// Writes the tree to path through a new file in the same folder that then
// replaces the old one, so that the old file stays whole until the new one
// is complete and on disk. The file keeps its mode, owner and group (a new
// file gets mode 0644). A symbolic link at path is refused with -ELOOP and
// nothing is written: neither the link nor the file it points to changes.
// On failure the old file is untouched and no new file remains.
// -EFBIG (nothing written) when the text would be larger than
// VOSTREL_MAX_FILE_SIZE, so that Read_Conf_File could not read it back.
int Write_Conf_File(const char* path, _T_STR_SECT_NODE_* tree);
