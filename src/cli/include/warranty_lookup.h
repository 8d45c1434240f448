// The warranty look-up command line that both programs print (never run) for
// a drive of the NAS line. The service's host and bearer token are settings
// of the deployment, given when the build is configured; the sources carry no
// value of their own.
#pragma once

// Prints "curl -s https://<host>/.../<serial> -H \"Authorization: Bearer
// <token>\"" without a line feed and answers true; answers false and prints
// nothing when the build names no valid host and token. The serial number is
// percent-encoded outside letters, digits, '.', '-' and '_', so the line is
// safe to paste into a shell.
bool print_Warranty_Lookup_Command(const char* serialNumber);
