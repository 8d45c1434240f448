// Private scratch folders for tests.
#pragma once

#include <string>
#include <string_view>

// A fresh, empty folder for one test: <scratch root>/<name>, mode 0755.
// The scratch root lies under the build tree when every folder above it is
// owned by the user or root and writable by neither group nor others;
// otherwise under $HOME/.cache, so that secure-path checks can pass.
// Fails the calling test (and returns "") when the folder can't be made.
std::string make_Scratch_Dir(std::string_view name);

// The scratch folder named after the running GoogleTest test.
std::string make_Test_Scratch_Dir();
