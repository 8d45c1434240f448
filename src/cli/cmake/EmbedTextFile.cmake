# Writes a C++ source that holds the bytes of a text file as a
# std::string_view named SYMBOL. Run with -DINPUT= -DOUTPUT= -DSYMBOL=.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
# Twenty bytes per line keeps the generated source readable.
string(REGEX REPLACE "((0x..,){20})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.
#include <string_view>

namespace
{
constexpr char TEXT[] = {
    ${bytes}
};
} // namespace

extern const std::string_view ${SYMBOL};
const std::string_view ${SYMBOL}(TEXT, sizeof(TEXT));
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
