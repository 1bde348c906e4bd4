// Autosave and backup of a module class.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "rokQModule.h"
#include "test_support.h"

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
              withLineBreaks("// *** Module autosave ***\nmodule = mod\ncount = 3\n//label = \n//blank = "));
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

TEST_F(Autosave, NullEntriesAreNotSaved) {
    module->AddParam(nullptr);
    module->AddParam(new rokParam("count", &module->count, -1));
    EXPECT_EQ(module->Save(Text(path("a.txt"))), 1);
    EXPECT_EQ(readFile(path("a.txt")), withLineBreaks("// *** Module autosave ***\nmodule = \ncount = 3"));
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
    EXPECT_EQ(readFile(source), withLineBreaks("// *** Module autosave ***\nmodule = m\ncount = 4"));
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
        std::snprintf(name, sizeof name, "real.txt.%dy%02dm%02dd_%02d_%02d_%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        found = std::find(names.begin(), names.end(), name) != names.end();
    }
    EXPECT_TRUE(found) << "no backup named for the local time among " << ::testing::PrintToString(names);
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
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{fits.substr(dir.size() + 1),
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
