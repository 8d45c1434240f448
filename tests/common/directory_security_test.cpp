/*
 * Builds real folders, files and links in a scratch directory and checks which paths
 * os_Is_Directory_Secure accepts and the exact message for those it refuses. refusal_Of turns each
 * check into a string, empty for a pass, which the tests compare with text from writable_By and
 * owned_By_Other. Ownership tests need real root to hand folders to other users, then replace the
 * user id and environment seen by the checked code through the host services.
 */
#include "directory_security.h"

#include <gtest/gtest.h>

#include "host_fakes.h"
#include "scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The message of a refused path ("" when it passed).
std::string refusal_Of(const std::string& path)
{
    // Starts as null so that a pass, which sets no message, reads as an empty text. A message that
    // is set belongs to the caller and is released with free.
    char* message = nullptr;
    const bool secure = os_Is_Directory_Secure(path.c_str(), &message);
    std::string text = message != nullptr ? message : "";
    std::free(message);
    // Verdict and message must agree: a refusal without a text, or a pass with one, fails here for
    // whichever test made the call.
    EXPECT_EQ(secure, text.empty()) << path;
    return text;
}

std::string make_Dir(const std::string& path, mode_t mode)
{
    // The mode goes through chmod because mkdir masks its mode with the umask: with umask 022, a
    // requested 0777 would become 0755 and the folder would no longer be writable by others.
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    return path;
}

std::string writable_By(const char* who, const std::string& dir)
{
    // The message names the class twice in different forms: "writable by group" but "permissions
    // for groups", while "others" stays the same.
    const std::string what = std::strcmp(who, "group") == 0 ? "groups" : "others";
    return "Error: Directory (" + dir + ") writable by " + who + ". Disable write permissions for " + what +
           ". Recommended action: \"chmod u=rwx,g=rx,o=rx " + dir + "\"\n";
}

std::string owned_By_Other(const std::string& dir, unsigned owner, unsigned user)
{
    const std::string u = std::to_string(user);
    return "Error: Directory (" + dir + ") owned by someone other than user or root. Owner: " + std::to_string(owner) +
           " Current User: " + u + ". Recommended action: \"chown " + u + ":" + u + " " + dir + "\"\n";
}

// Answers given by fake_Euid and fake_Env. They keep their value between tests, so a test sets
// what it needs before it runs the check.
uid_t fakeEuid = 0;
const char* fakeSudoUid = nullptr;
uid_t fake_Euid()
{
    return fakeEuid;
}
const char* fake_Env(const char* name)
{
    // Every other variable looks unset, so the real environment cannot influence the result.
    return std::strcmp(name, "SUDO_UID") == 0 ? fakeSudoUid : nullptr;
}
} // namespace

TEST(DirectoryRule, AcceptsTheRootAndAProperChain)
{
    EXPECT_EQ(refusal_Of("/"), "");
    const std::string scratch = make_Test_Scratch_Dir();
    ASSERT_FALSE(scratch.empty());
    // The scratch directory passes only if the folders above it pass too, so this also checks the
    // place where the tests run.
    EXPECT_EQ(refusal_Of(scratch), "");
    EXPECT_EQ(refusal_Of(make_Dir(scratch + "/reports", 0755)), "");
}

TEST(DirectoryRule, RefusesDirectoriesWritableByGroupOrOthers)
{
    const std::string scratch = make_Test_Scratch_Dir();
    const struct
    {
        const char* name;
        mode_t mode;
        // The class the message names. Mode 0775 sets the group's write bit (020), 0703 only that
        // of others (002), and 0777 sets both.
        const char* who;
    } cases[] = {
        {"sticky-shared", 01777, "group"},  // the sticky bit does not help
        {"group", 0775, "group"},
        {"both", 0777, "group"},  // the group test comes first
        {"others-only", 0703, "others"},
    };
    for (const auto& c : cases)
    {
        const std::string dir = make_Dir(scratch + "/" + c.name, c.mode);
        EXPECT_EQ(refusal_Of(dir), writable_By(c.who, dir));
        // Everything below a refused directory is refused for its sake.
        EXPECT_EQ(refusal_Of(make_Dir(dir + "/inner", 0755)), writable_By(c.who, dir));
    }
}

TEST(DirectoryRule, RefusesWhatIsNoDirectoryOrCannotBeRead)
{
    const std::string scratch = make_Test_Scratch_Dir();
    EXPECT_EQ(refusal_Of("relative/path"), "Error: Full path must start with \"/\".\n");
    EXPECT_EQ(refusal_Of(""), "Error: Full path must start with \"/\".\n");
    // Only the first absent component is named: the path asked for is missing/deeper, but the
    // message stops at missing.
    const std::string missing = scratch + "/missing";
    EXPECT_EQ(refusal_Of(missing + "/deeper"),
              "Error: Failed to read file status for " + missing +
                  ". This operation is necessary to retrieve ownership and permission details. Please check the path "
                  "and ensure you have the required permissions.\n");
    const std::string file = scratch + "/plain";
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_EQ(refusal_Of(file), "Error: " + file + " is not a directory. Cannot verify for secure path.\n");
}

