// Size-checked strings, character classes, trimming of drive strings,
// substring positions, wildcard match and the format check of file writes.
//
// Checked functions follow memory_safety.h: an "_impl" form with the call
// site, a short-form macro, a violation reported to the constraint handler and
// its error number returned (22 or 34; 12 when memory is exhausted).
#pragma once

#include "memory_safety.h"

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>

// Length up to maximum; 0 for null.
size_t safe_strnlen(const char* text, size_t maximum);
size_t safe_strlen(const char* text);

int safe_strcpy_impl(char* dest, size_t destsz, const char* src,
                     const char* file, const char* function, int line, const char* expression);
int safe_strmove_impl(char* dest, size_t destsz, const char* src,
                      const char* file, const char* function, int line, const char* expression);
int safe_strncpy_impl(char* dest, size_t destsz, const char* src, size_t count,
                      const char* file, const char* function, int line, const char* expression);
int safe_strnmove_impl(char* dest, size_t destsz, const char* src, size_t count,
                       const char* file, const char* function, int line, const char* expression);
int safe_strcat_impl(char* dest, size_t destsz, const char* src,
                     const char* file, const char* function, int line, const char* expression);
int safe_strncat_impl(char* dest, size_t destsz, const char* src, size_t count,
                      const char* file, const char* function, int line, const char* expression);
// A heap copy (released with free) of src, the empty text included.
int safe_strdup_impl(char** dup, const char* src, const char* file, const char* function, int line,
                     const char* expression);
// A heap copy of exactly size bytes of src and a terminator.
int safe_strndup_impl(char** dup, const char* src, size_t size, const char* file, const char* function, int line,
                      const char* expression);
// Re-entrant tokenizer: *strmax is the remaining count, set on the first call
// (text non-null) and carried with *saveptr between calls.
char* safe_strtok_impl(char* text, size_t* strmax, const char* delim, char** saveptr,
                       const char* file, const char* function, int line, const char* expression);

#define safe_strcpy(...) safe_strcpy_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strcpy(" #__VA_ARGS__ ")"))
#define safe_strmove(...) safe_strmove_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strmove(" #__VA_ARGS__ ")"))
#define safe_strncpy(...) safe_strncpy_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strncpy(" #__VA_ARGS__ ")"))
#define safe_strnmove(...) safe_strnmove_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strnmove(" #__VA_ARGS__ ")"))
#define safe_strcat(...) safe_strcat_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strcat(" #__VA_ARGS__ ")"))
#define safe_strncat(...) safe_strncat_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strncat(" #__VA_ARGS__ ")"))
#define safe_strdup(...) safe_strdup_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strdup(" #__VA_ARGS__ ")"))
#define safe_strndup(...) safe_strndup_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strndup(" #__VA_ARGS__ ")"))
#define safe_strtok(...) safe_strtok_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtok(" #__VA_ARGS__ ")"))

// Character classes: 0..255 are looked up (errno 0), anything else gives 0
// with errno 34. Results are non-zero for true.
bool is_ASCII_Value(int c);
int safe_Is_Ascii(int c);
int safe_Is_Alphanumeric(int c);
int safe_Is_Alpha(int c);
int safe_Is_Lower(int c);
int safe_Is_Upper(int c);
int safe_Is_Digit(int c);
int safe_Is_Hex_Digit(int c);
int safe_Is_Control(int c);
int safe_Is_Graph(int c);
int safe_Is_Space(int c);
int safe_Is_Blank(int c);
int safe_Is_Printable(int c);
int safe_Is_Punctuation(int c);
// Outside 0..255 the argument comes back unchanged (errno 0 for -1, else 34).
int safe_To_Lower(int c);
int safe_To_Upper(int c);

// Case conversion in place (ASCII letters only).
void make_String_Upper_Case(char* text);
void make_String_Upper_Case_Len(char* buffer, size_t length);
void make_String_Lower_Case(char* text);
void make_String_Lower_Case_Len(char* buffer, size_t length);
void invert_String_Case(char* text);
void invert_String_Case_Len(char* buffer, size_t length);

// White space, in place. The "_Len" forms work on the text inside a buffer of
// length bytes (up to its first NUL) and never write past it.
void remove_Leading_Space_Characters(char* text);
void remove_Trailing_Whitespace(char* text);
void remove_Trailing_Whitespace_Len(char* buffer, size_t length);
void remove_Leading_Whitespace(char* text);
void remove_Leading_Whitespace_Len(char* buffer, size_t length);
void remove_Leading_And_Trailing_Whitespace(char* text);
void remove_Leading_And_Trailing_Whitespace_Len(char* buffer, size_t length);

// Exchanges bytes 0 and 1, 2 and 3, ... (ATA identify strings).
void swap_String_Byte_Pairs_Len(char* buffer, size_t length);
void swap_String_Byte_Pairs(char* text);

// Offset of the first occurrence of part, or -1 (also for null arguments).
ssize_t get_First_Occurrence_Offset(const char* text, const char* part);
// Length of the tail starting at the last occurrence of part (the whole
// length when it does not occur); -1 for null arguments or an empty part.
ssize_t get_Last_Occurrence_Tail_Length(const char* text, const char* part);

// "?" matches one character, "*" any run; a pattern character equal to the
// text character is taken literally first.
bool match_Wildcard_Pattern_Core(const char* pattern, const char* text, bool foldCase);
bool match_Wildcard_Pattern(const char* pattern, const char* text);
bool match_Wildcard_Pattern_No_Case(const char* pattern, const char* text);

// Checks a printf format and the arguments it names (on a copy of args):
// -1 when not acceptable (a null string, %n, a bad wide text, ...), 0 when
// the format holds no "%", else a positive offset.
int validate_Format_String_Args(const char* format, va_list args);
