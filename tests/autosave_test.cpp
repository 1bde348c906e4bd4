// Autosave and backup of a module class.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "rokQModule.h"
#include "test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr char kTestSite[] = "tests/autosave_test.cpp";

struct Module : rokModuleClass {
    int32_t count = 3;
    char label[16] = "";
    int32_t blank = 0;
};

// Each test works in a fresh directory of its own, removed afterwards.
class Autosave : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        dir = makeTempDir("rok_autosave_");
        ASSERT_FALSE(dir.empty());
        module = new (kTestSite, 3) Module;
    }
    void TearDown() override {
        delete module;
        removeTree(dir);
        HostTest::TearDown();
    }
    std::vector<std::string> filesInDir() { return filesIn(dir); }
    std::string path(const char* name) { return dir + "/" + name; }
    std::string dir;
    Module* module = nullptr;
};

TEST_F(Autosave, WritesHeaderModuleAndOneLinePerRecordWithoutTrailingBreak) {
    module->AddParam(new rokParam("count", &module->count, -1));
    module->AddParam(new rokParam("label", module->label, -1));
    module->AddParam(new rokParam("blank", PARAM_NOTEXT, &module->blank, -1));
    module->Setup(Text("c"), Text(path("auto.txt")), Text("mod"), nullptr);
    EXPECT_EQ(module->Save(nullptr), 1);
    EXPECT_EQ(readFile(path("auto.txt")),
              withLineBreaks(
                  "// *** Module autosave ***\nmodule = mod\ncount = 3\n//label = \n//blank = "));
}

TEST_F(Autosave, EmptyModuleGivesTwoLinesAndAGivenPathIsNotStored) {
    std::string target = path("given.txt");
    writeFile(target, "old content that is longer than the new one\n\n\n");
    module->Setup(Text("c"), Text(path("default.txt")), Text(""), nullptr);
    EXPECT_EQ(module->Save(Text(target)), 1);
    EXPECT_EQ(readFile(target), withLineBreaks("// *** Module autosave ***\nmodule = "));
    EXPECT_EQ(std::string(module->fileName), path("default.txt"));
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"given.txt"}));
}

TEST_F(Autosave, SaveThatCannotOpenOrWriteReportsFailure) {
    EXPECT_EQ(module->Save(nullptr), 0) << "empty file name";
    EXPECT_EQ(module->Save(Text(path("missing/dir/auto.txt"))), 0);
    EXPECT_EQ(module->Save(Text(dir)), 0) << "a directory";
    EXPECT_TRUE(filesInDir().empty());
#if !defined(_WIN32)
    EXPECT_EQ(module->Save(Text("/dev/full")), 0) << "a failed write is no success";
#endif
}

// A kind-14 formatter that appends its own word to the caller's text.
void appendOwnWord(char* out, void*, int32_t) { std::strcat(out, "own"); }

// The caller's text a formatter is handed is ended and empty, in Save and in PrintParams
// alike, whatever an earlier record's text left in the caller's buffer.
TEST_F(Autosave, AFormatterThatAppendsFindsAnEmptyCallersText) {
    module->count = 123456;
    std::snprintf(module->label, sizeof module->label, "%s", "a longer label");
    module->AddParam(new rokParam("label", module->label, -1));
    module->AddParam(new rokParam("count", &module->count, -1));
    module->AddParam(new rokParam("appends", PARAM_CUSTOMTEXT, nullptr,
                                  reinterpret_cast<intptr_t>(&appendOwnWord)));
    EXPECT_EQ(module->Save(Text(path("a.txt"))), 1);
    EXPECT_EQ(readFile(path("a.txt")),
              withLineBreaks("// *** Module autosave ***\nmodule = \nlabel = a longer "
                             "label\ncount = 123456\nappends = own"));
    module->PrintParams();
    EXPECT_EQ(std::string(qvKernel_ConsoleText()),
              "\n 1: label = a longer label\n 2: count = 123456\n 3: appends = own");
}

TEST_F(Autosave, NullEntriesAreNotSaved) {
    module->AddParam(nullptr);
    module->AddParam(new rokParam("count", &module->count, -1));
    EXPECT_EQ(module->Save(Text(path("a.txt"))), 1);
    EXPECT_EQ(readFile(path("a.txt")),
              withLineBreaks("// *** Module autosave ***\nmodule = \ncount = 3"));
}

