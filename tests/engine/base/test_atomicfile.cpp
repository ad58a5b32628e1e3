#include "atomicfile.h"

#include "error.h"
#include "readerwriter.h"
#include "screen_settings.h"
#include "settings.h"
#include "test_support.h"
#include "threadpool.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What fsync was asked to flush, and what the file being saved held then.
struct SyncEvent {
    std::string path;
    bool folder;
    bool savedHoldsNewBytes;
};

struct SyncLog {
    std::string saved;
    std::vector<uint8_t> newBytes;
    std::vector<SyncEvent> events;
};

SyncLog *syncLog = nullptr;

} // namespace

// The saves' own fsync, watched: what it flushes, and whether the file that
// is being saved holds its new bytes yet.
extern "C" int fsync(int fd)
{
    if (syncLog) {
        char path[4096];
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        struct stat st;
        SyncEvent event;
        event.path = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
        event.folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        event.savedHoldsNewBytes = readFileBytes(syncLog->saved) == syncLog->newBytes;
        syncLog->events.push_back(event);
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

const Image &photo()
{
    static std::unique_ptr<Image> picture(poMakePhotoLikeImage(90, 70, 5));
    return *picture;
}

ConversionSettings settingsFor(uint32_t type, uint32_t screen, bool interlaced = false)
{
    ConversionSettings s = msxScreenSettings(screen);
    s.ConversionType = type;
    s.InterlacedMode = interlaced ? 1 : 0;
    return s;
}

// What a save with these settings writes into a folder of its own: the bytes
// of each of the names (the save's given name is "pic").
std::vector<std::vector<uint8_t>> savedBytes(const ConversionSettings &s, const std::vector<std::string> &names)
{
    TempDir fresh;
    oWriteImageToFile(&photo(), fresh.file("pic").c_str(), &s, nullptr);
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::string &name : names)
        bytes.push_back(readFileBytes(fresh.file(name)));
    return bytes;
}

bool isZero(const ColorError &e)
{
    return e.errorR == 0.0 && e.errorG == 0.0 && e.errorB == 0.0;
}

std::vector<uint8_t> oldBytes(int i)
{
    return {'o', 'l', 'd', static_cast<uint8_t>('0' + i)};
}

ino_t inodeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file's append-only flag, which lets it be neither replaced nor
// overwritten, even by root; cleared again when the holder goes.
class AppendOnly {
public:
    explicit AppendOnly(std::string path) : path_(std::move(path)) { set_ = bSet(FS_APPEND_FL); }
    ~AppendOnly()
    {
        if (set_)
            bSet(0);
    }
    AppendOnly(const AppendOnly &) = delete;
    AppendOnly &operator=(const AppendOnly &) = delete;
    bool set() const { return set_; }

private:
    bool bSet(int flags)
    {
        const int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int current = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
        current = (current & ~FS_APPEND_FL) | flags;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
        close(fd);
        return done;
    }

    std::string path_;
    bool set_ = false;
};

} // namespace

// While the conversion writes, nothing is on the disk: a save that is
// killed meanwhile leaves no file behind and the file at the name as it was.
TEST(AtomicFile, NothingIsMadeOnTheDiskUntilTheFilesArePutInPlace)
{
    TempDir dir;
    const std::string kept = dir.file("kept.png"), fresh = dir.file("fresh.png");
    ASSERT_TRUE(writeFileBytes(kept, oldBytes(0)));
    const std::vector<std::string> before = folderNames(dir.path());
    const std::string bytes(100000, 'n');
    {
        AtomicFile first, second;
        ASSERT_TRUE(first.bCreate(kept.c_str()));
        ASSERT_TRUE(second.bCreate(fresh.c_str()));
        EXPECT_EQ(folderNames(dir.path()), before);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), first.poStream()), bytes.size());
        ASSERT_EQ(fwrite(bytes.data(), 1, 10, second.poStream()), 10u);
        EXPECT_EQ(folderNames(dir.path()), before);
        EXPECT_EQ(readFileBytes(kept), oldBytes(0));
        ASSERT_TRUE(first.bClose());
        ASSERT_TRUE(second.bClose());
        EXPECT_EQ(folderNames(dir.path()), before);
        // Never put in place: gone with nothing left.
    }
    EXPECT_EQ(folderNames(dir.path()), before);
    EXPECT_EQ(readFileBytes(kept), oldBytes(0));

    AtomicFile first, second;
    ASSERT_TRUE(first.bCreate(kept.c_str()));
    ASSERT_TRUE(second.bCreate(fresh.c_str()));
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), first.poStream()), bytes.size());
    ASSERT_GE(fputs("text", second.poStream()), 0);
    ASSERT_TRUE(first.bClose());
    ASSERT_TRUE(second.bClose());
    AtomicFile *const files[] = {&first, &second};
    const AtomicFile *failed = &first;
    ASSERT_TRUE(bPutInPlace(files, 2, &failed));
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"fresh.png", "kept.png"}));
    EXPECT_EQ(readFileBytes(kept), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(readFileBytes(fresh), (std::vector<uint8_t>{'t', 'e', 'x', 't'}));
}

