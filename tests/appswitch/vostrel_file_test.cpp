// Reading configuration files and replacing them whole.
#include "conf_file_fixture.h"
#include "scratch_dir.h"
#include "vostrel_conf.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
// The two texts differ only in the value of APP_ENABLE, so comparing a written file with CHANGED
// also shows that comments, blank lines and the other section were kept.
const std::string ORIGINAL = "# app settings\n[app]\nAPP_ENABLE = no\nLEVEL = 3\n\n[other]\nX = 1\n";
const std::string CHANGED = "# app settings\n[app]\nAPP_ENABLE = yes\nLEVEL = 3\n\n[other]\nX = 1\n";

Tree read_Tree(const std::string& path)
{
    _T_STR_SECT_NODE_* tree = nullptr;
    // A fatal assertion cannot be used in a function that returns a value, so a failed read is
    // recorded here and callers check the tree for null before using it.
    EXPECT_EQ(Read_Conf_File(path.c_str(), &tree), 0) << path;
    return Tree(tree);
}

// The original file read and changed to APP_ENABLE = yes, not yet written.
Tree changed_Tree(const std::string& path)
{
    Tree tree = read_Tree(path);
    if (tree != nullptr)
    {
        EXPECT_EQ(Set_Pair_String_Value(&tree->pairs, "APP_ENABLE", "yes"), 0);
    }
    return tree;
}
} // namespace

TEST(VostrelFile, ReadFailsCleanlyOnWhatIsNotAConfigurationFile)
{
    const std::string dir = make_Test_Scratch_Dir();
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder");
    // One byte over the limit, the smallest size that has to be refused.
    write_File_Text(dir + "/large", std::string(VOSTREL_MAX_FILE_SIZE + 1, '#'));
    write_File_Text(dir + "/good", ORIGINAL);

    struct Case
    {
        std::string path;
        int rc;
    };
    const Case cases[] = {
        {dir + "/missing", -ENOENT},
        {dir + "/folder", -EINVAL},
        {fifo, -EINVAL}, // and does not wait for a writer
        {dir + "/large", -EFBIG},
    };
    for (const Case& test : cases)
    {
        _T_STR_SECT_NODE_* tree = nullptr;
        EXPECT_EQ(Read_Conf_File(test.path.c_str(), &tree), test.rc) << test.path;
        EXPECT_EQ(tree, nullptr) << test.path;
    }

    // A file the user may not read.
    const FileFault denied(eFileStep::OPEN_READ, EACCES);
    _T_STR_SECT_NODE_* tree = nullptr;
    // The file itself is readable and well formed, so the planned error is the only cause of
    // failure. This also works for root, whom file permissions would not stop.
    EXPECT_EQ(Read_Conf_File((dir + "/good").c_str(), &tree), -EACCES);
    EXPECT_EQ(tree, nullptr);
}

TEST(VostrelFile, WriteReplacesTheFileKeepingModeOwnerAndNeighbours)
{
    const std::string dir = make_Test_Scratch_Dir();
    const std::string path = dir + "/.config";
    // Mode 0640 differs from the 0644 of a new file, so a replacement that forgot to copy the old
    // mode would show.
    write_File_Text(path, ORIGINAL, 0640);
    // As root the file can belong to someone else, as it may on the NAS.
    const bool otherOwner = chown(path.c_str(), 4321, 4322) == 0;

    const Tree tree = changed_Tree(path);
    ASSERT_NE(tree, nullptr);
    {
        // The changed text is 63 bytes long, so at 3 bytes a call it takes at least 21 writes; a
        // writer that did not continue after a short write would leave the file cut off.
        const ShortWrites fewBytesAtATime(3);
        ASSERT_EQ(Write_Conf_File(path.c_str(), tree.get()), 0);
    }
    EXPECT_EQ(read_File_Text(path), CHANGED);
    EXPECT_EQ(file_Mode(path), 0640);
    // The single name also shows that no temporary file stays behind.
    EXPECT_EQ(folder_Entries(dir), std::vector<std::string>{".config"});
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    if (otherOwner)
    {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }

    // A new file gets mode 0644.
    const std::string fresh = dir + "/fresh";
    ASSERT_EQ(Write_Conf_File(fresh.c_str(), tree.get()), 0);
    EXPECT_EQ(read_File_Text(fresh), CHANGED);
    EXPECT_EQ(file_Mode(fresh), 0644);
}