const SYSTEMTIME kJanuary5th{2004, 1, 1, 5, 14, 3, 9, 0};

TEST_F(Autosave, BackupCopiesToTheLocalTimeName) {
    std::string source = path("lights.txt");
    writeFile(source, "previous");
    module->Setup(Text("c"), Text(source), Text("m"), nullptr);
    rokPlatform_SetClock(&kJanuary5th);
    EXPECT_NE(module->Backup(), 0);
    EXPECT_EQ(readFile(source + ".2004y01m05d_14_03_09"), "previous");
    module->count = 4;
    module->AddParam(new rokParam("count", &module->count, -1));
    EXPECT_EQ(module->Save(nullptr), 1);
    EXPECT_EQ(readFile(source + ".2004y01m05d_14_03_09"), "previous");
    EXPECT_EQ(readFile(source),
              withLineBreaks("// *** Module autosave ***\nmodule = m\ncount = 4"));
}

TEST_F(Autosave, BackupNameFollowsTheWholePathAfterItsExtension) {
    // On Windows "data\lights.txt" is a file in the folder data; here it is one file name.
    // Either way the suffix follows the whole path text.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
#if defined(_WIN32)
    std::filesystem::create_directory("data");
#endif
    writeFile("data\\lights.txt", "x");
    rokPlatform_SetClock(&kJanuary5th);
    EXPECT_NE(module->backup_file(Text("data\\lights.txt")), 0);
    EXPECT_EQ(readFile("data\\lights.txt.2004y01m05d_14_03_09"), "x");
    std::filesystem::current_path(previous);
}

