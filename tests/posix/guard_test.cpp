/*
 * Exercises the single-instance guard through CreateMutexA, ReleaseMutex and CloseHandle, which
 * here take a lock file on disk. The fixture points XDG_RUNTIME_DIR and TMPDIR into a fresh folder
 * before each test and puts both back afterwards, so a test can rearrange directories and links
 * freely. The first tests cover taking, holding and freeing the guard; the later ones cover names
 * and places it must refuse, checking both the result and that nothing was created where it
 * shouldn't be. Where a refusal has a reason, guardProblem() is read right after the failed call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Each test gets a private runtime directory of its own.
class Guard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array rather than a pointer to a literal, because mkdtemp overwrites the six X
        // characters in place.
        char pattern[] = "/tmp/velmora-guard-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        runtime = root + "/runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        // Kept apart from the text, since a variable that was unset and one that was set to
        // nothing are restored differently. The text itself is copied because setenv may
        // invalidate what getenv returned.
        hadRuntime = saved != nullptr;
        savedRuntime = saved ? saved : "";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The fallback directory too stays inside this test's own folder.
        const char* savedTmp = std::getenv("TMPDIR");
        hadTmp = savedTmp != nullptr;
        savedTmpDir = savedTmp ? savedTmp : "";
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp) {
            setenv("TMPDIR", savedTmpDir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        if (hadRuntime) {
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Uses lstat, so a symbolic link counts as existing even when its target doesn't.
    static bool exists(const std::string& path)
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }

    std::string root;
    std::string runtime;
    std::string savedRuntime;
    bool hadRuntime = false;
    std::string savedTmpDir;
    bool hadTmp = false;
};

TEST_F(Guard, SecondTakerFindsItHeldUntilReleased)
{
    HANDLE first = CreateMutexA(nullptr, TRUE, "Velmora");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(exists(runtime + "/Velmora.lock"));

    HANDLE second = CreateMutexA(nullptr, TRUE, "Velmora");
    // A guard held elsewhere still yields a handle; only GetLastError tells the two outcomes
    // apart, so it is read straight after the call.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Not its to release.
    EXPECT_FALSE(ReleaseMutex(second));
    CloseHandle(second);

    EXPECT_TRUE(ReleaseMutex(first));
    // The first handle is still open here, so it is the release alone that lets the third taker
    // in, and closing the second handle has not disturbed the first.
    HANDLE third = CreateMutexA(nullptr, TRUE, "Velmora");
    ASSERT_NE(third, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    ReleaseMutex(third);
    CloseHandle(third);
    CloseHandle(first);
}

// There is no ReleaseMutex before the first CloseHandle: closing must be enough.
TEST_F(Guard, ClosingTheHandleFreesTheGuard)
{
    HANDLE first = CreateMutexA(nullptr, TRUE, "Velmora");
    ASSERT_NE(first, nullptr);
    CloseHandle(first);
    HANDLE next = CreateMutexA(nullptr, TRUE, "Velmora");
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    ReleaseMutex(next);
    CloseHandle(next);
}

// The name becomes part of a file name, as "Velmora" gives Velmora.lock, so separators, the empty
// name and the dot names must all yield null.
TEST_F(Guard, NameThatIsAPathIsRefused)
{
    for (const char* name : {"../Velmora", "a/b", "", ".", ".."}) {
        EXPECT_EQ(CreateMutexA(nullptr, TRUE, name), nullptr) << name;
    }
}

TEST_F(Guard, LockFileThatIsALinkIsNotFollowed)
{
    const std::string victim = root + "/victim";
    // The link dangles on purpose: an open that followed it and created the file would make victim
    // appear.
    ASSERT_EQ(symlink(victim.c_str(), (runtime + "/Velmora.lock").c_str()), 0);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, "Velmora"), nullptr);
    EXPECT_FALSE(exists(victim));
    // The failure names the file and why.
    EXPECT_EQ(std::string(guardProblem()), runtime + "/Velmora.lock: a symbolic link, not a file");
}

// Runtime directories that can't be trusted: the guard goes to the user's
// own directory in the temporary directory instead, and nothing is created
// in them.
TEST_F(Guard, UntrustedRuntimeDirectoryIsPassedOver)
{
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const std::string link = root + "/link";
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    const std::string open = root + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (0777 under 022 becomes 0755), so chmod is needed to make
    // the folder really open to everyone.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);

    // The fallback's name ends in the effective user id: for user 1000 it is velmora-1000 under
    // TMPDIR.
    const std::string own = root + "/velmora-" + std::to_string(geteuid());
    for (const std::string& candidate : {link, open, std::string("relative/dir")}) {
        setenv("XDG_RUNTIME_DIR", candidate.c_str(), 1);
        HANDLE guard = CreateMutexA(nullptr, TRUE, "Velmora");
        ASSERT_NE(guard, nullptr) << candidate;
        EXPECT_FALSE(exists(elsewhere + "/Velmora.lock")) << candidate;
        EXPECT_FALSE(exists(open + "/Velmora.lock")) << candidate;
        EXPECT_TRUE(exists(own + "/Velmora.lock")) << candidate;
        ReleaseMutex(guard);
        CloseHandle(guard);
    }
    unsetenv("XDG_RUNTIME_DIR");
    HANDLE guard = CreateMutexA(nullptr, TRUE, "Velmora");
    EXPECT_NE(guard, nullptr);
    ReleaseMutex(guard);
    CloseHandle(guard);
}

// With no runtime directory and a bad fallback there is nowhere left to go, so each call must
// return null. The three stages put a link, an open folder and a plain file at the same path in
// turn.
TEST_F(Guard, FallbackThatIsALinkOrOpenIsRefused)
{
    unsetenv("XDG_RUNTIME_DIR");
    const std::string own = root + "/velmora-" + std::to_string(geteuid());
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), own.c_str()), 0);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, "Velmora"), nullptr);
    EXPECT_FALSE(exists(elsewhere + "/Velmora.lock"));
    EXPECT_EQ(std::string(guardProblem()), own + ": a symbolic link, not a folder");
    ASSERT_EQ(unlink(own.c_str()), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, "Velmora"), nullptr);
    EXPECT_EQ(std::string(guardProblem()), own + ": a folder that is not private to you");
    // Its place taken by a file.
    ASSERT_EQ(rmdir(own.c_str()), 0);
    std::FILE* file = std::fopen(own.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, "Velmora"), nullptr);
    EXPECT_EQ(std::string(guardProblem()), own + ": not a folder");
}

}  // namespace
