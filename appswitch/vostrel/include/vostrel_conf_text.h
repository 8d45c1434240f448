// The text side of libvostrel: a configuration tree from text and back,
// without touching any file. Read_Conf_File and Write_Conf_File are built on
// these; tests and the fuzzer use them directly.
#pragma once

#include "vostrel_conf.h"

#include <string>
#include <string_view>

// Parses text (the whole file) into a tree in one allocation, released with
// free() on *tree. -EFBIG when text is larger than VOSTREL_MAX_FILE_SIZE,
// -EINVAL when it holds a NUL byte, -ENOMEM when memory runs out; *tree is
// null on failure.
int vostrel_Parse_Conf_Text(std::string_view text, _T_STR_SECT_NODE_** tree);

// The file text of the tree: every line in order, each ending in "\n".
// -EINVAL for a null tree, -ENOMEM when memory runs out.
int vostrel_Render_Conf_Text(const _T_STR_SECT_NODE_* tree, std::string* text);