TEST_F(Autosave, BackupWithTheSystemClockCarriesTheLocalTime) {
    std::string source = path("real.txt");
    writeFile(source, "now");
    std::time_t before = std::time(nullptr);
    EXPECT_NE(module->backup_file(Text(source)), 0);
    // time() may read a coarser clock than the local time does: allow it one second behind.
    std::time_t after = std::time(nullptr) + 1;
    std::vector<std::string> names = filesInDir();
    bool found = false;
    for (std::time_t second = before; second <= after && !found; ++second) {
        std::tm local = *std::localtime(&second);
        char name[64];
        std::snprintf(name, sizeof name, "real.txt.%dy%02dm%02dd_%02d_%02d_%02d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
        found = std::find(names.begin(), names.end(), name) != names.end();
    }
    EXPECT_TRUE(found) << "no backup named for the local time among "
                       << ::testing::PrintToString(names);
}

TEST_F(Autosave, TwoBackupsWithinASecondLeaveOneFileWithTheLaterCopy) {
    std::string source = path("a.txt");
    rokPlatform_SetClock(&kJanuary5th);
    writeFile(source, "first");
    EXPECT_NE(module->backup_file(Text(source)), 0);
    writeFile(source, "second");
    EXPECT_NE(module->backup_file(Text(source)), 0);
    EXPECT_EQ(filesInDir().size(), 2u);
    EXPECT_EQ(readFile(source + ".2004y01m05d_14_03_09"), "second");
}

TEST_F(Autosave, BackupOfMissingFileOrDirectoryFailsAndCreatesNothing) {
    module->Setup(Text("c"), Text(path("none.txt")), Text("m"), nullptr);
    EXPECT_EQ(module->Backup(), 0);
    EXPECT_EQ(module->backup_file(Text(dir)), 0);
    EXPECT_EQ(module->backup_file(nullptr), 0);
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(Autosave, BackupNameThatWouldNotFitIsRefused) {
    rokPlatform_SetClock(&kJanuary5th);
    // With a four-digit year the suffix takes 21 characters: 234 fit, 235 do not.
    std::string fits = dir + "/" + std::string(234 - dir.size() - 1, 'f');
    std::string tooLong = dir + "/" + std::string(235 - dir.size() - 1, 'g');
    writeFile(fits, "ok");
    writeFile(tooLong, "no");
    EXPECT_NE(module->backup_file(Text(fits)), 0);
    EXPECT_EQ(readFile(fits + ".2004y01m05d_14_03_09"), "ok");
    EXPECT_EQ(module->backup_file(Text(tooLong)), 0);
    EXPECT_EQ(filesInDir().size(), 3u) << "nothing copied under a cut name";
    EXPECT_EQ(filesInDir(),
              (std::vector<std::string>{fits.substr(dir.size() + 1),
                                        fits.substr(dir.size() + 1) + ".2004y01m05d_14_03_09",
                                        tooLong.substr(dir.size() + 1)}));
}

TEST_F(Autosave, BackupGoesThroughTheVirtualBackupFile) {
    struct Redirected : Module {
        std::string seen;
        int backup_file(char* p) override {
            seen = p;
            return 42;
        }
    };
    auto* redirected = new (kTestSite, 4) Redirected;
    redirected->Setup(Text("c"), Text("some/path"), Text("m"), nullptr);
    EXPECT_EQ(redirected->Backup(), 42);
    EXPECT_EQ(redirected->seen, "some/path");
    delete redirected;
}

}  // namespace

namespace {

// Saves and backups that fail leave what was there byte for byte, and no file of their own.
class FailedWrites : public Autosave {
protected:
    void SetUp() override {
        Autosave::SetUp();
        module->AddParam(new rokParam("count", &module->count, -1));
        module->AddParam(new rokParam("label", module->label, -1));
        target = path("lights.txt");
        module->Setup(Text("c"), Text(target), Text("m"), nullptr);
        ASSERT_EQ(module->Save(nullptr), 1);
        previous = readFile(target);
        std::snprintf(module->label, sizeof module->label, "%s", "changed");
    }
    void expectPreviousKept() {
        EXPECT_EQ(readFile(target), previous);
        EXPECT_EQ(filesInDir(), (std::vector<std::string>{"lights.txt"}))
            << "a stray file was left";
    }
    std::string target, previous;
};

TEST_F(FailedWrites, FailedReplaceKeepsThePreviousAutosave) {
    rokPlatform_FailReplace(1);
    EXPECT_EQ(module->Save(nullptr), 0);
    expectPreviousKept();
    EXPECT_EQ(module->Save(nullptr), 1) << "the next save goes through";
    EXPECT_NE(readFile(target), previous);
}

// The data is flushed before the rename: a flush that fails leaves the previous file.
TEST_F(FailedWrites, FailedFlushKeepsThePreviousAutosave) {
    rokPlatform_FailFlush(1);
    EXPECT_EQ(module->Save(nullptr), 0);
    expectPreviousKept();
    EXPECT_EQ(module->Save(nullptr), 1) << "the next save goes through";
    EXPECT_NE(readFile(target), previous);
}

#if !defined(_WIN32)
// Once the rename is done, the folder that holds the new name is synced: for a save and for a
// backup's copy alike.
TEST_F(FailedWrites, AReplaceSyncsTheFolderOfTheNewName) {
    int before = rokPlatform_FolderSyncCount();
    EXPECT_EQ(module->Save(nullptr), 1);
    EXPECT_EQ(rokPlatform_FolderSyncCount(), before + 1);
    EXPECT_NE(module->Backup(), 0);
    EXPECT_EQ(rokPlatform_FolderSyncCount(), before + 2);
    rokPlatform_FailReplace(1);
    EXPECT_EQ(module->Save(nullptr), 0);
    EXPECT_EQ(rokPlatform_FolderSyncCount(), before + 2) << "no rename, no sync";
}

// A file-size limit makes a write fail part way, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    struct rlimit previous;
    void (*previousHandler)(int);
};

// Every byte of the new text in turn is the one that does not fit.
TEST_F(FailedWrites, WriteFailureAtEveryByteKeepsThePreviousAutosave) {
    const rlim_t size =
        withLineBreaks("// *** Module autosave ***\nmodule = m\ncount = 3\nlabel = changed").size();
    for (rlim_t limit = 0; limit < size; ++limit) {
        {
            FileSizeLimit full(limit);
            EXPECT_EQ(module->Save(nullptr), 0) << "limit " << limit;
        }
        expectPreviousKept();
        if (HasFailure()) return;
    }
    EXPECT_EQ(module->Save(nullptr), 1);
}

TEST_F(FailedWrites, FailedCopyKeepsAnEarlierBackupOfTheSameSecond) {
    rokPlatform_SetClock(&kJanuary5th);
    ASSERT_NE(module->Backup(), 0);
    const std::string backup = target + ".2004y01m05d_14_03_09";
    ASSERT_EQ(module->Save(nullptr), 1);
    // The copy's first read, its last (the end of the file), its write, and the final replace.
    for (int failure = 0; failure < 4; ++failure) {
        if (failure == 0) rokPlatform_FailCopyRead(1);
        if (failure == 1) rokPlatform_FailCopyRead(2);
        if (failure == 2) rokPlatform_FailCopyWrite(1);
        if (failure == 3) rokPlatform_FailReplace(1);
        EXPECT_EQ(module->Backup(), 0) << "failure " << failure;
        EXPECT_EQ(readFile(backup), previous) << "failure " << failure;
        EXPECT_EQ(filesInDir().size(), 2u) << "a stray file was left, failure " << failure;
    }
    // And every byte of the copy in turn is the one that does not fit.
    const rlim_t size = readFile(target).size();
    for (rlim_t limit = 0; limit < size; ++limit) {
        {
            FileSizeLimit full(limit);
            EXPECT_EQ(module->Backup(), 0) << "limit " << limit;
        }
        EXPECT_EQ(readFile(backup), previous) << "limit " << limit;
        EXPECT_EQ(filesInDir().size(), 2u) << "limit " << limit;
        if (HasFailure()) return;
    }
    EXPECT_NE(module->Backup(), 0);
    EXPECT_EQ(readFile(backup), readFile(target));
}

// A backup's copy has the source's permission bits, a private autosave's a private copy,
// also where an earlier backup of the same second had others.
TEST_F(Autosave, ABackupHasTheSourcesPermissionBits) {
    rokPlatform_SetClock(&kJanuary5th);
    const std::string source = path("lights.txt"), backup = source + ".2004y01m05d_14_03_09";
    writeFile(source, "previous\n");
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
        ASSERT_EQ(chmod(source.c_str(), mode), 0);
        EXPECT_NE(module->backup_file(Text(source)), 0) << std::oct << mode;
        struct stat info;
        ASSERT_EQ(stat(backup.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(readFile(backup), "previous\n");
    }
}

TEST_F(Autosave, OnlyRegularFilesAreBackedUpOrReplaced) {
    std::string fifo = path("fifo"), zero = path("zero");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_EQ(module->backup_file(Text(fifo)), 0) << "a FIFO";
    EXPECT_EQ(module->backup_file(Text(zero)), 0) << "a link to a device";
    EXPECT_EQ(module->Save(Text(fifo)), 0);
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"fifo", "zero"}));
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "a save to a device must never replace it";
}
#endif

