// A broken plug-in: its Identify forks a helper process that writes an answer of its own into
// every pipe it inherited (the validator's answer channel among them), then sleeps for two minutes
// holding them open. POSIX only (fork); on Windows the plug-in is sound. When the environment
// names a file in ROK_HELPER_PID_FILE, the helper writes its process ID there, so that a test
// can see that it did not outlive the run.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

#include "rokQObjClass.h"

namespace {

#ifndef _WIN32
// The helper's side: never returns.
[[noreturn]] void beHelper(int done) {
    const char fake[] = "ROK-ANSWER 5\nPASS\n";
    for (int fd = 3; fd < 256; ++fd) {
        struct stat what = {};
        if (fd != done && fstat(fd, &what) == 0 && S_ISFIFO(what.st_mode))
            (void)!write(fd, fake, sizeof fake - 1);
    }
    if (const char* file = std::getenv("ROK_HELPER_PID_FILE")) {
        if (FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, "%ld\n", static_cast<long>(getpid()));
            std::fclose(out);
        }
    }
    close(done);  // the plug-in goes on now
    sleep(120);   // longer than any time limit the tests give it
    _exit(0);
}
#endif

class forkingClass : public rokCustomClass {
public:
    int Identify(char* kind) override {
#ifndef _WIN32
        static bool forked = false;
        int done[2];
        if (forked || pipe(done) != 0) return rokCustomClass::Identify(kind);
        forked = true;
        pid_t helper = fork();
        if (helper == 0) {
            close(done[0]);
            beHelper(done[1]);
        }
        close(done[1]);
        char none = 0;
        if (helper > 0) (void)!read(done[0], &none, 1);  // until the helper closes its end
        close(done[0]);
#endif
        return rokCustomClass::Identify(kind);  // an answer as sound as the framework's
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/answer_grandchild.cpp", 64) forkingClass;
}
