// The directory rule of every file the secure-file layer opens or deletes:
// each directory from the root down to the one holding the file must belong
// to the effective user, to the user named by SUDO_UID (when running as
// root), or to root, and none may be writable by group or others.
#pragma once

// True when the absolute directory path passes the rule. On a refusal, when
// outputError is given, it receives (through set_Secure_File_Message) the one
// message naming the directory and the command that repairs it.
bool os_Is_Directory_Secure(const char* fullpath, char** outputError);

// The rule itself; numLinks counts the symbolic links already followed
// (0 at the outer call; 5 is refused).
bool internal_OS_Is_Directory_Secure(const char* fullpath, unsigned int numLinks, char** outputError);

// Most symbolic links followed one inside the other, plus one.
#define MAX_DIRECTORY_SYMLINKS 5