TEST_F(Autosave, CutFileNameIsNeverWrittenOrBackedUp) {
    // The 254 characters a 300-character path is cut to name a file that exists.
    std::string longPath = dir + "/" + std::string(300 - dir.size() - 1, 'p');
    std::string cut = longPath.substr(0, 254);
    const bool canHoldIt = cut.size() - dir.size() - 1 <= 250;  // one name component
    module->Setup(Text("c"), Text(longPath), Text("m"), nullptr);
    EXPECT_EQ(std::string(module->fileName), cut);
    if (canHoldIt) writeFile(cut, "someone else's");
    EXPECT_EQ(module->Save(nullptr), 0);
    EXPECT_EQ(module->Backup(), 0);
    EXPECT_EQ(module->backup_file(module->fileName), 0);
    if (canHoldIt) {
        EXPECT_EQ(readFile(cut), "someone else's");
    }
    EXPECT_EQ(filesInDir().size(), canHoldIt ? 1u : 0u);

    // A name that fits, 255 characters included, is written.
    std::string fits = dir + "/" + std::string(255 - dir.size() - 1 - 10, 'q') + "/auto.txtx";
    std::filesystem::create_directory(fits.substr(0, fits.size() - 10));
    ASSERT_EQ(fits.size(), 255u);
    module->Setup(Text("c"), Text(fits), Text("m"), nullptr);
    EXPECT_EQ(module->Save(nullptr), 1);
    EXPECT_EQ(readFile(fits), withLineBreaks("// *** Module autosave ***\nmodule = m"));
}

}  // namespace

