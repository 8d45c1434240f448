/*
 * Decides whether a directory can be altered only by its owner or root, by checking every
 * directory from "/" down to it. internal_OS_Is_Directory_Secure validates the path and the link
 * count, then chain_Is_Secure examines each element with lstat. A plain element is judged by type,
 * owner and write bits; a symbolic link sends its target back through
 * internal_OS_Is_Directory_Secure with the count raised by one. The first failure ends the walk
 * with false and a message for outputError.
 */
#include "directory_security.h"

#include "host_seams.h"
#include "os_info.h"
#include "secure_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{
// Kept apart from sudoUid because 0 there is a valid cached answer meaning "none".
bool sudoUidRead = false;
uint32_t sudoUid = 0;

// The user id named by SUDO_UID, read once per run (0 when there is none).
uint32_t get_sudo_uid()
{
    if (!sudoUidRead)
    {
        // Set before the lookup, so a missing or unusable value is not looked up again either.
        sudoUidRead = true;
        char* value = nullptr;
        // The digit test turns away a leading sign or blank, which strtoul would accept: "-1"
        // would otherwise be converted to a huge unsigned number.
        if (get_Environment_Variable("SUDO_UID", &value) == ENV_VAR_SUCCESS &&
            std::isdigit(static_cast<unsigned char>(value[0])) != 0)
        {
            // strtoul reports overflow only through errno, so an old value must be removed first.
            // Where unsigned long has 64 bits, the UINT32_MAX test catches what still fits there
            // but not in a user id.
            errno = 0;
            const unsigned long parsed = std::strtoul(value, nullptr, 10);
            sudoUid = errno == 0 && parsed <= UINT32_MAX ? static_cast<uint32_t>(parsed) : 0;
        }
        std::free(value);
    }
    return sudoUid;
}

// The directory holding path, as dirname gives it ("/" above a top entry).
std::string parent_Of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    // Skips a run of slashes: for "/a//b" the last slash is at 3 and the last other character
    // before it at 1, giving "/a". For "/usr" there is none, giving "/".
    const size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

// The directories from the root down to path (path last).
std::vector<std::string> directory_Chain(std::string path)
{
    // Without this, "/a/b/" would yield "/a/b" as its own parent and be listed twice. A lone "/"
    // is kept.
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    std::vector<std::string> chain;
    for (std::string element = path;; element = parent_Of(element))
    {
        chain.push_back(element);
        // The parent of "/" is "/" again, so the walk must stop here. "/a/b" collects "/a/b",
        // "/a", "/", which is then reversed.
        if (element == "/" || element == "//" || element == ".")
        {
            break;
        }
    }
    return {chain.rbegin(), chain.rend()};
}

// Checks one element of the chain (not a symbolic link) for owner and
// permissions.
bool element_Is_Secure(const std::string& directory, const struct stat& info, char** outputError)
{
    if (!S_ISDIR(info.st_mode))
    {
        set_Secure_File_Message(outputError, "Error: %s is not a directory. Cannot verify for secure path.\n", directory.c_str());
        return false;
    }
    const uint32_t owner = info.st_uid;
    const uint32_t user = host_Services().getEuid();
    // Root may own any element, since it can change the tree anyway. The inner test runs only for
    // a foreign owner: with effective uid 0 and SUDO_UID 1000, owner 1000 passes and 1001 fails;
    // without SUDO_UID, root accepts only root's directories.
    if (owner != user && owner != 0)
    {
        // Running as root through sudo, the invoking user's folders count as its own.
        const uint32_t shownUser = user != 0 ? user : get_sudo_uid();
        if (user != 0 || shownUser == 0 || shownUser != owner)
        {
            set_Secure_File_Message(outputError,
                                    "Error: Directory (%s) owned by someone other than user or root. Owner: %u "
                                    "Current User: %u. Recommended action: \"chown %u:%u %s\"\n",
                                    directory.c_str(), owner, shownUser, shownUser, shownUser, directory.c_str());
            return false;
        }
    }
    // No other bit counts: the sticky bit does not make a shared folder safe.
    if ((info.st_mode & S_IWGRP) != 0)
    {
        set_Secure_File_Message(outputError,
                                "Error: Directory (%s) writable by group. Disable write permissions for groups. "
                                "Recommended action: \"chmod u=rwx,g=rx,o=rx %s\"\n",
                                directory.c_str(), directory.c_str());
        return false;
    }
    if ((info.st_mode & S_IWOTH) != 0)
    {
        set_Secure_File_Message(outputError,
                                "Error: Directory (%s) writable by others. Disable write permissions for others. "
                                "Recommended action: \"chmod u=rwx,g=rx,o=rx %s\"\n",
                                directory.c_str(), directory.c_str());
        return false;
    }
    return true;
}

