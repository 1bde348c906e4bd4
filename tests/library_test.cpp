// The plug-in library as a host sees it: loaded by path, its factory found by its plain name,
// driven only through the classes' slots, and (on ELF systems) its dynamic symbol table as the
// loader reads it. This program links the host libraries only: the framework reaches it
// through the library.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <string>

#include "rokQObjClass.h"
#include "test_support.h"

namespace {

using Factory = rokCustomClass* (*)();

#if !defined(_WIN32)
// type is the letter nm prints for the symbol's kind; name is the linker's spelling, so C++
// members appear mangled.
struct Symbol {
    char type;
    std::string name;
};

// The dynamic symbols of the library, as nm lists them.
std::vector<Symbol> dynamicSymbols(const char* path) {
    std::vector<Symbol> symbols;
    std::string command = std::string("nm -D ") + path;
    FILE* listing = popen(command.c_str(), "r");
    // An empty list stands for failure here; the caller has to check for it before it asks about
    // single names.
    if (listing == nullptr) return symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, listing)) {
        // A defined symbol has three words, address, letter and name; an undefined one has no
        // address, so its letter comes first and third stays empty.
        std::istringstream fields(line);
        std::string first, second, third;
        fields >> first >> second >> third;
        if (first.empty()) continue;
        if (third.empty())
            symbols.push_back({first[0], second});  // "U name": no address, undefined
        else
            symbols.push_back({second[0], third});
    }
    pclose(listing);
    return symbols;
}

// U, w and v are nm's letters for symbols left undefined. Capital W and V are weak but defined,
// and count as definitions.
bool defines(const std::vector<Symbol>& symbols, const std::string& name) {
    for (const Symbol& symbol : symbols)
        if (symbol.name == name && symbol.type != 'U' && symbol.type != 'w' && symbol.type != 'v')
            return true;
    return false;
}

// Only a strong undefined reference counts as an import; a weak one, marked w, does not.
bool needs(const std::vector<Symbol>& symbols, const std::string& name) {
    for (const Symbol& symbol : symbols)
        if (symbol.name == name && symbol.type == 'U') return true;
    return false;
}

#endif

// Loads the library before each test and unloads it afterwards. Objects made by the factory must
// be deleted inside the test, because their code and vtables go away with the library.
class LoadedLibrary : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
#if defined(_WIN32)
        handle = LoadLibraryA(ROK_PLUGIN_PATH);
        ASSERT_NE(handle, nullptr) << "LoadLibraryA failed: " << GetLastError();
        factory = reinterpret_cast<Factory>(
            reinterpret_cast<void*>(GetProcAddress(handle, "CreateObjClass")));
        ASSERT_NE(factory, nullptr) << "no CreateObjClass";
#else
        // RTLD_NOW binds every function at load time, so a host import that cannot be resolved
        // fails here and not at its first call. RTLD_LOCAL keeps the library's symbols out of the
        // global scope.
        handle = dlopen(ROK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs, which
        // is why it checks the handle for null.
        ASSERT_NE(handle, nullptr) << dlerror();
        factory = reinterpret_cast<Factory>(dlsym(handle, "CreateObjClass"));
        ASSERT_NE(factory, nullptr) << dlerror();
#endif
    }
    void TearDown() override {
#if defined(_WIN32)
        if (handle != nullptr) FreeLibrary(handle);
#else
        if (handle != nullptr) dlclose(handle);
#endif
        HostTest::TearDown();
    }
#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    Factory factory = nullptr;
};