#if !defined(_WIN32)
namespace {

// What Save finds at its path.
enum class Target {
    New,            // nothing yet
    Regular,        // a regular file
    Link,           // link.txt, a symbolic link to the regular file lights.txt beside it
    LinkToNothing,  // link.txt, a symbolic link to lights.txt, which does not exist
    LinkChain,      // chain.txt, a link to link.txt, a link to lights.txt, a regular file
    OutsideLink,    // a link in the test's folder to lights.txt in the folder below it
};

// Who saves: this process, or a child without root's overrides (nobody when run as root), so
// that the file's and the folder's permissions hold.
enum class Saver { This, Unprivileged };

constexpr mode_t kPlainMode = 0;  // after: the mode a plain fopen gives, 0666 & ~umask
constexpr int kAsMade = -1;
constexpr int kRoot = 0, kNobody = 65534;

struct SaveCase {
    const char* what;
    Target target;
    mode_t fileMode;    // the existing file's permission bits (the link's target's)
    mode_t folderMode;  // the folder's, set once the files are made
    Saver saver;
    int result;
    bool newText;      // after: the new text; else the old one (no file for a new target)
    mode_t modeAfter;  // the file's permission bits after
    // The existing file's owner and group (one number for both; kAsMade: the test's own), and
    // theirs after (kAsMade: not looked at).
    int owner = kAsMade;
    int ownerAfter = kAsMade;
};

const SaveCase kSaveCases[] = {
    // what                               target           file   folder saver
    //                                    result new text  mode after
    {"a new file", Target::New, 0, 0755, Saver::This, 1, true, kPlainMode},
    {"a regular file", Target::Regular, 0644, 0755, Saver::This, 1, true, 0644},
    {"a read-only file, root may write it", Target::Regular, 0444, 0755, Saver::This, 1, true,
     0444},
    {"a 0600 autosave", Target::Regular, 0600, 0755, Saver::This, 1, true, 0600},
    {"a 0640 file", Target::Regular, 0640, 0755, Saver::This, 1, true, 0640},
    {"a 0754 file", Target::Regular, 0754, 0755, Saver::This, 1, true, 0754},
    {"a link to a 0640 file", Target::Link, 0640, 0755, Saver::This, 1, true, 0640},
    {"a link to a link to a 0600 file", Target::LinkChain, 0600, 0755, Saver::This, 1, true, 0600},
    {"a link from another folder", Target::OutsideLink, 0640, 0755, Saver::This, 1, true, 0640},
    {"a link to nothing yet", Target::LinkToNothing, 0, 0755, Saver::This, 1, true, kPlainMode},
    {"a link to a file this process may not write", Target::Link, 0444, 0777, Saver::Unprivileged,
     0, false, 0444},
    {"a file this process may not write", Target::Regular, 0444, 0777, Saver::Unprivileged, 0,
     false, 0444},
    {"a file it may not write, in a folder it may not write", Target::Regular, 0444, 0555,
     Saver::Unprivileged, 0, false, 0444},
    {"a writable file in a writable folder", Target::Regular, 0666, 0777, Saver::Unprivileged, 1,
     true, 0666},
    {"a writable file in a folder it may not write, written in place", Target::Regular, 0666, 0555,
     Saver::Unprivileged, 1, true, 0666},
    {"a link to a writable file in a folder it may not write", Target::Link, 0666, 0555,
     Saver::Unprivileged, 1, true, 0666},
    {"a writable file in a folder only root may write", Target::Regular, 0666, 0555, Saver::This, 1,
     true, 0666},
    {"a new file in a folder it may not write", Target::New, 0, 0555, Saver::Unprivileged, 0, false,
     0},
    {"a file of another user and group, root keeps them", Target::Regular, 0640, 0755, Saver::This,
     1, true, 0640, kNobody, kNobody},
    {"a link to a file of another user", Target::Link, 0600, 0755, Saver::This, 1, true, 0600,
     kNobody, kNobody},
    {"a set-group-id file of another user keeps its bits", Target::Regular, 02755, 0755,
     Saver::This, 1, true, 02755, kNobody, kNobody},
    {"a writable file of root's, saved by a user who may not give it away", Target::Regular, 0666,
     0777, Saver::Unprivileged, 1, true, 0666, kRoot, kNobody},
    {"a writable file of root's in a folder it may not write, written in place", Target::Regular,
     0666, 0555, Saver::Unprivileged, 1, true, 0666, kRoot, kRoot},
};

const char kOldText[] = "old text\n";

void PrintTo(const SaveCase& row, std::ostream* out) { *out << row.what; }

// Runs module->Save(target) in a child that has dropped root's overrides (nobody, when run as
// root), with a file-size limit when one is given; -1 when that cannot be done.
int saveUnprivileged(rokModuleClass* module, const std::string& dir, const std::string& target,
                     rlim_t sizeLimit = RLIM_INFINITY) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(100);
        if (geteuid() == 0 || access(dir.c_str(), X_OK) != 0) _exit(101);
        if (sizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = sizeLimit;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(102);
        }
        _exit(module->Save(Text(target)));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 0 || code == 1 ? code : -1;
}