// The new file reaches the disk before it takes the name, and the folder
// after, so that a power failure leaves the old file or the new one; a file
// written in place is flushed once it holds its new bytes.
TEST(AtomicFile, TheNewBytesReachTheDiskBeforeTheNameAndTheFolderAfter)
{
    const ConversionSettings s = settingsFor(ConversionType::PNG, ScreenMode::Screen8);
    const std::vector<uint8_t> wanted = savedBytes(s, {"pic.png"})[0];
    for (bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "written in place (a second name)" : "replaced");
        TempDir dir;
        const std::string name = dir.file("pic.png");
        ASSERT_TRUE(writeFileBytes(name, oldBytes(0)));
        if (secondName) {
            ASSERT_EQ(link(name.c_str(), dir.file("other.png").c_str()), 0);
        }
        SyncLog log;
        log.saved = name;
        log.newBytes = wanted;
        syncLog = &log;
        oWriteImageToFile(&photo(), name.c_str(), &s, nullptr);
        syncLog = nullptr;
        EXPECT_EQ(readFileBytes(name), wanted);

        std::string seen;
        for (const SyncEvent &e : log.events)
            seen += e.path + (e.folder ? " (folder)" : "") + (e.savedHoldsNewBytes ? " after\n" : " before\n");
        if (secondName) {
            ASSERT_EQ(log.events.size(), 1u) << seen;
            EXPECT_EQ(log.events[0].path, name);
            EXPECT_TRUE(log.events[0].savedHoldsNewBytes);
            continue;
        }
        // The file beside it, then the folder.
        ASSERT_EQ(log.events.size(), 2u) << seen;
        EXPECT_EQ(log.events[0].path.rfind(dir.path() + "/.", 0), 0u) << seen;
        EXPECT_FALSE(log.events[0].folder);
        EXPECT_FALSE(log.events[0].savedHoldsNewBytes) << seen;
        EXPECT_EQ(log.events[1].path, dir.path());
        EXPECT_TRUE(log.events[1].folder);
        EXPECT_TRUE(log.events[1].savedHoldsNewBytes) << seen;
    }
}

// The files beside the names have short names of their own: a save to a
// name of the longest length a name may have works as any other.
TEST(AtomicFile, NamesOfTheLongestLengthAreSaved)
{
    const std::string stem(251, 'n');
    const struct {
        const char *what;
        ConversionSettings settings;
        std::string given;
        std::vector<std::string> files;
    } cases[] = {
        {"PNG, the extension given", settingsFor(ConversionType::PNG, ScreenMode::Screen8), stem + ".png",
         {stem + ".png"}},
        {"PNG, the extension added", settingsFor(ConversionType::PNG, ScreenMode::Screen8), stem, {stem + ".png"}},
        {"SR with its palette file", settingsFor(ConversionType::SR, ScreenMode::Screen5), stem,
         {stem + ".pl5", stem + ".sr5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> shortNames;
        for (const std::string &name : c.files)
            shortNames.push_back("pic" + name.substr(stem.size()));
        const std::vector<std::vector<uint8_t>> wanted = savedBytes(c.settings, shortNames);
        TempDir dir;
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "replacing them" : "new files");
            PipedStderr captured;
            oWriteImageToFile(&photo(), dir.file(c.given).c_str(), &c.settings, nullptr);
            EXPECT_EQ(captured.text(), "");
            EXPECT_EQ(folderNames(dir.path()), c.files);
            for (size_t i = 0; i < c.files.size(); i++)
                EXPECT_EQ(readFileBytes(dir.file(c.files[i])), wanted[i]) << c.files[i].size();
        }
    }
}

