#include "orvik_license.h"

#include "orvik_settings.h"

#include <cstdio>
#include <string_view>

// Generated at build time from the published licence texts and the agreement.
extern const std::string_view LICENSE_TEXT_LGPL_3;
extern const std::string_view LICENSE_TEXT_MPL_2_0;
extern const std::string_view LICENSE_TEXT_APACHE_2_0;
extern const std::string_view LICENSE_TEXT_AGREEMENT;

namespace
{
constexpr std::string_view LICENSE_RULE = "===========================================================================\n";

// The notice in front of the MPL: which code it covers and where the text lives.
constexpr std::string_view MPL_NOTICE[] = {
    "SOURCE CODE files of the tessaly-*libs open source project have",
    "been made available to you under the Mozilla Public License 2.0 (MPL).  Mozilla",
    "is the custodian of the Mozilla Public License (\"MPL\"), an open source/free",
    "software license.",
    "",
    "https://www.mozilla.org/en-US/MPL/",
    "",
};

// A line of text followed by a newline.
void put_Line(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// A whole text as it stands (the embedded texts end with their own newline).
void put_Text(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}
} // namespace

void print_LGPL_License()
{
    put_Text(LICENSE_TEXT_LGPL_3);
}

void print_MPL_License(bool withNotice)
{
    if (withNotice)
    {
        for (std::string_view line : MPL_NOTICE)
        {
            put_Line(line);
        }
    }
    put_Text(LICENSE_TEXT_MPL_2_0);
}

void print_Apache_License()
{
    put_Line(LICENSE_RULE);
    put_Text(LICENSE_TEXT_APACHE_2_0);
}

void print_Open_Source_Licenses(const licenseChain& chain)
{
    print_LGPL_License();
    put_Line(LICENSE_RULE);
    print_MPL_License(chain.withMplNotice);
    if (chain.withApache)
    {
        put_Line(LICENSE_RULE);
        print_Apache_License();
    }
}

void print_License_Agreement(const licenseChain& chain)
{
    put_Text(LICENSE_TEXT_AGREEMENT);
    put_Line(std::string(orvik_settings::LICENSE_AGREEMENT_DATE) + "\n");
    put_Line(LICENSE_RULE);
    print_Open_Source_Licenses(chain);
}

std::string get_Build_Year()
{
    constexpr std::string_view date = orvik_settings::BUILD_DATE;
    static_assert(date.size() >= 4);
    return std::string(date.substr(date.size() - 4));
}