class SaveCases : public Autosave, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveCases, ResultBytesAndModeAfterSaveFollowTheTable) {
    const SaveCase& row = GetParam();
    module->AddParam(new rokParam("count", &module->count, -1));
    module->Setup(Text("c"), Text(""), Text("m"), nullptr);
    const std::string folder = path("folder"), file = folder + "/lights.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::vector<std::string> names;
    if (row.target != Target::New && row.target != Target::LinkToNothing) {
        writeFile(file, kOldText);
        if (row.owner != kAsMade) {
            if (geteuid() != 0) GTEST_SKIP() << "only root may make a file of another user";
            ASSERT_EQ(
                chown(file.c_str(), static_cast<uid_t>(row.owner), static_cast<gid_t>(row.owner)),
                0);
        }
        ASSERT_EQ(chmod(file.c_str(), row.fileMode), 0);
        names.push_back("lights.txt");
    }
    std::string saved = file;
    if (row.target == Target::Link || row.target == Target::LinkToNothing ||
        row.target == Target::LinkChain) {
        saved = folder + "/link.txt";
        ASSERT_EQ(symlink("lights.txt", saved.c_str()), 0);
        names.push_back("link.txt");
    }
    if (row.target == Target::LinkChain) {
        saved = folder + "/chain.txt";
        ASSERT_EQ(symlink(std::string(folder + "/link.txt").c_str(), saved.c_str()), 0);
        names.push_back("chain.txt");
    }
    if (row.target == Target::OutsideLink) {
        saved = path("outside.txt");
        ASSERT_EQ(symlink("folder/lights.txt", saved.c_str()), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), row.folderMode), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);

    int result = -1;
    if (row.saver == Saver::This) {
        result = module->Save(Text(saved));
    } else {
        result = saveUnprivileged(module, dir, saved);
        if (result < 0) {
            chmod(folder.c_str(), 0700);
            GTEST_SKIP() << "no child without root's overrides could be made to save";
        }
    }
    chmod(folder.c_str(), 0700);

    EXPECT_EQ(result, row.result) << row.what;
    if (row.newText && (row.target == Target::New || row.target == Target::LinkToNothing))
        names.push_back("lights.txt");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(filesIn(folder), names) << row.what << ": a stray file, or one missing";
    if (names.empty()) return;
    EXPECT_EQ(readFile(file),
              row.newText ? withLineBreaks("// *** Module autosave ***\nmodule = m\ncount = 3")
                          : std::string(kOldText))
        << row.what;
    mode_t mask = umask(0);
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, row.modeAfter == kPlainMode ? 0666 & ~mask : row.modeAfter)
        << row.what;
    if (row.ownerAfter != kAsMade) {
        EXPECT_EQ(info.st_uid, static_cast<uid_t>(row.ownerAfter)) << row.what;
        EXPECT_EQ(info.st_gid, static_cast<gid_t>(row.ownerAfter)) << row.what;
    }
    ASSERT_EQ(lstat(saved.c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), saved != file) << row.what << ": a link stays a link";
}