// A file with other names is written in place, so that every name sees the
// new bytes (a replacement would leave the others with the old file); on a
// full disk, whose room is reserved before anything is written, it stays as
// it was under every name.
TEST(AtomicFile, AFileWithSeveralNamesGetsTheNewBytesUnderEveryName)
{
    const ConversionSettings png = settingsFor(ConversionType::PNG, ScreenMode::Screen8);
    const ConversionSettings sr = settingsFor(ConversionType::SR, ScreenMode::Screen5);
    const struct {
        const char *what;
        const ConversionSettings *settings;
        std::vector<std::string> files; // as the save names them; the first has a second name
        std::string secondName;         // in the folder "other"
        bool fullDisk;
    } cases[] = {
        {"a PNG file", &png, {"pic.png"}, "other.png", false},
        {"the palette file of an SR pair", &sr, {"pic.pl5", "pic.sr5"}, "colours.pl5", false},
        {"a PNG file on a full disk", &png, {"pic.png"}, "other.png", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<uint8_t>> wanted = savedBytes(*c.settings, c.files);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("other").c_str(), 0755), 0);
        for (size_t i = 0; i < c.files.size(); i++)
            ASSERT_TRUE(writeFileBytes(dir.file(c.files[i]), oldBytes(static_cast<int>(i))));
        const std::string second = dir.file("other/" + c.secondName);
        ASSERT_EQ(link(dir.file(c.files[0]).c_str(), second.c_str()), 0);
        const ino_t inode = inodeOf(second);

        std::string report;
        {
            const FileSizeLimit full(c.fullDisk ? 1000 : RLIM_INFINITY);
            PipedStderr captured;
            oWriteImageToFile(&photo(), dir.file("pic").c_str(), c.settings, nullptr);
            report = captured.text();
        }
        EXPECT_EQ(inodeOf(dir.file(c.files[0])), inode);
        EXPECT_EQ(inodeOf(second), inode);
        EXPECT_EQ(folderNames(dir.file("other")), std::vector<std::string>{c.secondName});
        std::vector<std::string> names = c.files;
        names.push_back("other");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folderNames(dir.path()), names);
        if (c.fullDisk) {
            EXPECT_NE(report.find("Message: Unable to write " + dir.file(c.files[0]) + ".\n" + strerror(EFBIG) + "."),
                      std::string::npos)
                << report;
            EXPECT_EQ(readFileBytes(second), oldBytes(0));
            EXPECT_EQ(readFileBytes(dir.file(c.files[0])), oldBytes(0));
            continue;
        }
        EXPECT_EQ(report, "");
        EXPECT_EQ(readFileBytes(second), wanted[0]);
        for (size_t i = 0; i < c.files.size(); i++)
            EXPECT_EQ(readFileBytes(dir.file(c.files[i])), wanted[i]) << c.files[i];
    }
}