TEST(VostrelFile, AWriteThroughASymbolicLinkIsRefused)
{
    // A link planted at the configuration path must not get the write to
    // rewrite the file it points to.
    const std::string dir = make_Test_Scratch_Dir();
    const std::string target = dir + "/passwd";
    const std::string link = dir + "/.config";
    const std::string accounts = "root:x:0:0:root:/root:/bin/sh\n";
    write_File_Text(target, accounts, 0600);
    // The relative target is resolved from the link's own folder, so it names the passwd file
    // beside it.
    ASSERT_EQ(symlink("passwd", link.c_str()), 0);

    // Reading through the link works, and the line without an equals sign is simply kept. The tree
    // then differs from the target, so a write that followed the link would change the accounts
    // text.
    const Tree tree = changed_Tree(link);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Write_Conf_File(link.c_str(), tree.get()), -ELOOP);
    // A rename onto this path would have put a plain file in the link's place, so the link must
    // still be one.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_File_Text(target), accounts);
    EXPECT_EQ(folder_Entries(dir), (std::vector<std::string>{".config", "passwd"}));
}

TEST(VostrelFile, FailedWriteLeavesTheOldFileAsItWas)
{
    const std::string dir = make_Test_Scratch_Dir();
    const std::string path = dir + "/.config";
    struct Case
    {
        eFileStep step;
        int error;
        int rc;
    };
    // The result is the planned errno negated. The write that takes nothing sets no error of its
    // own, and must be reported as -EIO rather than as success or by trying forever.
    const Case cases[] = {
        {eFileStep::MAKE_TEMP, EACCES, -EACCES}, // a folder the user may not write
        {eFileStep::WRITE, ENOSPC, -ENOSPC},
        {eFileStep::WRITE, 0, -EIO},             // a write that takes nothing
        {eFileStep::FCHOWN, EPERM, -EPERM},
        {eFileStep::FCHMOD, EPERM, -EPERM},
        {eFileStep::FSYNC, EIO, -EIO},
        {eFileStep::CLOSE, EIO, -EIO},
        {eFileStep::RENAME, EXDEV, -EXDEV},
    };
    for (const Case& test : cases)
    {
        // Each round starts from a fresh text and mode, so one case cannot hide damage done by an
        // earlier one.
        write_File_Text(path, ORIGINAL, 0640);
        // The file is first given an owner other than the test's own, so that replacing it calls
        // for a change of owner and the planned error has a call to hit.
        if (test.step == eFileStep::FCHOWN && chown(path.c_str(), 4321, 4322) != 0)
        {
            continue; // only root can give the file another owner
        }
        const Tree tree = changed_Tree(path);
        ASSERT_NE(tree, nullptr);
        {
            // The tree is read before the fault begins, and the fault ends with this block, so
            // only the write meets it.
            const FileFault fault(test.step, test.error);
            EXPECT_EQ(Write_Conf_File(path.c_str(), tree.get()), test.rc) << static_cast<int>(test.step);
        }
        EXPECT_EQ(read_File_Text(path), ORIGINAL) << static_cast<int>(test.step);
        EXPECT_EQ(file_Mode(path), 0640) << static_cast<int>(test.step);
        // A temporary file left after a failure would appear as a second name.
        EXPECT_EQ(folder_Entries(dir), std::vector<std::string>{".config"}) << static_cast<int>(test.step);
    }
}

// The same refusal from the real system: a user other than root writing in
// a folder only root may change.
TEST(VostrelFile, WriteAsAnotherUserInAFolderItMayNotChange)
{
    const std::string dir = make_Test_Scratch_Dir();
    const std::string folder = dir + "/etc";
    const std::string path = folder + "/.config";
    std::filesystem::create_directory(folder);
    write_File_Text(path, ORIGINAL, 0644);
    // Without write permission on the folder no file can be created or renamed in it, even though
    // the old file itself is readable.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Writable again afterwards, so that the next run can clear the scratch folder.
    const std::unique_ptr<const char, void (*)(const char*)> reopen(folder.c_str(),
                                                                   [](const char* name) { chmod(name, 0755); });

    const Tree tree = changed_Tree(path);
    ASSERT_NE(tree, nullptr);
    int rc = 0;
    if (geteuid() != 0)
    {
        rc = Write_Conf_File(path.c_str(), tree.get());
    }
    else
    {
        // Root is not held back by the folder's mode, so a child process gives up its rights and
        // does the write, while the parent stays root for the checks and the clean-up.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const gid_t nobody = 65534;
            // The user is changed last, because after setuid the process may no longer change its
            // groups.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            {
                _exit(255);
            }
            // An exit status holds only 0 to 255, so the result travels negated: -EACCES leaves as
            // EACCES and the parent negates it again. 255 is kept for a failed change of user.
            // Leaving through _exit skips the exit handlers and destructors copied from the
            // parent.
            _exit(-Write_Conf_File(path.c_str(), tree.get()));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 255)
        {
            GTEST_SKIP() << "cannot become another user";
        }
        rc = -WEXITSTATUS(status);
    }
    EXPECT_EQ(rc, -EACCES);
    EXPECT_EQ(read_File_Text(path), ORIGINAL);
    EXPECT_EQ(folder_Entries(folder), std::vector<std::string>{".config"});
}