// A leftover of an interrupted save of the same target, .NAME.save beside the file replaced
// (NAME its name, cut to 249 bytes), goes, whichever path led there; files of other targets,
// and names that only look alike, stay.
TEST_F(Autosave, ALeftoverOfItsOwnTargetIsRemovedAndNothingElse) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string longName(252, 'n');
    writeFile(path("lights.txt"), kOldText);
    ASSERT_EQ(symlink("lights.txt", path("link.txt").c_str()), 0);
    const std::vector<std::string> others = {".other.txt.save", ".lights.txt.saved",
                                             ".lights.txt.a1b2c3", "lights.txt.save"};
    for (const std::string& name : others) writeFile(path(name.c_str()), "someone else's");
    struct Case {
        std::string saved, target;
    };
    const Case cases[] = {{"lights.txt", "lights.txt"},
                          {"link.txt", "lights.txt"},
                          {"new.txt", "new.txt"},
                          {longName, longName}};
    for (const Case& row : cases) {
        const std::string leftover = "." + row.target.substr(0, 249) + ".save";
        writeFile(path(leftover.c_str()), std::string(3000, 't'));
        std::vector<std::string> expected = filesIn(dir);
        expected.erase(std::find(expected.begin(), expected.end(), leftover));
        if (std::find(expected.begin(), expected.end(), row.target) == expected.end())
            expected.push_back(row.target);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(module->Save(Text(path(row.saved.c_str()))), 1) << row.saved;
        EXPECT_EQ(filesIn(dir), expected) << row.saved;
        EXPECT_EQ(readFile(path(row.target.c_str())),
                  withLineBreaks("// *** Module autosave ***\nmodule = \ncount = 3"))
            << row.saved;
    }
    for (const std::string& name : others)
        EXPECT_EQ(readFile(path(name.c_str())), "someone else's");
}

// A child that makes .NAME.save and holds it locked, as a save in progress does, until the
// pipe to it closes.
class ConcurrentWriter {
public:
    explicit ConcurrentWriter(const std::string& file) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(release[1]);
            int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            bool held = descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
                        write(descriptor, "theirs", 6) == 6;
            char byte = held ? 'y' : 'n';
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            if (read(release[0], &byte, 1) < 0) _exit(1);  // until the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseEnd = release[1];
        char byte = 'n';
        holding = child > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~ConcurrentWriter() { stop(); }
    // Lets the child end, its file still there: a leftover from then on.
    void stop() {
        if (releaseEnd >= 0) close(releaseEnd);
        releaseEnd = -1;
        if (child > 0) waitpid(child, nullptr, 0);
        child = -1;
    }
    bool holding = false;

private:
    pid_t child = -1;
    int releaseEnd = -1;
};

// A .NAME.save that another process is writing now is left alone, for a save and for a
// backup's copy: they answer 0 and keep the previous file; once that process is gone, the file
// is a leftover, and the next save removes it.
TEST_F(Autosave, AReplacementAnotherProcessIsWritingIsLeftAlone) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string target = path("lights.txt");
    writeFile(target, kOldText);
    rokPlatform_SetClock(&kJanuary5th);
    const std::string backup = "lights.txt.2004y01m05d_14_03_09";
    struct Case {
        const char* what;
        std::string replaced, written;
    };
    const Case cases[] = {
        {"a save", "lights.txt", "// *** Module autosave ***\nmodule = \ncount = 3"},
        {"a backup", backup, kOldText}};
    for (const Case& row : cases) {
        const std::string held = path(("." + row.replaced + ".save").c_str());
        ConcurrentWriter writer(held);
        ASSERT_TRUE(writer.holding) << row.what;
        bool isSave = row.replaced == "lights.txt";
        EXPECT_EQ(isSave ? module->Save(Text(target)) : module->backup_file(Text(target)), 0)
            << row.what;
        EXPECT_EQ(readFile(held), "theirs") << row.what;
        EXPECT_EQ(readFile(target), kOldText) << row.what;
        writer.stop();
        EXPECT_EQ(isSave ? module->Save(Text(target)) : module->backup_file(Text(target)), 1)
            << row.what;
        EXPECT_EQ(readFile(path(row.replaced.c_str())), withLineBreaks(row.written)) << row.what;
        EXPECT_FALSE(std::filesystem::exists(held)) << row.what;
        writeFile(target, kOldText);
    }
}

// Written in place, a failed write is still reported; the file then holds what was written
// before the failure: that case is not safe against a failed write.
TEST_F(Autosave, AFailedWriteInPlaceIsReportedAndLeavesTheFileCut) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string folder = path("folder"), file = folder + "/lights.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    writeFile(file, kOldText);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    int result = saveUnprivileged(module, dir, file, 10);
    chmod(folder.c_str(), 0700);
    if (result < 0) GTEST_SKIP() << "no child without root's overrides could be made to save";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(file), withLineBreaks("// *** Module autosave ***").substr(0, 10));
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"lights.txt"}));
}