// A file of the set that can be neither replaced nor written (append-only)
// fails the save after the files before it were put in: those are put back,
// whether they were replaced or written in place, and the report says why.
TEST(AtomicFile, ASaveThatFailsPartWayPutsBackTheFilesItHadPutIn)
{
    {
        TempDir probe;
        ASSERT_TRUE(writeFileBytes(probe.file("f"), {1}));
        const AppendOnly flag(probe.file("f"));
        if (!flag.set())
            GTEST_SKIP() << "append-only files need root and a file system that has them";
    }
    const struct {
        const char *what;
        ConversionSettings settings;
        std::vector<std::string> files; // as they are put in place; the last cannot be
        const char *secondName;         // of the first file, which is then written in place
    } cases[] = {
        {"an SR pair", settingsFor(ConversionType::SR, ScreenMode::Screen5), {"pic.pl5", "pic.sr5"}, nullptr},
        {"an interlaced SC pair", settingsFor(ConversionType::SC, ScreenMode::Screen7, true), {"pic.sl7", "pic.sk7"},
         nullptr},
        {"an interlaced SR set, its palette file written in place",
         settingsFor(ConversionType::SR, ScreenMode::Screen5, true),
         {"pic.pi5", "pic.sj5", "pic.si5"},
         "colours.pi5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (size_t i = 0; i < c.files.size(); i++)
            ASSERT_TRUE(writeFileBytes(dir.file(c.files[i]), oldBytes(static_cast<int>(i))));
        if (c.secondName) {
            ASSERT_EQ(link(dir.file(c.files[0]).c_str(), dir.file(c.secondName).c_str()), 0);
        }
        const std::vector<std::string> names = folderNames(dir.path());
        std::vector<ino_t> inodes;
        for (const std::string &name : c.files)
            inodes.push_back(inodeOf(dir.file(name)));
        const std::string last = dir.file(c.files.back());

        ColorError error;
        std::string report;
        {
            const AppendOnly flag(last);
            ASSERT_TRUE(flag.set());
            PipedStderr captured;
            error = oWriteImageToFile(&photo(), dir.file("pic").c_str(), &c.settings, nullptr);
            report = captured.text();
        }
        EXPECT_TRUE(isZero(error));
        EXPECT_NE(report.find("Message: Unable to write " + last + ".\n" + strerror(EPERM) + "."), std::string::npos)
            << report;
        EXPECT_EQ(folderNames(dir.path()), names);
        for (size_t i = 0; i < c.files.size(); i++) {
            EXPECT_EQ(readFileBytes(dir.file(c.files[i])), oldBytes(static_cast<int>(i))) << c.files[i];
            EXPECT_EQ(inodeOf(dir.file(c.files[i])), inodes[i]) << c.files[i];
        }
        if (c.secondName) {
            EXPECT_EQ(readFileBytes(dir.file(c.secondName)), oldBytes(0));
        }
        // Once it may be written, the same save puts every file in.
        EXPECT_FALSE(isZero(oWriteImageToFile(&photo(), dir.file("pic").c_str(), &c.settings, nullptr)));
        std::vector<std::string> sorted = c.files;
        std::sort(sorted.begin(), sorted.end());
        const std::vector<std::vector<uint8_t>> wanted = savedBytes(c.settings, sorted);
        for (size_t i = 0; i < sorted.size(); i++)
            EXPECT_EQ(readFileBytes(dir.file(sorted[i])), wanted[i]) << sorted[i];
    }
}

namespace {

// Users made up for the test: no account needs to exist.
constexpr uid_t kSaver = 4242;
constexpr uid_t kOther = 4343;

struct SaveOutcome {
    bool ran = false; // the child took the saver's ids and saved
    bool saved = false;
    std::string report;
};

// Saves as kSaver (its group as well, and no other) in a child process:
// whether it saved (reported nothing), and what it reported.
SaveOutcome saveAsSaver(const std::string &path, const ConversionSettings &s)
{
    photo();
    SaveOutcome outcome;
    int ends[2];
    if (pipe(ends) != 0)
        return outcome;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(ends[1], 2);
        if (setgroups(0, nullptr) != 0 || setgid(kSaver) != 0 || setuid(kSaver) != 0)
            _exit(3);
        // The pool's threads were not forked with this one.
        vSetThreadCount(1);
        const uint32_t reports = iGetErrorReportCount();
        oWriteImageToFile(&photo(), path.c_str(), &s, nullptr);
        fflush(stderr);
        _exit(iGetErrorReportCount() == reports ? 0 : 1);
    }
    close(ends[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        outcome.report.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return outcome;
    outcome.ran = WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1;
    outcome.saved = WEXITSTATUS(status) == 0;
    return outcome;
}

bool bOwnedBy(const std::string &path, uid_t owner, mode_t mode)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_uid == owner && st.st_gid == owner && (st.st_mode & 07777) == mode;
}

} // namespace

// Where the saver may write a file but not replace it, it is written in
// place and keeps its owner: a file of the saver's own in a folder where
// they may add no file, another user's file that anyone may write in a
// sticky folder (/tmp), and a link to that. Where they may not write it
// either, the save is refused before the conversion, and the report says
// why. The saver is a user made up for the test, which needs root.
TEST(AtomicFile, FilesTheSaverMayWriteButNotReplaceAreWrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "saving as another user needs root, to become that user";
    const ConversionSettings png = settingsFor(ConversionType::PNG, ScreenMode::Screen8);
    const ConversionSettings sr = settingsFor(ConversionType::SR, ScreenMode::Screen5);
    const std::vector<uint8_t> wantedPNG = savedBytes(png, {"pic.png"})[0];
    const std::vector<std::vector<uint8_t>> wantedSR = savedBytes(sr, {"pic.sr5", "pic.pl5"});
    const struct {
        const char *what;
        const ConversionSettings *settings;
        const char *given;
        std::vector<std::string> files;
        std::vector<std::vector<uint8_t>> wanted; // empty: refused, the files as they were
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"the saver's file in a folder where they may add none", &png, "locked/pic.png", {"locked/pic.png"},
         {wantedPNG}, kSaver, 0644},
        {"the saver's SR pair there", &sr, "locked/pic", {"locked/pic.sr5", "locked/pic.pl5"}, wantedSR, kSaver,
         0600},
        {"another user's file that anyone may write, in a sticky folder", &png, "sticky/theirs.png",
         {"sticky/theirs.png"}, {wantedPNG}, kOther, 0666},
        {"a link to it", &png, "home/link.png", {"sticky/theirs.png"}, {wantedPNG}, kOther, 0666},
        {"another user's file that only they may write", &png, "sticky/theirs.png", {"sticky/theirs.png"}, {},
         kOther, 0644},
        {"a new file in the folder where the saver may add none", &png, "locked/new.png", {}, {}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("sticky").c_str(), 01777), 0);
        ASSERT_EQ(chmod(dir.file("sticky").c_str(), 01777), 0);
        ASSERT_EQ(mkdir(dir.file("home").c_str(), 0755), 0);
        ASSERT_EQ(chown(dir.file("home").c_str(), kSaver, kSaver), 0);
        ASSERT_EQ(symlink("../sticky/theirs.png", dir.file("home/link.png").c_str()), 0);
        ASSERT_EQ(lchown(dir.file("home/link.png").c_str(), kSaver, kSaver), 0);
        for (size_t i = 0; i < c.files.size(); i++) {
            const std::string path = dir.file(c.files[i]);
            ASSERT_TRUE(writeFileBytes(path, oldBytes(static_cast<int>(i))));
            ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        const std::vector<std::string> lockedNames = folderNames(dir.file("locked"));
        const std::vector<std::string> stickyNames = folderNames(dir.file("sticky"));

        const SaveOutcome outcome = saveAsSaver(dir.file(c.given), *c.settings);
        ASSERT_TRUE(outcome.ran) << outcome.report;
        EXPECT_EQ(folderNames(dir.file("locked")), lockedNames);
        EXPECT_EQ(folderNames(dir.file("sticky")), stickyNames);
        EXPECT_EQ(folderNames(dir.file("home")), std::vector<std::string>{"link.png"});
        struct stat st;
        ASSERT_EQ(lstat(dir.file("home/link.png").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        for (size_t i = 0; i < c.files.size(); i++)
            EXPECT_TRUE(bOwnedBy(dir.file(c.files[i]), c.owner, c.mode)) << c.files[i];
        if (c.wanted.empty()) {
            EXPECT_FALSE(outcome.saved);
            const std::string tried = dir.file(c.files.empty() ? c.given : c.files[0]);
            EXPECT_NE(outcome.report.find("Message: Unable to create " + tried + ".\n" + strerror(EACCES) + "."),
                      std::string::npos)
                << outcome.report;
            for (size_t i = 0; i < c.files.size(); i++)
                EXPECT_EQ(readFileBytes(dir.file(c.files[i])), oldBytes(static_cast<int>(i))) << c.files[i];
            continue;
        }
        EXPECT_TRUE(outcome.saved) << outcome.report;
        EXPECT_EQ(outcome.report, "");
        for (size_t i = 0; i < c.files.size(); i++)
            EXPECT_EQ(readFileBytes(dir.file(c.files[i])), c.wanted[i]) << c.files[i];
    }
}

// A replacement would give another owner's file the saver's: root's save of
// a user's file keeps the user as its owner, and its group and bits.
TEST(AtomicFile, AnotherOwnersFileKeepsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another owner needs root to make";
    const ConversionSettings png = settingsFor(ConversionType::PNG, ScreenMode::Screen8);
    const std::vector<uint8_t> wanted = savedBytes(png, {"pic.png"})[0];
    TempDir dir;
    const std::string name = dir.file("pic.png");
    ASSERT_TRUE(writeFileBytes(name, oldBytes(0)));
    ASSERT_EQ(chown(name.c_str(), kOther, kSaver), 0);
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    const ino_t inode = inodeOf(name);
    oWriteImageToFile(&photo(), name.c_str(), &png, nullptr);
    EXPECT_EQ(readFileBytes(name), wanted);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kSaver);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"pic.png"});
}