TEST(DirectoryRule, FollowsSymbolicLinksToAbsoluteTargetsOnly)
{
    const std::string scratch = make_Test_Scratch_Dir();
    const std::string target = make_Dir(scratch + "/target", 0755);
    ASSERT_EQ(symlink(target.c_str(), (scratch + "/absolute").c_str()), 0);
    EXPECT_EQ(refusal_Of(scratch + "/absolute"), "");
    // The link's target is judged, not the link.
    const std::string open = make_Dir(scratch + "/open", 0777);
    ASSERT_EQ(symlink(open.c_str(), (scratch + "/to-open").c_str()), 0);
    EXPECT_EQ(refusal_Of(scratch + "/to-open"), writable_By("group", open));
    // The target exists beside the link, but its text does not start with a slash, so it gets the
    // same message as a relative path passed in directly.
    ASSERT_EQ(symlink("target", (scratch + "/relative").c_str()), 0);
    EXPECT_EQ(refusal_Of(scratch + "/relative"), "Error: Full path must start with \"/\".\n");

    // Links inside links: four are followed, the fifth is refused.
    std::string previous = target;
    for (int i = 1; i <= 5; ++i)
    {
        // chain1 points to target and each later link to the one before it, so chain3 takes three
        // links to reach the folder and chain5 takes five.
        const std::string link = scratch + "/chain" + std::to_string(i);
        ASSERT_EQ(symlink(previous.c_str(), link.c_str()), 0);
        previous = link;
        EXPECT_EQ(refusal_Of(link), i < 5 ? "" : "Error: Too many symbolic links (must be fewer than 5 links)\n")
            << i << " links";
    }
}

TEST(DirectoryRule, OwnerMustBeTheUserOrRoot)
{
    // Asks the system itself, not the host services, because the chown below needs real
    // privileges.
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const std::string scratch = make_Test_Scratch_Dir();
    const std::string theirs = make_Dir(scratch + "/theirs", 0755);
    ASSERT_EQ(chown(theirs.c_str(), 1001, 1001), 0);
    ScopedHostServices host;
    host.services.getEuid = fake_Euid;
    // Only the checked code sees user 1000. The process stays root, so the later chown still
    // works.
    fakeEuid = 1000;
    EXPECT_EQ(refusal_Of(theirs), owned_By_Other(theirs, 1001, 1000));
    // A user's own folders and root's pass.
    const std::string mine = make_Dir(scratch + "/mine", 0755);
    ASSERT_EQ(chown(mine.c_str(), 1000, 1000), 0);
    EXPECT_EQ(refusal_Of(mine), "");
    // Created by this process as root, so it passes through the root half of the rule while the
    // user is 1000.
    EXPECT_EQ(refusal_Of(scratch), "");
}

namespace
{
// In a child process (SUDO_UID is read once per run): exits 0 when, running
// as root with SUDO_UID given, a folder of that user passes and another
// user's is refused in its name.
[[noreturn]] void check_Sudo_User(const std::string& scratch, const char* sudoUid, unsigned shownUser,
                                  bool mineAllowed)
{
    // Replaced only in the child process, which leaves through std::exit, so nothing has to be
    // restored.
    ScopedHostServices host;
    host.services.getEuid = fake_Euid;
    host.services.getEnv = fake_Env;
    fakeEuid = 0;
    fakeSudoUid = sudoUid;
    const std::string mine = scratch + "/sudo-user";
    const std::string theirs = scratch + "/other-user";
    char* message = nullptr;
    const bool mineOk = os_Is_Directory_Secure(mine.c_str(), &message) == mineAllowed;
    // The refusal is tested first, so the message is compared only when this call has set one. The
    // comparison is by content, since one side is a std::string.
    const bool theirsRefused = !os_Is_Directory_Secure(theirs.c_str(), &message) &&
                               message == owned_By_Other(theirs, 1001, shownUser);
    std::exit(mineOk && theirsRefused ? 0 : 1);
}
} // namespace

TEST(DirectoryRuleDeathTest, RunningAsRootTheSudoUsersFoldersCount)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to give folders to other users";
    }
    const std::string scratch = make_Test_Scratch_Dir();
    ASSERT_EQ(chown(make_Dir(scratch + "/sudo-user", 0755).c_str(), 1000, 1000), 0);
    ASSERT_EQ(chown(make_Dir(scratch + "/other-user", 0755).c_str(), 1001, 1001), 0);
    // With SUDO_UID 1000, folders of user 1000 pass and the message shows 1000 as the current
    // user. Unset or not a number, it leaves user 0, so the folder of user 1000 is refused as
    // well. Each case gets its own child, because a value read once would otherwise carry over to
    // the next.
    EXPECT_EXIT(check_Sudo_User(scratch, "1000", 1000, true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(check_Sudo_User(scratch, nullptr, 0, false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(check_Sudo_User(scratch, "junk", 0, false), testing::ExitedWithCode(0), "");
}
