// The warranty look-up command line that both programs print (never run) for
// a drive of the NAS line. The service's host and bearer token are settings
// of the deployment, given when the build is configured; the sources carry no
// value of their own.
#pragma once

#include <string_view>

// The environment variable the printed line takes the bearer token from.
inline constexpr const char* WARRANTY_TOKEN_VARIABLE = "ORVIK_WARRANTY_SERVICE_TOKEN";

// Prints "curl -s https://<host>/.../<serial> -H \"Authorization: Bearer
// $ORVIK_WARRANTY_SERVICE_TOKEN\"" without a line feed and answers true;
// answers false and prints nothing when the build names no valid host and
// token. The token itself is never printed: the shell takes it from the
// environment variable of the same name as the build setting. The serial
// number is percent-encoded outside letters, digits, '.', '-' and '_', so
// the line is safe to paste into a shell.
bool print_Warranty_Lookup_Command(const char* serialNumber);

// The same with the host and token given (the build's settings above).
bool print_Warranty_Lookup_Command(std::string_view host, std::string_view token, const char* serialNumber);