TEST_F(LoadedLibrary, RunsTheWorkedExampleThroughTheSlots) {
    rokCustomClass* lamp = factory();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(leakReports(),
              (std::vector<std::string>{"Alloc code/customs/tulLamp1/tulLamp1.cpp:149",
                                        "Alloc rok/rokQModule.h:50"}));
    std::string dir = makeTempDir("rok_library_");
    std::string path = dir + "/lights.txt";
    lamp->Setup(Text("tulLamp1"), Text(path), Text("lights"), nullptr);
    EXPECT_EQ(lamp->Identify(Text("custom")), 1);

    lamp->PrintParams();
    EXPECT_STREQ(qvKernel_ConsoleText(),
                 "\n 1: radius = 20.00000\n 2: height = -1.00000\n 3: duration = 1000"
                 "\n 4: fade = 500\n 5: color = 255 255 255 255\n 6: replicate = 1"
                 "\n 7: non_local = 0");

    float instance[15] = {0.0f, 1.5f, 0.0f};
    instance[12] = 100.0f, instance[13] = 2.0f, instance[14] = -50.0f;
    qvRecord_Clear();
    EXPECT_EQ(lamp->CreateCustomDynamic(instance), 0);
    EXPECT_EQ(recordedCalls(), (std::vector<std::string>{
                                   "SetVar n_CusReateClassID 1",
                                   "OmniLight (100 3.5 -50) 20 20 1000 500 0xFFFFFFFF 1",
                                   "SetVar n_CusReateClassID 0",
                                   "GetVar n_LocalOnly",
                               }));

    EXPECT_EQ(lamp->Save(nullptr), 1);
    EXPECT_EQ(readFile(path),
              withLineBreaks("// *** Module autosave ***\nmodule = lights\nradius = 20.00000"
                             "\nheight = -1.00000\nduration = 1000\nfade = 500"
                             "\ncolor = 255 255 255 255\nreplicate = 1\nnon_local = 0"));
#if defined(_WIN32)
    EXPECT_EQ(readFile(path).size(), 165u);
#endif
    removeTree(dir);

    EXPECT_EQ(lamp->Create(), 0);
    EXPECT_STREQ(lamp->GetParam(0)->name, "color");
    rokObj* instanceObject = lamp->CreateObj();
    EXPECT_EQ(instanceObject->GetClass(), lamp);
    delete instanceObject;
    EXPECT_EQ(lamp->GetRefCount(), 1);
    delete lamp;
}

#if !defined(_WIN32)
TEST(LibrarySymbols, ExportsTheFactoryAndTheFrameworkAndImportsTheHost) {
    std::vector<Symbol> symbols = dynamicSymbols(ROK_PLUGIN_PATH);
    ASSERT_FALSE(symbols.empty()) << "nm could not read " << ROK_PLUGIN_PATH;
    EXPECT_TRUE(defines(symbols, "CreateObjClass"));
    for (const char* name :
         {"_ZN14rokModuleClassC1Ev", "_ZN14rokModuleClassC1ERKS_", "_ZN14rokModuleClassaSERKS_",
          "_ZN14rokModuleClassD0Ev", "_ZN14rokModuleClass4SaveEPc", "_ZTV14rokModuleClass",
          "_ZN11rokObjClassC1Ev", "_ZN11rokObjClass9CreateObjEv", "_ZTV11rokObjClass",
          "_ZN14rokCustomClassC1Ev", "_ZN14rokCustomClass8IdentifyEPc", "_ZTV14rokCustomClass",
          "_ZN6rokObjC1EP11rokObjClass", "_ZTV6rokObj", "_ZN8rokParam12GetValueTextEPc",
          "_Z12TrackedAllocjPKci", "_Z11TrackedFreePv"})
        EXPECT_TRUE(defines(symbols, name)) << name;
    for (const Symbol& symbol : symbols) {
        EXPECT_EQ(symbol.name.find("tulLamp1Class"), std::string::npos) << symbol.name;
        EXPECT_EQ(symbol.name.find("Global"), std::string::npos)
            << "platform layer exported: " << symbol.name;
    }
    for (const char* host :
         {"rokConsole_Print", "rokQEffect_OmniLight", "rokMemLeak_Alloc", "rokMemLeak_AllocFailed",
          "rokMemLeak_Free", "rokQObj_AllocVar", "rokQObj_SetVar", "rokQObj_GetVar",
          "_ZN14rokCustomClass24CreateCustomDynamicEventEPf"}) {
        EXPECT_TRUE(needs(symbols, host)) << host << " must be imported";
        EXPECT_FALSE(defines(symbols, host)) << host << " must not be defined in the plug-in";
    }
}

#endif

}  // namespace
