// Private scratch folders for tests.
#pragma once

#include <string>
#include <string_view>

// A fresh, empty folder for one test: <scratch root>/<name>, mode 0755.
// The scratch root is the first place whose folders, from / down, are all
// owned by the user or root and writable by neither group nor others, so that
// secure-path checks can pass: under the build tree, else under $HOME/.cache,
// else (for root) under /var/cache. A place that every user may walk down to
// wins over one closed to others, for tests that run programs as another user.
// Fails the calling test (and returns "") when the folder can't be made.
std::string make_Scratch_Dir(std::string_view name);

// The scratch folder named after the running GoogleTest test.
std::string make_Test_Scratch_Dir();