// Follows one link by reading its text and checking that path from the root. The text is passed on
// unchanged, so a link with a relative target is refused by the leading "/" test.
bool link_Target_Is_Secure(const std::string& link, const struct stat& info, unsigned int numLinks,
                           char** outputError)
{
    if (info.st_size < 0)
    {
        set_Secure_File_Message(outputError,
                    "Error: Invalid link size for %s. The size of the symbolic link is negative, which indicates a "
                    "potential filesystem issue.\n",
                    link.c_str());
        return false;
    }
    // One byte more than lstat reported, so that a full buffer is a sign of truncation: for a size
    // of 10 the buffer holds 11, and a result of 11 means the link has grown since.
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length < 0)
    {
        set_Secure_File_Message(outputError,
                    "Error: Failed to read the symbolic link for %s. Please check the path and ensure the link exists "
                    "and is accessible.\n",
                    link.c_str());
        return false;
    }
    if (static_cast<size_t>(length) >= target.size())
    {
        set_Secure_File_Message(outputError,
                    "Error: The symbolic link for %s is truncated. The link is too long to be read completely.\n",
                    link.c_str());
        return false;
    }
    // readlink writes no NUL and returns the length, so the string is cut to exactly what was
    // read.
    target.resize(static_cast<size_t>(length));
    return internal_OS_Is_Directory_Secure(target.c_str(), numLinks + 1, outputError);
}

bool chain_Is_Secure(const char* fullpath, unsigned int numLinks, char** outputError)
{
    // Parents matter as much as the last directory: whoever can write to one of them can rename
    // the next element and put another in its place.
    for (const std::string& element : directory_Chain(fullpath))
    {
        struct stat info {};
        // lstat rather than stat, so that a link shows up as a link and its target gets a check of
        // its own.
        if (lstat(element.c_str(), &info) != 0)
        {
            set_Secure_File_Message(outputError,
                        "Error: Failed to read file status for %s. This operation is necessary to retrieve ownership "
                        "and permission details. Please check the path and ensure you have the required "
                        "permissions.\n",
                        element.c_str());
            return false;
        }
        const bool secure = S_ISLNK(info.st_mode) ? link_Target_Is_Secure(element, info, numLinks, outputError)
                                                  : element_Is_Secure(element, info, outputError);
        if (!secure)
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool internal_OS_Is_Directory_Secure(const char* fullpath, unsigned int numLinks, char** outputError)
{
    if (fullpath == nullptr || fullpath[0] != '/')
    {
        set_Secure_File_Message(outputError, "%s", "Error: Full path must start with \"/\".\n");
        return false;
    }
    // Counts nesting depth, not the links in one path: siblings in a chain get the same count.
    // Links that point at each other end here instead of recursing forever.
    if (numLinks >= MAX_DIRECTORY_SYMLINKS)
    {
        set_Secure_File_Message(outputError, "Error: Too many symbolic links (must be fewer than %d links)\n",
                                MAX_DIRECTORY_SYMLINKS);
        return false;
    }
    // The strings and the vector can throw; running out of memory becomes a refusal instead of an
    // exception for the caller.
    try
    {
        return chain_Is_Secure(fullpath, numLinks, outputError);
    }
    catch (const std::bad_alloc&)
    {
        set_Secure_File_Message(outputError, "%s",
                                "Error: Unable to allocate memory for directory validation. Please ensure "
                                "sufficient memory is available and try again.\n");
        return false;
    }
}

bool os_Is_Directory_Secure(const char* fullpath, char** outputError)
{
    return internal_OS_Is_Directory_Secure(fullpath, 0, outputError);
}
