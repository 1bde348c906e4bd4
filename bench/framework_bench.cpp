// Benchmarks of the calls the host makes, each beside its baseline: the cost of the same work
// done the plainest way (one snprintf of the same text, the same host calls made inline, the
// same bytes or the same copy written durably by hand). A pair is NAME and
// NAME_Baseline, and NAME_InPlace where the plain write in place is shown for scale;
// bench/run.sh prints their ratios. Run with the stand-in's recording off.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qvEffect.h"
#include "qvObj.h"
#include "qvStandin.h"
#include "tulLamp1.h"

namespace {

struct QuietHost {
    QuietHost() {
        qvKernel_SetEcho(0);
        qvRecord_SetEnabled(0);
        qvEffect_SetKeepLimit(1024);
    }
};

// ---- the spawn path ----------------------------------------------------------------------

void BM_Spawn(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    float instance[15] = {0.0f, 1.5f, 0.0f};
    instance[12] = 100.0f;
    for (auto _ : state) benchmark::DoNotOptimize(lamp->CreateCustomDynamic(instance));
    delete lamp;
}
BENCHMARK(BM_Spawn);

// The four host calls of the default road, made inline with the same arguments.
void BM_Spawn_Baseline(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();  // allocates the three variables
    rokLong classId = qvObj_Handle("n_CusReateClassID"), localOnly = qvObj_Handle("n_LocalOnly");
    float instance[15] = {0.0f, 1.5f, 0.0f};
    instance[12] = 100.0f;
    for (auto _ : state) {
        const float position[3] = {instance[0] + instance[12], instance[1] + instance[13],
                                   instance[2] + instance[14]};
        rokQObj_SetVar(classId, 1);
        benchmark::DoNotOptimize(
            rokQEffect_OmniLight(position, 20.0f, 20.0f, 1000, 500, 0xFFFFFFFFu, 1));
        rokQObj_SetVar(classId, 0);
        benchmark::DoNotOptimize(rokQObj_GetVar(localOnly));
    }
    delete lamp;
}
BENCHMARK(BM_Spawn_Baseline);

// ---- value texts -------------------------------------------------------------------------

struct Values {
    int32_t integer = -2147483647;
    float real = 1.0f / 3.0f;
    uint32_t color = 0xFF40C0FFu;
    char text[32] = "a label of some length";
    float floats[5] = {1.5f, -2.25f, 1234.5f, 0.125f, -99999.0f};
    int32_t ints[5] = {1, -20, 300, -4000, 2000000000};
};
Values values;

void customFormatter(char* out, void* value, int32_t) {
    std::snprintf(out, ROK_VALUE_TEXT_SIZE, "%s",
                  *static_cast<int32_t*>(value) != 0 ? "hard" : "soft");
}

// Called through a pointer, as the library calls it, so that it is not inlined here.
void (*volatile callFormatter)(char*, void*, int32_t) = customFormatter;

rokParam recordOf(int32_t kind) {
    switch (kind) {
        case PARAM_STRING:
            return rokParam("p", values.text, -1);
        case PARAM_INT:
            return rokParam("p", &values.integer, -1);
        case PARAM_FLOAT:
            return rokParam("p", &values.real, -1);
        case PARAM_COLOR:
            return rokParam("p", &values.color, -1);
        case PARAM_CUSTOMTEXT:
            return rokParam("p", PARAM_CUSTOMTEXT, &values.integer,
                            reinterpret_cast<intptr_t>(&customFormatter));
        default:
            break;
    }
    if (kind >= PARAM_FLOAT2 && kind <= PARAM_FLOAT5) return rokParam("p", kind, values.floats, -1);
    if (kind >= PARAM_INT2 && kind <= PARAM_INT5) return rokParam("p", kind, values.ints, -1);
    return rokParam("p", PARAM_NOTEXT, &values.integer, -1);
}

void BM_ValueText(benchmark::State& state) {
    rokParam record = recordOf(static_cast<int32_t>(state.range(0)));
    char out[ROK_VALUE_TEXT_SIZE];
    for (auto _ : state) {
        record.GetValueText(out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

// The same text written by one snprintf into a 256-byte buffer (the formatter called
// directly for custom text, a terminating zero for no text).
void BM_ValueText_Baseline(benchmark::State& state) {
    const int32_t kind = static_cast<int32_t>(state.range(0));
    char out[ROK_VALUE_TEXT_SIZE];
    const float* f = values.floats;
    const int32_t* i = values.ints;
    for (auto _ : state) {
        switch (kind) {
            case PARAM_STRING:
                std::snprintf(out, sizeof out, "%s", values.text);
                break;
            case PARAM_INT:
                std::snprintf(out, sizeof out, "%d", values.integer);
                break;
            case PARAM_FLOAT:
                std::snprintf(out, sizeof out, "%.5f", static_cast<double>(values.real));
                break;
            case PARAM_COLOR:
                std::snprintf(out, sizeof out, "%d %d %d %d", static_cast<int>(values.color >> 24),
                              static_cast<int>((values.color >> 16) & 0xFF),
                              static_cast<int>((values.color >> 8) & 0xFF),
                              static_cast<int>(values.color & 0xFF));
                break;
            case PARAM_FLOAT2:
                std::snprintf(out, sizeof out, "%.2f %.2f", double(f[0]), double(f[1]));
                break;
            case PARAM_FLOAT3:
                std::snprintf(out, sizeof out, "%.2f %.2f %.2f", double(f[0]), double(f[1]),
                              double(f[2]));
                break;
            case PARAM_FLOAT4:
                std::snprintf(out, sizeof out, "%.2f %.2f %.2f %.2f", double(f[0]), double(f[1]),
                              double(f[2]), double(f[3]));
                break;
            case PARAM_FLOAT5:
                std::snprintf(out, sizeof out, "%.2f %.2f %.2f %.2f %.2f", double(f[0]),
                              double(f[1]), double(f[2]), double(f[3]), double(f[4]));
                break;
            case PARAM_INT2:
                std::snprintf(out, sizeof out, "%d %d", i[0], i[1]);
                break;
            case PARAM_INT3:
                std::snprintf(out, sizeof out, "%d %d %d", i[0], i[1], i[2]);
                break;
            case PARAM_INT4:
                std::snprintf(out, sizeof out, "%d %d %d %d", i[0], i[1], i[2], i[3]);
                break;
            case PARAM_INT5:
                std::snprintf(out, sizeof out, "%d %d %d %d %d", i[0], i[1], i[2], i[3], i[4]);
                break;
            case PARAM_CUSTOMTEXT:
                callFormatter(out, &values.integer, 2);
                break;
            default:
                out[0] = '\0';
                break;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ValueText)->DenseRange(PARAM_STRING, PARAM_CUSTOMTEXT);

// The limit of each text, for the kinds that have one: the fastest plain code for the same
// text. Integers, colours and integer vectors: the plain digit loop (digits written backwards
// into a small buffer, then copied out in order). Floats and float vectors, where the C++
// library's fixed-precision to_chars writes printf's text: to_chars of each element.
char* plainInt(char* out, int32_t value) {
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0) *out++ = '-';
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

char* plainInts(char* out, const int32_t* elements, int count) {
    for (int k = 0; k < count; ++k) {
        if (k > 0) *out++ = ' ';
        out = plainInt(out, elements[k]);
    }
    return out;
}

#if defined(__GLIBC__) && defined(__cpp_lib_to_chars)
char* fixedFloats(char* out, const float* elements, int count, int precision) {
    for (int k = 0; k < count; ++k) {
        if (k > 0) *out++ = ' ';
        out = std::to_chars(out, out + 48, static_cast<double>(elements[k]),
                            std::chars_format::fixed, precision)
                  .ptr;
    }
    return out;
}
#endif

// The limit's text of a kind; called through a pointer, as the host calls GetValueText, so
// that both pay one call.
void writeLimitText(char* out, int32_t kind) {
    char* end = out;
    if (kind == PARAM_INT) {
        end = plainInt(out, values.integer);
    } else if (kind == PARAM_COLOR) {
        const int32_t channels[4] = {static_cast<int32_t>(values.color >> 24),
                                     static_cast<int32_t>((values.color >> 16) & 0xFF),
                                     static_cast<int32_t>((values.color >> 8) & 0xFF),
                                     static_cast<int32_t>(values.color & 0xFF)};
        end = plainInts(out, channels, 4);
    } else if (kind >= PARAM_INT2 && kind <= PARAM_INT5) {
        end = plainInts(out, values.ints, kind - PARAM_INT2 + 2);
#if defined(__GLIBC__) && defined(__cpp_lib_to_chars)
    } else if (kind == PARAM_FLOAT) {
        end = fixedFloats(out, &values.real, 1, 5);
    } else if (kind >= PARAM_FLOAT2 && kind <= PARAM_FLOAT5) {
        end = fixedFloats(out, values.floats, kind - PARAM_FLOAT2 + 2, 2);
#endif
    }
    *end = '\0';
}
void (*volatile callLimit)(char*, int32_t) = writeLimitText;

void BM_ValueText_Limit(benchmark::State& state) {
    const int32_t kind = static_cast<int32_t>(state.range(0));
    char out[ROK_VALUE_TEXT_SIZE];
    for (auto _ : state) {
        callLimit(out, kind);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ValueText_Limit)
    ->Arg(PARAM_INT)
    ->Arg(PARAM_FLOAT)
    ->Arg(PARAM_COLOR)
    ->DenseRange(PARAM_FLOAT2, PARAM_INT5);
BENCHMARK(BM_ValueText_Baseline)->DenseRange(PARAM_STRING, PARAM_CUSTOMTEXT);

// ---- the parameter list ------------------------------------------------------------------

struct Many : rokCustomClass {
    std::vector<int32_t> fields;
    explicit Many(int count) : fields(static_cast<std::size_t>(count)) {
        for (int i = 0; i < count; ++i) {
            char paramName[32];
            std::snprintf(paramName, sizeof paramName, "param_%05d", (i * 7919) % count);
            AddParam(new rokParam(paramName, &fields[static_cast<std::size_t>(i)], -1));
        }
    }
};

void BM_GetParamByName(benchmark::State& state) {
    QuietHost host;
    const int count = static_cast<int>(state.range(0));
    auto* many = new ("bench", 1) Many(count);
    char name[32];
    std::snprintf(name, sizeof name, "PARAM_%05d",
                  (count - 1) * 7919 % count);  // the last, in capitals
    for (auto _ : state) benchmark::DoNotOptimize(many->GetParam(name));
    delete many;
}
BENCHMARK(BM_GetParamByName)->Arg(7)->Arg(100)->Arg(1000);

void BM_SortParams(benchmark::State& state) {
    QuietHost host;
    const int count = static_cast<int>(state.range(0));
    auto* many = new ("bench", 1) Many(count);
    std::vector<rokParam*> shuffled(many->params, many->params + count);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(shuffled.begin(), shuffled.end(), many->params);
        state.ResumeTiming();
        many->SortParams();
    }
    delete many;
}
BENCHMARK(BM_SortParams)->RangeMultiplier(10)->Range(10, 10000);

void BM_AddParamGrowth(benchmark::State& state) {
    QuietHost host;
    const int count = static_cast<int>(state.range(0));
    std::vector<int32_t> field(1);
    for (auto _ : state) {
        auto* module = new ("bench", 1) rokCustomClass;
        for (int i = 0; i < count; ++i) module->AddParam(new rokParam("p", &field[0], -1));
        state.PauseTiming();
        delete module;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);  // adds per second
}
BENCHMARK(BM_AddParamGrowth)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);

void BM_PrintParams(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    for (auto _ : state) {
        lamp->PrintParams();
        state.PauseTiming();
        qvKernel_ClearConsole();
        state.ResumeTiming();
    }
    delete lamp;
}
BENCHMARK(BM_PrintParams);

// ---- autosave and backup -------------------------------------------------------------------

// The files' folder: ROK_BENCH_DIR, else one in memory (/dev/shm) where there is one, so that
// the figures are of the calls and not of the disk; /tmp otherwise. A folder of its own, made
// at first use and removed with everything in it at exit.
struct BenchDir {
    std::string path;
    bool made = false;
    ~BenchDir() {
        std::error_code ignored;
        if (made) std::filesystem::remove_all(path, ignored);
    }
};

std::string benchDir() {
    static BenchDir dir = [] {
        const char* chosen = std::getenv("ROK_BENCH_DIR");
        std::string root = chosen != nullptr && *chosen != '\0' ? chosen
                           : access("/dev/shm", W_OK) == 0      ? "/dev/shm"
                                                                : "/tmp";
        std::string pattern = root + "/rok_bench_XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) return BenchDir{root, false};
        return BenchDir{pattern, true};
    }();
    return dir.path;
}

void BM_Save(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    std::string file = benchDir() + "/lights.txt";
    char module[] = "lights";
    lamp->SetModule(module);
    for (auto _ : state) benchmark::DoNotOptimize(lamp->Save(&file[0]));
    delete lamp;
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

// The autosave of the lamp's seven parameters, as Save writes it, with stdio.
void writeAutosaveText(std::FILE* out) {
    std::fprintf(out, "// *** Module autosave ***");
    std::fprintf(out, "\nmodule = %s", "lights");
    std::fprintf(out, "\n%s = %.5f", "radius", 20.0);
    std::fprintf(out, "\n%s = %.5f", "height", -1.0);
    std::fprintf(out, "\n%s = %d", "duration", 1000);
    std::fprintf(out, "\n%s = %d", "fade", 500);
    std::fprintf(out, "\n%s = %d %d %d %d", "color", 255, 255, 255, 255);
    std::fprintf(out, "\n%s = %d", "replicate", 1);
    std::fprintf(out, "\n%s = %d", "non_local", 0);
}

// The same text formatted in memory, in one snprintf; its length.
std::size_t formatAutosaveText(char* out, std::size_t size) {
    int length =
        std::snprintf(out, size,
                      "// *** Module autosave ***\nmodule = %s\n%s = %.5f\n%s = %.5f\n%s = "
                      "%d\n%s = %d\n%s = %d %d %d %d\n%s = %d\n%s = %d",
                      "lights", "radius", 20.0, "height", -1.0, "duration", 1000, "fade", 500,
                      "color", 255, 255, 255, 255, "replicate", 1, "non_local", 0);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// The durable write by hand: a new file beside the target, one write, its data flushed to the
// disk, closed, renamed over the target, and the folder's entry flushed.
bool writeDurably(const std::string& temporary, const std::string& file, const std::string& folder,
                  const char* text, std::size_t size) {
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    bool ok =
        write(descriptor, text, size) == static_cast<ssize_t>(size) && fdatasync(descriptor) == 0;
    if (close(descriptor) != 0) ok = false;
    ok = ok && std::rename(temporary.c_str(), file.c_str()) == 0;
    int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && directory >= 0 && fsync(directory) == 0;
    if (directory >= 0) close(directory);
    return ok;
}

// The same bytes formatted in memory and written durably by hand, as Save writes them.
void BM_Save_Baseline(benchmark::State& state) {
    std::string file = benchDir() + "/safe.txt";
    std::string temporary = benchDir() + "/.safe.txt.save";
    for (auto _ : state) {
        char text[1024];
        std::size_t size = formatAutosaveText(text, sizeof text);
        benchmark::DoNotOptimize(writeDurably(temporary, file, benchDir(), text, size));
    }
}
BENCHMARK(BM_Save_Baseline)->Unit(benchmark::kMicrosecond);

// Stdio writing the same bytes over the file in place, for scale: a failed write would leave
// the file cut short, and nothing reaches the disk before the close.
void BM_Save_InPlace(benchmark::State& state) {
    std::string file = benchDir() + "/plain.txt";
    for (auto _ : state) {
        std::FILE* out = std::fopen(file.c_str(), "w");
        writeAutosaveText(out);
        benchmark::DoNotOptimize(std::fclose(out));
    }
}
BENCHMARK(BM_Save_InPlace)->Unit(benchmark::kMicrosecond);

// A Save of many integer records.
void BM_SaveRecords(benchmark::State& state) {
    QuietHost host;
    auto* many = new ("bench", 1) Many(static_cast<int>(state.range(0)));
    std::string file = benchDir() + "/many.txt";
    for (auto _ : state) benchmark::DoNotOptimize(many->Save(&file[0]));
    delete many;
}
BENCHMARK(BM_SaveRecords)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same text formatted in memory by hand (the names copied, the integers by to_chars), and
// written durably once by hand.
void BM_SaveRecords_Baseline(benchmark::State& state) {
    QuietHost host;
    auto* many = new ("bench", 1) Many(static_cast<int>(state.range(0)));
    std::string file = benchDir() + "/many_hand.txt";
    std::string temporary = benchDir() + "/.many_hand.txt.save";
    for (auto _ : state) {
        // A block of its own for each save, as Save has; not zero-filled.
        std::unique_ptr<char[]> text(
            new char[64 + static_cast<std::size_t>(many->paramCount) * 96]);
        static const char kHead[] = "// *** Module autosave ***\nmodule = ";
        char* at = text.get();
        at = std::copy_n(kHead, sizeof kHead - 1, at);
        for (int i = 0; i < many->paramCount; ++i) {
            const rokParam* record = many->params[i];
            std::size_t length = std::strlen(record->name);
            *at++ = '\n';
            at = std::copy_n(record->name, length, at);
            at = std::copy_n(" = ", 3, at);
            at = std::to_chars(at, at + 11, *static_cast<const int32_t*>(record->value)).ptr;
        }
        std::size_t size = static_cast<std::size_t>(at - text.get());
        benchmark::DoNotOptimize(writeDurably(temporary, file, benchDir(), text.get(), size));
    }
    // Both write the same bytes.
    std::string saved = benchDir() + "/many.txt";
    many->Save(&saved[0]);
    std::error_code ignored;
    if (std::filesystem::file_size(saved, ignored) != std::filesystem::file_size(file, ignored))
        state.SkipWithError("the text by hand differs from Save's");
    delete many;
}
BENCHMARK(BM_SaveRecords_Baseline)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Backup(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    std::string file = benchDir() + "/backed.txt";
    lamp->Save(&file[0]);
    char name[] = "c", module[] = "m";
    lamp->Setup(name, &file[0], module, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(lamp->Backup());
    delete lamp;
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMicrosecond);

// The same durable copy written by hand: the local time, the name, a new file beside the
// target with the whole content, its data flushed to the disk, a rename over the target, and
// the folder's entry flushed.
void BM_Backup_Baseline(benchmark::State& state) {
    std::string file = benchDir() + "/hand.txt";
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(std::string(157, 'x').c_str(), out);
        std::fclose(out);
    }
    char buffer[65536];
    for (auto _ : state) {
        std::time_t now = std::time(nullptr);
        std::tm local;
        localtime_r(&now, &local);
        char target[300];
        std::snprintf(target, sizeof target, "%s.%dy%02dm%02dd_%02d_%02d_%02d", file.c_str(),
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
        std::string temporary = std::string(target) + ".copying";
        std::FILE* in = std::fopen(file.c_str(), "rb");
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, got, out);
        std::fclose(in);
        std::fflush(out);
        fdatasync(fileno(out));
        std::fclose(out);
        benchmark::DoNotOptimize(std::rename(temporary.c_str(), target));
        int directory = open(benchDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        benchmark::DoNotOptimize(fsync(directory));
        close(directory);
    }
}
BENCHMARK(BM_Backup_Baseline)->Unit(benchmark::kMicrosecond);

// A plain copy in place, for scale: it cannot keep a good backup when it fails.
void BM_Backup_InPlace(benchmark::State& state) {
    std::string file = benchDir() + "/inplace.txt";
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(std::string(157, 'x').c_str(), out);
        std::fclose(out);
    }
    std::string target = file + ".copy";
    char buffer[65536];
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        std::FILE* out = std::fopen(target.c_str(), "wb");
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, got, out);
        std::fclose(in);
        benchmark::DoNotOptimize(std::fclose(out));
    }
}
BENCHMARK(BM_Backup_InPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
