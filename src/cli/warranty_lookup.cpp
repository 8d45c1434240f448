/*
 * Prints a curl command line that asks the warranty service about one drive; nothing here runs it.
 * The one-argument function passes the host and token from the settings to the three-argument one.
 * That one tests both first, so a false answer means that nothing was printed. The serial number
 * is escaped on its way into the URL, while the token is only tested: the line carries the name of
 * its variable.
 */
#include "warranty_lookup.h"

#include "orvik_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace
{
// A host name and a bearer token of 28 letters and digits with one underscore.
bool is_Warranty_Host(std::string_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ':';
    });
}

bool is_Warranty_Token(std::string_view token)
{
    return token.size() == 28 && std::count(token.begin(), token.end(), '_') == 1 &&
           std::all_of(token.begin(), token.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

std::string url_Safe(const char* text)
{
    std::string safe;
    for (const char* c = text; *c != '\0'; ++c)
    {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char above 127 can have.
        const unsigned char character = static_cast<unsigned char>(*c);
        if (std::isalnum(character) != 0 || character == '.' || character == '-' || character == '_')
        {
            safe += static_cast<char>(character);
        }
        else
        {
            // Holds the percent sign, two hex digits and the terminator: a space becomes %20, a
            // slash %2F.
            char escaped[4] = {};
            std::snprintf(escaped, sizeof(escaped), "%%%02X", character);
            safe += escaped;
        }
    }
    return safe;
}
} // namespace

bool print_Warranty_Lookup_Command(std::string_view host, std::string_view token, const char* serialNumber)
{
    // An empty setting fails here too, by the length tests.
    if (!is_Warranty_Host(host) || !is_Warranty_Token(token))
    {
        return false;
    }
    // The token is a secret of the deployment: the line names the setting,
    // and the shell puts the token in from the environment.
    std::printf("curl -s https://%.*s/nio/cid-nas-productlookup-api/1.0.0/getServiceWarrantyNRescueContract/%s -H "
                "\"Authorization: Bearer $%s\"",
                static_cast<int>(host.size()), host.data(), url_Safe(serialNumber != nullptr ? serialNumber : "").c_str(),
                WARRANTY_TOKEN_VARIABLE);
    return true;
}

bool print_Warranty_Lookup_Command(const char* serialNumber)
{
    return print_Warranty_Lookup_Command(orvik_settings::WARRANTY_SERVICE_HOST, orvik_settings::WARRANTY_SERVICE_TOKEN,
                                         serialNumber);
}
