// Feeds arbitrary text to the parsers that see command-line, sysfs and drive
// text: none of them may crash or reach the constraint handler.
#include "memory_safety.h"
#include "number_input.h"
#include "string_utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
[[noreturn]] void fail_On_Report(const char* message, const constraintErrorInfo*, int)
{
    std::fprintf(stderr, "unexpected constraint report: %s\n", message);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_constraint_handler_s(fail_On_Report);
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first NUL, like any C text

    for (int unitClass = 0; unitClass <= UNIT_INPUT_TEMPERATURE; ++unitClass)
    {
        char* unit = nullptr;
        uint64_t u64 = 0;
        (void)get_And_Validate_Integer_Input_U64(text.c_str(), &unit, unitClass, &u64);
        int8_t i8 = 0;
        (void)get_And_Validate_Integer_Input_I8(text.c_str(), &unit, unitClass, &i8);
        double d = 0;
        (void)get_And_Validate_Double_Input(text.c_str(), &unit, unitClass, &d);
    }

    std::string tokens = text;
    size_t remaining = 0;
    char* save = nullptr;
    for (char* token = safe_strtok(tokens.data(), &remaining, ": \t", &save); token != nullptr;
         token = safe_strtok(nullptr, &remaining, ": \t", &save))
    {
    }

    // A fixed identify-sized buffer trimmed in place must stay within it.
    char field[21] = {};
    std::memcpy(field, text.data(), text.size() < sizeof(field) ? text.size() : sizeof(field));
    remove_Leading_And_Trailing_Whitespace_Len(field, sizeof(field));
    std::string trimmed = text;
    remove_Leading_And_Trailing_Whitespace(trimmed.data());

    (void)match_Wildcard_Pattern_No_Case("ST*00?DM*", text.c_str());
    return 0;
}
