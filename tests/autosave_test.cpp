// Autosave and backup of a module class.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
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

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each test works in a fresh directory of its own, removed afterwards.
class Autosave : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        char pattern[] = "/tmp/rok_autosave_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        module = new (kTestSite, 3) Module;
    }
    void TearDown() override {
        delete module;
        for (const std::string& name : filesInDir()) std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
        HostTest::TearDown();
    }
    std::vector<std::string> filesInDir() {
        std::vector<std::string> names;
        if (DIR* listing = opendir(dir.c_str())) {
            while (dirent* entry = readdir(listing))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(listing);
        }
        return names;
    }
    std::string path(const char* name) { return dir + "/" + name; }
    std::string dir;
    Module* module = nullptr;
};

TEST_F(Autosave, WritesHeaderModuleAndOneLinePerRecordWithoutTrailingBreak) {
    module->AddParam(new rokParam("count", &module->count, -1));
    module->AddParam(new rokParam("label", module->label, -1));
    module->AddParam(new rokParam("blank", PARAM_NOTEXT, &module->blank, -1));
    module->Setup("c", path("auto.txt").c_str(), "mod", nullptr);
    EXPECT_EQ(module->Save(nullptr), 1);
    EXPECT_EQ(readFile(path("auto.txt")),
              "// *** Module autosave ***\nmodule = mod\ncount = 3\n//label = \n//blank = ");
}

TEST_F(Autosave, EmptyModuleGivesTwoLinesAndAGivenPathIsNotStored) {
    std::string target = path("given.txt");
    writeFile(target, "old content that is longer than the new one\n\n\n");
    module->Setup("c", path("default.txt").c_str(), "", nullptr);
    EXPECT_EQ(module->Save(target.c_str()), 1);
    EXPECT_EQ(readFile(target), "// *** Module autosave ***\nmodule = ");
    EXPECT_EQ(std::string(module->fileName), path("default.txt"));
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"given.txt"}));
}

TEST_F(Autosave, SaveThatCannotOpenOrWriteReportsFailure) {
    EXPECT_EQ(module->Save(nullptr), 0) << "empty file name";
    EXPECT_EQ(module->Save(path("missing/dir/auto.txt").c_str()), 0);
    EXPECT_EQ(module->Save(dir.c_str()), 0) << "a directory";
    EXPECT_TRUE(filesInDir().empty());
    EXPECT_EQ(module->Save("/dev/full"), 0) << "a failed write is no success";
}

TEST_F(Autosave, NullEntriesAreNotSaved) {
    module->AddParam(nullptr);
    module->AddParam(new rokParam("count", &module->count, -1));
    EXPECT_EQ(module->Save(path("a.txt").c_str()), 1);
    EXPECT_EQ(readFile(path("a.txt")), "// *** Module autosave ***\nmodule = \ncount = 3");
}

const SYSTEMTIME kJanuary5th{2004, 1, 1, 5, 14, 3, 9, 0};

TEST_F(Autosave, BackupCopiesToTheLocalTimeName) {
    std::string source = path("lights.txt");
    writeFile(source, "previous");
    module->Setup("c", source.c_str(), "m", nullptr);
    rokPlatform_SetClock(&kJanuary5th);
    EXPECT_NE(module->Backup(), 0);
    EXPECT_EQ(readFile(source + ".2004y01m05d_14_03_09"), "previous");
    module->count = 4;
    module->AddParam(new rokParam("count", &module->count, -1));
    EXPECT_EQ(module->Save(nullptr), 1);
    EXPECT_EQ(readFile(source + ".2004y01m05d_14_03_09"), "previous");
    EXPECT_EQ(readFile(source), "// *** Module autosave ***\nmodule = m\ncount = 4");
}

TEST_F(Autosave, BackupNameFollowsTheWholePathWithWindowsSeparators) {
    // The separator is part of the path text; the suffix follows the file's own extension.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    writeFile("data\\lights.txt", "x");
    rokPlatform_SetClock(&kJanuary5th);
    EXPECT_NE(module->backup_file("data\\lights.txt"), 0);
    EXPECT_EQ(readFile("data\\lights.txt.2004y01m05d_14_03_09"), "x");
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(Autosave, TwoBackupsWithinASecondLeaveOneFileWithTheLaterCopy) {
    std::string source = path("a.txt");
    rokPlatform_SetClock(&kJanuary5th);
    writeFile(source, "first");
    EXPECT_NE(module->backup_file(source.c_str()), 0);
    writeFile(source, "second");
    EXPECT_NE(module->backup_file(source.c_str()), 0);
    EXPECT_EQ(filesInDir().size(), 2u);
    EXPECT_EQ(readFile(source + ".2004y01m05d_14_03_09"), "second");
}

TEST_F(Autosave, BackupOfMissingFileOrDirectoryFailsAndCreatesNothing) {
    module->Setup("c", path("none.txt").c_str(), "m", nullptr);
    EXPECT_EQ(module->Backup(), 0);
    EXPECT_EQ(module->backup_file(dir.c_str()), 0);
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
    EXPECT_NE(module->backup_file(fits.c_str()), 0);
    EXPECT_EQ(readFile(fits + ".2004y01m05d_14_03_09"), "ok");
    EXPECT_EQ(module->backup_file(tooLong.c_str()), 0);
    EXPECT_EQ(filesInDir().size(), 3u) << "nothing copied under a cut name";
}

TEST_F(Autosave, BackupGoesThroughTheVirtualBackupFile) {
    struct Redirected : Module {
        std::string seen;
        int backup_file(const char* p) override {
            seen = p;
            return 42;
        }
    };
    auto* redirected = new (kTestSite, 4) Redirected;
    redirected->Setup("c", "some/path", "m", nullptr);
    EXPECT_EQ(redirected->Backup(), 42);
    EXPECT_EQ(redirected->seen, "some/path");
    delete redirected;
}

}  // namespace
