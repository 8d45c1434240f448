// Fake host services and a host root for one test; both restored at the end.
#pragma once

#include "host_seams.h"

#include <string>

class ScopedHostServices
{
public:
    ScopedHostServices() : services(real_Host_Services()) { set_Host_Services(&services); }
    ~ScopedHostServices() { set_Host_Services(nullptr); }
    ScopedHostServices(const ScopedHostServices&) = delete;
    ScopedHostServices& operator=(const ScopedHostServices&) = delete;

    // Members changed here take effect at once (the pointer stays installed).
    tHostServices services;
};

class ScopedHostRoot
{
public:
    explicit ScopedHostRoot(const std::string& root) { set_Host_Root_Prefix(root); }
    ~ScopedHostRoot() { set_Host_Root_Prefix(""); }
    ScopedHostRoot(const ScopedHostRoot&) = delete;
    ScopedHostRoot& operator=(const ScopedHostRoot&) = delete;
};