// A .NAME.save of another user's, which this process may not open, is no leftover of its own
// to take: the save answers 0 and leaves both files, and is not written in place, since the
// folder may be written.
TEST_F(Autosave, AReplacementOfAnotherUsersIsLeftAlone) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string folder = path("folder"), file = folder + "/lights.txt";
    const std::string other = folder + "/.lights.txt.save";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    writeFile(file, kOldText);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    writeFile(other, "root's");
    ASSERT_EQ(chmod(other.c_str(), 0600), 0);
    int result = saveUnprivileged(module, dir, file);
    if (result < 0 || geteuid() != 0)
        GTEST_SKIP() << "no child of another user than the file's could be made to save";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(file), kOldText);
    EXPECT_EQ(readFile(other), "root's");
}

INSTANTIATE_TEST_SUITE_P(Table, SaveCases, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& tested) {
                             std::string name;
                             for (const char* c = tested.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
#endif

#if defined(_WIN32)
namespace {

const char kHeldOldText[] = "old text\n";
const char kHeldNewText[] = "// *** Module autosave ***\nmodule = \ncount = 3";

// Another program holds the autosave open for reading without share-delete: no rename may
// replace it then. Where it shares writing, the file is written in place, as fopen(path, "wt")
// would open it; where it shares only reading, no open for writing may be had at all, and the
// save answers 0 with the file as it was.
TEST_F(Autosave, AFileHeldOpenWithoutShareDeleteIsWrittenInPlaceWhereItMayBe) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string target = path("lights.txt");
    struct Case {
        const char* what;
        DWORD share;
        int result;
        bool newText;
    };
    const Case cases[] = {
        {"shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, 1, true},
        {"shared for reading alone", FILE_SHARE_READ, 0, false},
    };
    for (const Case& row : cases) {
        writeFile(target, kHeldOldText);
        HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, row.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << row.what;
        EXPECT_EQ(module->Save(Text(target)), row.result) << row.what;
        CloseHandle(held);
        EXPECT_EQ(readFile(target),
                  row.newText ? withLineBreaks(kHeldNewText) : std::string(kHeldOldText))
            << row.what;
        EXPECT_EQ(filesInDir(), (std::vector<std::string>{"lights.txt"})) << row.what;
    }
}

// The new file has the old one's hidden, system and archive attributes.
TEST_F(Autosave, TheReplacedFileKeepsItsAttributes) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string target = path("lights.txt");
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (DWORD attributes :
         {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
          DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}, DWORD{FILE_ATTRIBUTE_NORMAL}}) {
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        writeFile(target, kHeldOldText);
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), attributes));
        ASSERT_EQ(GetFileAttributesA(target.c_str()) & kept, attributes & kept);
        EXPECT_EQ(module->Save(Text(target)), 1) << attributes;
        EXPECT_EQ(GetFileAttributesA(target.c_str()) & kept, attributes & kept) << attributes;
        EXPECT_EQ(readFile(target), withLineBreaks(kHeldNewText)) << attributes;
    }
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A .NAME.save that another save holds open (shared with no one) is left alone and the save
// answers 0; once it is closed, it is a leftover, and the next save removes it.
TEST_F(Autosave, AReplacementAnotherSaveHoldsIsLeftAloneAndALeftoverRemoved) {
    module->AddParam(new rokParam("count", &module->count, -1));
    const std::string target = path("lights.txt"), replacement = path(".lights.txt.save");
    writeFile(target, kHeldOldText);
    HANDLE held = CreateFileA(replacement.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(held, "theirs", 6, &put, nullptr));
    EXPECT_EQ(module->Save(Text(target)), 0);
    EXPECT_EQ(readFile(target), kHeldOldText);
    CloseHandle(held);
    EXPECT_EQ(readFile(replacement), "theirs");
    EXPECT_EQ(module->Save(Text(target)), 1);
    EXPECT_EQ(readFile(target), withLineBreaks(kHeldNewText));
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"lights.txt"}));
}

}  // namespace
#endif
