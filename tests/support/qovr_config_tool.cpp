// Scrambles a plain product configuration fixture of bellacrin_qovr, or shows
// a scrambled one as plain text:
//   qovr_config_tool scramble <plain file> <configuration file>
//   qovr_config_tool unscramble <configuration file> <plain file>
// The output file must not exist.
#include "qovr_config_scrambler.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

int main(int argc, char* argv[])
{
    if (argc != 4 || (std::string_view(argv[1]) != "scramble" && std::string_view(argv[1]) != "unscramble"))
    {
        std::fprintf(stderr, "usage: %s scramble|unscramble <input> <output>\n", argv[0]);
        return 1;
    }
    std::ifstream input(argv[2], std::ios::binary);
    if (!input)
    {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    std::string why = "the file is too short";
    const std::optional<std::string> result = std::string_view(argv[1]) == "scramble"
                                                  ? sim::scramble_Qovr_Config(text.str(), {}, &why)
                                                  : sim::unscramble_Qovr_Config(text.str());
    if (!result.has_value())
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
        return 1;
    }
    std::FILE* output = std::fopen(argv[3], "wbx");
    if (output == nullptr)
    {
        std::fprintf(stderr, "%s: cannot create %s (it must not exist)\n", argv[0], argv[3]);
        return 1;
    }
    const bool written = std::fwrite(result->data(), 1, result->size(), output) == result->size();
    return std::fclose(output) == 0 && written ? 0 : 1;
}
