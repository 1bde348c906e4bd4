// Runs scene commands against a plug-in's classes through their slots, and writes what the
// plug-in asked of the host.
#include "scene_runner.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "qvStandin.h"
#include "rokQObjClass.h"

#if defined(_WIN32)
#include <io.h>
#define ROK_WRITE _write
#define ROK_FILENO _fileno
#else
#include <unistd.h>
#define ROK_WRITE write
#define ROK_FILENO fileno
#endif

using scene::Command;
using scene::Op;

namespace {

// The plug-in interface takes its texts as char*, which the plug-in only reads: each call
// gets a copy of its own, alive until the call returns.
class HostText {
public:
    // The text is copied, so the plug-in is handed this object's own bytes and not the scene
    // command's string.
    explicit HostText(const std::string& text) : bytes_(text) {}
    // The pointer stays valid only as long as this object, which as a temporary in a call lasts to
    // the end of the full expression. An empty text gives a pointer to its zero byte, not null.
    operator char*() { return &bytes_[0]; }

private:
    std::string bytes_;
};

// The transcript not yet written, for the crash handler: a plug-in that crashes must not take
// what the host printed before with it. One runner at a time owns it.
const std::string* crashPending = nullptr;
// A value of -1 means there is nowhere to write, and the handler then skips the write and goes
// straight to dying.
int crashDescriptor = -1;
const int kCrashSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT
#if defined(SIGBUS)
                             ,
                             SIGBUS
#endif
};

// Writes the pending transcript straight to the descriptor, past the FILE buffer, then lets the
// signal do its default work. It has C linkage because it is installed with std::signal.
extern "C" void writeTranscriptAndDie(int signal) {
    if (crashPending != nullptr && crashDescriptor >= 0) {
        const char* data = crashPending->data();
        std::size_t left = crashPending->size();
        // A write may take only part of the bytes, so the loop goes on from where the last one
        // stopped. Zero or an error ends it, so the handler cannot hang on a dead output.
        while (left > 0) {
            auto written = ROK_WRITE(crashDescriptor, data, static_cast<unsigned>(left));
            if (written <= 0) break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // The default action has to be back before the signal is raised again. Otherwise the raise
    // would enter this handler once more, and the process would not end with the signal that
    // really struck.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr std::size_t kPendingLimit = 64 * 1024;  // written out when it grows past this

// One line of the transcript, built in a buffer of its own and added to the pending text in
// one piece: the same text as printf's %d, %u, 0x%08X and %g would give, without parsing a
// format for every field. A line longer than the buffer goes in piece by piece.
class LineText {
public:
    // Only a reference to the target text is kept, so that string must outlive this object. There
    // is no destructor that adds the rest: a line left without end() loses what is still in the
    // buffer.
    explicit LineText(std::string& out) : out_(out) {}
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    // Adds bytes in order, emptying the buffer first when they don't fit. With 1000 bytes held and
    // 100 to add, the 1000 go out and the 100 start a fresh buffer. A piece over 1024 bytes skips
    // the buffer, which the spill has already emptied, so the order holds.
    void put(const char* bytes, std::size_t count) {
        if (count > sizeof text_ - size_) {
            spill();
            if (count > sizeof text_) {
                out_.append(bytes, count);
                return;
            }
        }
        std::memcpy(text_ + size_, bytes, count);
        size_ += count;
    }
    // The length comes from the array type, less the closing zero byte. It is meant for literals:
    // a char buffer passed here would go in whole, with whatever follows its text.
    template <std::size_t N>
    LineText& operator<<(const char (&literal)[N]) {
        put(literal, N - 1);
        return *this;
    }
    // Builds the digits from the right end of the buffer: -305 stores 5, 0, 3 and then the sign.
    // The do loop makes zero come out as "0".
    LineText& operator<<(long long value) {
        // The sign is dropped in unsigned arithmetic, since negating the smallest long long as a
        // signed value would overflow.
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        // The longest result is 19 digits and a sign, so 24 bytes are enough.
        char digits[24];
        char* end = digits + sizeof digits;
        char* at = end;
        do {
            *--at = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) *--at = '-';
        put(at, static_cast<std::size_t>(end - at));
        return *this;
    }
    // Fixed width, high digit first: the shift runs from 28 down to 0 in steps of 4. A value of
    // 255 gives 0x000000FF. The ten bytes carry no closing zero, so they are added by count.
    void hex8(uint32_t value) {
        const char* digits = "0123456789ABCDEF";
        char text[10] = {'0', 'x'};
        for (int i = 0; i < 8; ++i) text[2 + i] = digits[(value >> (28 - 4 * i)) & 15];
        put(text, sizeof text);
    }
    // Takes the short way for whole numbers and leaves the rest to snprintf.
    void real(double value) {
        // A whole number under a million is what %g prints as its digits alone.
        if (value > -1e6 && value < 1e6) {
            auto whole = static_cast<long long>(value);
            if (static_cast<double>(whole) == value) {
                // Negative zero compares equal to zero and would lose its sign in the integer,
                // while %g prints "-0".
                if (whole == 0 && std::signbit(value))
                    *this << "-0";
                else
                    *this << whole;
                return;
            }
        }
        // %g with its default six digits stays far below 32 bytes.
        char text[32];
        int length = std::snprintf(text, sizeof text, "%g", value);
        if (length > 0) put(text, static_cast<std::size_t>(length));
    }
    // Passes this object as the sink, so the escaped text lands in the line without a string of
    // its own.
    void escaped(const char* bytes, std::size_t count, bool backslashes) {
        scene::escapeInto(*this, bytes, count, backslashes);
    }
    // A light's settings, as both the effect line and the list of kept lights show them:
    // "at (X, Y, Z) radius R height H duration D fade F color 0x... replicate N".
    void lightSettings(const qvLight& light) {
        *this << "at (";
        real(light.position[0]);
        *this << ", ";
        real(light.position[1]);
        *this << ", ";
        real(light.position[2]);
        *this << ") radius ";
        real(light.radius);
        *this << " height ";
        real(light.height);
        *this << " duration " << static_cast<long long>(light.duration) << " fade "
              << static_cast<long long>(light.fade) << " color ";
        hex8(light.color);
        *this << " replicate " << static_cast<long long>(light.replicate);
    }
    // Ends the line and adds what is left of it.
    void end() {
        put("\n", 1);
        spill();
    }

private:
    void spill() {
        out_.append(text_, size_);
        size_ = 0;
    }

    std::string& out_;
    char text_[1024];
    std::size_t size_ = 0;
};

}  // namespace

SceneRunner::SceneRunner(PluginFactory factory, std::FILE* out, const RunOptions& options)
    : factory_(factory), out_(out), options_(options) {
    // Text is written out only after a line has taken it past the limit. The extra 4096 bytes let
    // that last line fit, in the usual case, without moving the buffer.
    pending_.reserve(kPendingLimit + 4096);
    crashPending = &pending_;
    crashDescriptor = out != nullptr ? ROK_FILENO(out) : -1;
    for (int signal : kCrashSignals) std::signal(signal, writeTranscriptAndDie);
    qvKernel_SetEcho(0);
    qvRecord_Clear();
    // showCalls() does not look at the quiet option itself and prints whatever was recorded, so
    // this switch decides whether host calls show up.
    qvRecord_SetEnabled(options.quiet ? 0 : 1);
    qvEffect_SetKeepLimit(options.keepLights);
}

// Cleans up also after a scene that stopped with an error. After finish() both containers are
// empty, so nothing is destroyed twice. Calls the plug-in makes here are not put in the
// transcript, as showCalls() is not run.
SceneRunner::~SceneRunner() {
    deleteObjectsInOrder();
    for (ClassEntry& entry : classes_) entry.object.destroy();
    writePending();
    // The handlers stay on until the plug-in's destructors have run and the text is out, so a
    // crash in there still leaves its transcript. They go before the pointer is cleared and
    // pending_ dies.
    for (int signal : kCrashSignals) std::signal(signal, SIG_DFL);
    crashPending = nullptr;
    crashDescriptor = -1;
}

void SceneRunner::writePending() {
    if (pending_.empty()) return;
    std::fwrite(pending_.data(), 1, pending_.size(), out_);
    // The flush leaves nothing in the FILE buffer. The crash handler writes past that buffer, so
    // text left there would be lost or come out of order.
    std::fflush(out_);
    pending_.clear();
}

void SceneRunner::write(const char* text, std::size_t length) {
    pending_.append(text, length);
    if (pending_.size() > kPendingLimit) writePending();
}

// For the callers that add to pending_ through a LineText and so go round write(), which has this
// same test. Called after end(), so the line is complete by then.
void SceneRunner::writeIfFull() {
    if (pending_.size() > kPendingLimit) writePending();
}

// Deletes the objects left, oldest first, as the engine does at shutdown.
void SceneRunner::deleteObjectsInOrder() {
    // objects_ is keyed by name, so walking it does not give the order of making. Sorting pointers
    // by the order number does: "b" made before "a" is deleted first.
    std::vector<const ObjectEntry*> left;
    left.reserve(objects_.size());
    for (const auto& object : objects_) left.push_back(&object.second);
    std::sort(left.begin(), left.end(),
              [](const ObjectEntry* a, const ObjectEntry* b) { return a->order < b->order; });
    for (const ObjectEntry* entry : left) {
        // The entries are reached through const pointers, so destroy() is called on a copy of the
        // handle. The entries themselves go with the clear below.
        PluginObject object = entry->object;
        object.destroy();
    }
    objects_.clear();
}

// Adds one formatted line and its newline, so the format must not end in one. If formatting fails,
// only the newline is added.
void SceneRunner::line(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so a second pass needs a copy made
    // beforehand.
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The returned length leaves out the closing zero: 2047 characters still fit in the buffer of
    // 2048, and 2048 do not.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
        write(text, static_cast<std::size_t>(length));
    } else if (length > 0) {  // a long line: formatted again with room for all of it
        std::string longer(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(&longer[0], longer.size(), format, again);
        write(longer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    write("\n", 1);
}

// Holds a result line back until run() has shown the host calls of the same command. Texts over
// 1023 characters are cut here, while lines pushed onto notes_ directly keep their full length.
void SceneRunner::note(const char* format, ...) {
    if (options_.quiet) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    notes_.push_back(text);
}

// Handles one line at a time: parse, echo, execute, then the host calls, then the notes. The first
// failing line stops the scene. Whatever is left is deleted later, by finish() or the destructor.
bool SceneRunner::run(std::istream& scene, const std::string& sceneName, std::string& error) {
    std::string text;
    Command command;  // kept from line to line, so that its words keep their room
    std::string what;
    // Blank lines count too, so the number in the echo and in an error is the line's number in the
    // scene.
    for (long number = 1; std::getline(scene, text); ++number) {
        bool empty = false;
        what.clear();
        bool ok = scene::parseLine(text, command, empty, what);
        // An empty line is passed over without an echo. A line that fails to parse is not echoed
        // either and goes straight to the error below.
        if (ok && empty) continue;
        if (ok) {
            if (!options_.quiet) {
                LineText echo(pending_);
                echo << static_cast<long long>(number) << "> ";
                echo.escaped(text.data(), scene::shownLength(text), false);
                echo.end();
                writeIfFull();
            }
            ok = execute(command, what);
            // Also runs when the command failed, so what the plug-in did before the failure is
            // still in the transcript.
            showCalls();
            if (!options_.quiet) {
                for (const std::string& text : notes_) {
                    LineText shown(pending_);
                    shown << "  ";
                    shown.put(text.c_str(),
                              std::strlen(text.c_str()));  // up to a zero byte, as ever
                    shown.end();
                    writeIfFull();
                }
            }
            // Cleared in quiet mode as well, since several commands push onto notes_ without
            // looking at that option.
            notes_.clear();
        }
        if (!ok) {
            error = sceneName + ":" + std::to_string(number) + ": " + what;
            writePending();
            return false;
        }
    }
    writePending();
    // getline ends the loop in the same way at the end of the scene and on a read error; only
    // bad() tells them apart.
    if (scene.bad()) {
        error = sceneName + ": the scene could not be read to its end";
        return false;
    }
    return true;
}

bool SceneRunner::needClass(std::string& error) {
    if (current_ >= 0) return true;
    error = "no class to work on: make one with 'class' (or pick one with 'use NAME')";
    return false;
}

// Carries out one parsed command. False with a message means the scene cannot go on. A bad result
// from the plug-in, such as a null object or a failed Create, is noted and counts as success, so a
// scene can show it.
bool SceneRunner::execute(const Command& command, std::string& error) {
    // The cases below index these words without checking how many there are, so a command must
    // arrive with the words its operation needs.
    const std::vector<std::string>& args = command.args;
    // These five work without a current class. All others need one, even those that only name an
    // object, which may belong to another class.
    if (command.op != Op::Class && command.op != Op::Use && command.op != Op::Var &&
        command.op != Op::ShowVar && command.op != Op::FailEffect && !needClass(error))
        return false;
    // A copy of the handle, not a reference into classes_, so it stays usable when the vector
    // grows or loses an entry. It is empty when no class is current.
    PluginClass cls = current_ >= 0 ? classes_[current_].object : PluginClass();

    switch (command.op) {
        case Op::Class: {
            PluginClass made = factory_.make();
            if (!made) {
                current_ = -1;  // the factory gave nothing: no class is current
                note("factory: no class (null)");
                return true;
            }
            // The name stays empty until Setup has run, so 'use' cannot find the class by a name
            // before then.
            classes_.push_back({made, ""});
            current_ = static_cast<long>(classes_.size() - 1);
            // The index counts from 0 and the shown number from 1.
            note("factory: class %ld", current_ + 1);
            return true;
        }
        // Names are not kept unique; the first class with this name is the one picked.
        case Op::Use:
            for (std::size_t i = 0; i < classes_.size(); ++i) {
                if (classes_[i].name == args[0]) {
                    current_ = static_cast<long>(i);
                    return true;
                }
            }
            error = "no class set up as '" + scene::excerpt(args[0]) + "'";
            return false;
        // The optional fourth word names the class to chain after. Its checks come before the
        // call, so a wrong name leaves the class as it was.
        case Op::Setup: {
            PluginClass next;
            if (args.size() == 4) {
                for (ClassEntry& entry : classes_)
                    if (entry.name == args[3]) next = entry.object;
                if (!next) {
                    error = "no class set up as '" + scene::excerpt(args[3]) + "' to chain after";
                    return false;
                }
                // A class chained to itself would make a chain without an end.
                if (next == cls) {
                    error = "a class cannot be chained after itself";
                    return false;
                }
            }
            cls.Setup(HostText(args[0]), HostText(args[1]), HostText(args[2]), next);
            // The first word becomes the name by which 'use', a later 'setup' and the command that
            // sets the next class find this one.
            classes_[current_].name = args[0];
            note("class ID %u", cls.GetClassID());
            return true;
        }
        case Op::Module:
            cls.SetModule(HostText(args[0]));
            return true;
        case Op::Params:
            cls.PrintParams();
            return true;
        // Writes the value straight into the plug-in's record. The class is not told: ParamChanged
        // is a command of its own, which lets a scene leave it out.
        case Op::Set: {
            rokParam* record = cls.GetParam(HostText(args[0]));
            if (record == nullptr) {
                error = "the class has no parameter '" + scene::excerpt(args[0]) + "'";
                return false;
            }
            std::vector<std::string> words(args.begin() + 1, args.end());
            // A string's present length goes along to parseValue, which is why the record must
            // already hold a zero-terminated text. Other kinds pass 0.
            std::size_t currentLength = record->kind == PARAM_STRING
                                            ? std::strlen(static_cast<const char*>(record->value))
                                            : 0;
            std::vector<unsigned char> bytes;
            std::string what;
            // The bytes are built apart and copied only when the value has parsed, so a bad value
            // leaves the record untouched.
            if (!scene::parseValue(record->kind, words, currentLength, bytes, what)) {
                error = "parameter '" + scene::excerpt(args[0]) + "': " + what;
                return false;
            }
            std::memcpy(record->value, bytes.data(), bytes.size());
            note("host writes %zu bytes to '%s' (kind %d)", bytes.size(), record->name,
                 record->kind);
            return true;
        }
        case Op::Create:
            note("result %d", cls.Create());
            return true;
        // The value is checked before the variable's handle is asked for, so a bad number does not
        // touch the variable.
        case Op::Var: {
            int32_t value;
            if (!scene::parseInt(args[1], value)) {
                error = "expected a 32-bit integer for variable '" + scene::excerpt(args[0]) +
                        "', got '" + scene::excerpt(args[1]) + "'";
                return false;
            }
            qvObj_Poke(qvObj_Handle(args[0].c_str()), value);
            note("host sets %s = %d", scene::escape(args[0]).c_str(), value);
            return true;
        }
        case Op::ShowVar:
            notes_.push_back(scene::escape(args[0]) + " = " +
                             std::to_string(qvObj_Peek(qvObj_Handle(args[0].c_str()))));
            return true;
        case Op::Spawn:
        case Op::SpawnAt:
            return spawn(command, false, error);
        case Op::EventAt:
            return spawn(command, true, error);
        // Without a word the count is 1.
        case Op::FailEffect: {
            int32_t count = 1;
            if (!args.empty() && !scene::parseCount(args[0], count)) {
                error = "expected a count of 0 or more, got '" + scene::excerpt(args[0]) + "'";
                return false;
            }
            qvEffect_FailNext(count);
            return true;
        }
        // A scene name stands for one live object at a time, and becomes free again once the
        // object is deleted.
        case Op::Object: {
            if (objects_.count(args[0]) != 0) {
                error = "there is an object '" + scene::excerpt(args[0]) + "' already";
                return false;
            }
            PluginObject made = cls.CreateObj();
            // The name is not taken when the plug-in gives no object, so the scene may try again
            // with it.
            if (!made) {
                note("CreateObj: no object (null)");
                return true;
            }
            // The owner is kept so that its class cannot be deleted first, and the running number
            // so that shutdown can go from oldest to newest.
            objects_[args[0]] = {made, cls, nextObject_++};
            note("object '%s' of class '%s'", scene::escape(args[0]).c_str(), made.GetName());
            return true;
        }
        case Op::DeleteObject: {
            auto found = objects_.find(args[0]);
            if (found == objects_.end()) {
                error = "there is no object '" + scene::excerpt(args[0]) + "'";
                return false;
            }
            // Destroyed through the entry first, as erasing makes the iterator invalid.
            found->second.object.destroy();
            objects_.erase(found);
            return true;
        }
        case Op::Refs:
            notes_.push_back("references " + std::to_string(cls.GetRefCount()));
            return true;
        case Op::Save: {
            // Without a word the plug-in gets null, which is not the same as an empty path.
            int result = args.empty() ? cls.Save(nullptr) : cls.Save(HostText(args[0]));
            note("result %d", result);
            return true;
        }
        case Op::Backup: {
            int result = cls.Backup();
            note("result %s", result != 0 ? "nonzero (copied)" : "0 (nothing copied)");
            return true;
        }
        case Op::Apply:
            return apply(args[0], error);
        case Op::StaticCreate:
        case Op::LoadData:
        case Op::SaveData:
        case Op::DataSize:
        case Op::Info:
        case Op::Comments:
        case Op::ParamChanged:
        case Op::Identify:
        case Op::SetClassId:
        case Op::ClassId:
        case Op::Next:
        case Op::SetNext:
        case Op::ParamAt:
        case Op::AddRef:
        case Op::Release:
            return classHook(command, cls, error);
        case Op::ObjectData:
        case Op::ObjectSize:
        case Op::ObjectClass:
            return objectHook(command, error);
        case Op::DeleteClass: {
            int held = 0;
            // Counts the live objects made by this class. With three objects, two of them from
            // this class, the command is refused and the message says 2.
            for (const auto& object : objects_) held += object.second.owner == cls ? 1 : 0;
            if (held > 0) {
                error = "the class still has " + std::to_string(held) +
                        " object(s): delete them before the class";
                return false;
            }
            deleteClass(static_cast<std::size_t>(current_));
            // Erasing shifts the indexes of the classes behind it, so the old index could now mean
            // another class. The scene has to pick one again with 'use' or 'class'.
            current_ = -1;
            return true;
        }
    }
    error = "unhandled command";
    return false;
}

// The bytes of a host-owned buffer, filled from the words (each 0 to 255); false with a message.
bool SceneRunner::fillData(const std::vector<std::string>& words, std::size_t first,
                           std::string& error) {
    // Clearing the whole buffer first means bytes without a word are zero and not left from an
    // earlier command. With first 2, the words "x load 7 255" give 07 ff and then zeros.
    std::memset(data_, 0, sizeof data_);
    for (std::size_t i = first; i < words.size(); ++i) {
        int32_t byte;
        if (!scene::parseInt(words[i], byte) || byte < 0 || byte > 255) {
            error = "expected a byte 0 to 255, got '" + scene::excerpt(words[i]) + "'";
            return false;
        }
        data_[i - first] = static_cast<unsigned char>(byte);
    }
    return true;
}

// Shows the start of the shared buffer, kShownDataBytes long, as two hex digits a byte: 7 becomes
// " 07".
std::string SceneRunner::dataText() const {
    std::string text = "data";
    char byte[8];
    for (std::size_t i = 0; i < kShownDataBytes; ++i) {
        std::snprintf(byte, sizeof byte, " %02x", data_[i]);
        text += byte;
    }
    return text;
}

// Finds a class by its address. The number is its present place in the list, so it drops by one
// when an earlier class is deleted.
std::string SceneRunner::className(const void* cls) const {
    if (cls == nullptr) return "null";
    for (std::size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].object.address() == cls)
            return "class " + std::to_string(i + 1) +
                   (classes_[i].name.empty() ? "" : " '" + scene::escape(classes_[i].name) + "'");
    return "a class the host did not make";
}

bool SceneRunner::classHook(const Command& command, PluginClass cls, std::string& error) {
    const std::vector<std::string>& args = command.args;
    switch (command.op) {
        case Op::StaticCreate: {
            if (!fillData(args, 0, error)) return false;
            // Starts as sixteen zero words, so a nonzero word in the output was put there by the
            // call.
            uint32_t entity[16] = {};
            rokLong result =
                cls.CreateCustomStatic(reinterpret_cast<rokQEntityRef*>(entity), data_);
            note("result 0x%08X", static_cast<unsigned>(result));
            std::string words = "entity";
            for (uint32_t word : entity) words += " " + std::to_string(word);
            notes_.push_back(words);
            notes_.push_back(dataText());
            return true;
        }
        case Op::LoadData:
            if (!fillData(args, 0, error)) return false;
            cls.LoadData(data_);
            // The buffer is shown after loading too, which reveals whether the plug-in wrote to
            // what it was only asked to read.
            notes_.push_back(dataText());
            return true;
        case Op::SaveData:
            // Cleared so that the bytes shown come from this save and not from the command before.
            std::memset(data_, 0, sizeof data_);
            cls.SaveData(data_);
            notes_.push_back(dataText());
            return true;
        case Op::DataSize:
            notes_.push_back("data size " + std::to_string(cls.GetDataSize()));
            return true;
        case Op::Info:
            cls.PrintInfo();
            return true;
        case Op::Comments: {
            // The plug-in prints to a FILE, so a temporary one catches the text and goes away when
            // closed.
            std::FILE* file = std::tmpfile();
            if (file == nullptr) {
                error = "no temporary file for the comments";
                return false;
            }
            cls.PrintComments(file);
            // Switching from writing to reading on one stream needs a flush or a reposition in
            // between; the rewind also brings reading back to the start.
            std::fflush(file);
            std::rewind(file);
            std::string text;
            char chunk[4096];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
            std::fclose(file);
            notes_.push_back("comments \"" + scene::escape(text) + "\"");
            return true;
        }
        case Op::ParamChanged: {
            rokParam* record = cls.GetParam(HostText(args[0]));
            if (record == nullptr) {
                error = "the class has no parameter '" + scene::excerpt(args[0]) + "'";
                return false;
            }
            // Hands over the class's own record as it stands; a new value has to be put in
            // beforehand with a separate command.
            cls.ParamChanged(record);
            return true;
        }
        case Op::Identify:
            notes_.push_back("identify " + std::to_string(cls.Identify(HostText(args[0]))));
            return true;
        case Op::SetClassId: {
            long long id;
            int32_t low;
            if (!scene::parseInt(args[0], low)) {
                error = "expected a class ID, got '" + scene::excerpt(args[0]) + "'";
                return false;
            }
            id = low;
            cls.SetClassID(static_cast<rokULong>(id));
            // Shows the ID read back from the class, not the one sent.
            note("class ID %lu", static_cast<unsigned long>(cls.GetClassID()));
            return true;
        }
        case Op::ClassId:
            notes_.push_back("class ID " + std::to_string(cls.GetClassID()));
            return true;
        case Op::Next:
            notes_.push_back("next " + className(cls.GetNext()));
            return true;
        case Op::SetNext: {
            // Without a word this stays an empty handle, which is then set as the next class and
            // so cuts the chain here.
            PluginClass next;
            if (!args.empty()) {
                for (ClassEntry& entry : classes_)
                    if (entry.name == args[0]) next = entry.object;
                if (!next) {
                    error = "no class set up as '" + scene::excerpt(args[0]) + "'";
                    return false;
                }
            }
            cls.SetNext(next);
            return true;
        }
        case Op::ParamAt: {
            int32_t index;
            if (!scene::parseInt(args[0], index)) {
                error = "expected an index, got '" + scene::excerpt(args[0]) + "'";
                return false;
            }
            rokParam* record = cls.GetParam(index);
            // No record at an index is an answer and not an error, so a scene can look past the
            // end of the list.
            if (record == nullptr) {
                notes_.push_back("no record at " + std::to_string(index));
                return true;
            }
            std::string shown = "record " + std::to_string(index) + ": '" +
                                scene::escape(record->name) + "' kind " +
                                std::to_string(record->kind);
            // The formatter is optional; without it the line ends after the kind.
            if (valueText_ != nullptr) {
                char text[ROK_VALUE_TEXT_SIZE];
                valueText_(record, text);
                shown += " = \"" + scene::escape(text) + "\"";
            }
            notes_.push_back(shown);
            return true;
        }
        case Op::AddRef:
            cls.AddRef();
            return true;
        case Op::Release:
            cls.Release();
            return true;
        default:
            error = "unhandled command";
            return false;
    }
}

// Looks the object up by name among all live ones, whichever class is current.
bool SceneRunner::objectHook(const Command& command, std::string& error) {
    const std::vector<std::string>& args = command.args;
    auto found = objects_.find(args[0]);
    if (found == objects_.end()) {
        error = "there is no object '" + scene::excerpt(args[0]) + "'";
        return false;
    }
    PluginObject object = found->second.object;
    switch (command.op) {
        case Op::ObjectData: {
            const std::string& hook = args[1];
            // The hook is checked before the buffer is filled, so the four tests below match
            // exactly one call.
            if (hook != "load" && hook != "save" && hook != "load-2" && hook != "save-2") {
                error = "expected the hook load, save, load-2 or save-2, got '" +
                        scene::excerpt(hook) + "'";
                return false;
            }
            if (!fillData(args, 2, error)) return false;
            // The hooks get the address of this pointer and may advance it. Its distance from the
            // buffer's start is what the plug-in read or wrote: ending at data_ + 12 shows as 12.
            unsigned char* cursor = data_;
            if (hook == "load") object.LoadData(&cursor);
            if (hook == "save") object.SaveData(&cursor);
            if (hook == "load-2") object.LoadData_2(&cursor);
            if (hook == "save-2") object.SaveData_2(&cursor);
            long moved = static_cast<long>(cursor - data_);
            notes_.push_back(dataText() + ", cursor moved by " + std::to_string(moved));
            return true;
        }
        case Op::ObjectSize:
            notes_.push_back("data size " + std::to_string(object.GetDataSize()) + ", size 2 " +
                             std::to_string(object.GetDataSize_2()));
            return true;
        case Op::ObjectClass:
            notes_.push_back("class " + className(object.GetClass()).substr(6) + ", name '" +
                             scene::escape(object.GetName()) + "'");
            return true;
        default:
            error = "unhandled command";
            return false;
    }
}

// Turns the numbers into the array of 15 floats the plug-in takes. The last argument but one picks
// the way in: the dynamic event or the direct call.
bool SceneRunner::spawn(const Command& command, bool throughWorld, std::string& error) {
    float instance[15] = {};
    float values[15];
    for (std::size_t i = 0; i < command.args.size(); ++i) {
        if (!scene::parseFloat(command.args[i], values[i])) {
            error = "expected a number, got '" + scene::excerpt(command.args[i]) + "'";
            return false;
        }
    }
    // The full form gives all 15 numbers and copies them as they are, so it must come with exactly
    // that many.
    if (command.op == Op::Spawn) {
        std::copy(values, values + 15, instance);
    } else {
        // The short form gives three numbers for places 0 to 2 and, if there are six, three more
        // for places 12 to 14. From "10 20 30 1 0 0", places 0 to 2 get 10, 20, 30, place 12 gets
        // 1 and the rest stay zero.
        std::copy(values, values + 3, instance);
        if (command.args.size() == 6) std::copy(values + 3, values + 6, instance + 12);
    }
    PluginClass cls = classes_[current_].object;
    int32_t result =
        throughWorld ? cls.CreateCustomDynamicEvent(instance) : cls.CreateCustomDynamic(instance);
    if (!options_.quiet) notes_.push_back("result " + std::to_string(result));
    return true;
}

// Works in two passes: the loop turns the file into a list of changes, and only after its end are
// the module name and the values written.
bool SceneRunner::apply(const std::string& path, std::string& error) {
    std::error_code status;
    // Opening a folder as a stream succeeds on some systems and only the reading fails, so it is
    // caught here with a clear message. With the error code a missing path does not throw and
    // falls through to the open below.
    if (std::filesystem::is_directory(path, status)) {
        error = "'" + scene::excerpt(path) + "' is a folder, not an autosave file";
        return false;
    }
    // Binary mode keeps carriage returns in view on Windows too, so the line-end checks work alike
    // everywhere.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open autosave file '" + scene::excerpt(path) + "'";
        return false;
    }
    PluginClass cls = classes_[current_].object;
    // One checked value waiting to be written. The record belongs to the plug-in; the bytes are
    // held here.
    struct Change {
        rokParam* record;
        std::vector<unsigned char> bytes;
    };
    std::vector<Change> changes;
    std::string module;
    bool moduleSeen = false;
    std::string skipped;  // parameters whose text only their own formatter knows
    std::string text;
    bool crLf = false;  // a file written in Windows text mode: each line ends in CR LF
    long number = 1;
    // Every line is checked before anything is written, so a bad file changes nothing.
    for (; std::getline(file, text); ++number) {
        // Takes the line number by reference, so the message names the line being read when it is
        // called.
        auto fail = [&](const std::string& what) {
            error = scene::excerpt(path) + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        // The first line settles the line ends for the whole file. In a file that began with plain
        // LF, "size = 5" followed by a CR keeps that CR and is refused below.
        if (number == 1) crLf = !text.empty() && text.back() == '\r';
        if (crLf && !text.empty() && text.back() == '\r') text.pop_back();
        // Texts that could not come back byte for byte are refused, not cut or changed.
        if (text.find('\0') != std::string::npos)
            return fail("a zero byte in the line: it cannot be read back");
        if (text.find('\r') != std::string::npos)
            return fail("a carriage return in the line: it cannot be read back");
        if (number == 1) {
            if (text != "// *** Module autosave ***")
                return fail("expected '// *** Module autosave ***'");
            continue;
        }
        if (text.compare(0, 2, "//") == 0) continue;  // a parameter without text
        // Splits at the first " = ", so a value may hold the same characters: "title = a = b"
        // gives the name "title" and the value "a = b". A blank line has no such mark and is
        // refused.
        std::size_t equals = text.find(" = ");
        if (equals == std::string::npos) return fail("expected 'NAME = VALUE'");
        std::string name = text.substr(0, equals), value = text.substr(equals + 3);
        // Only the first such line is the module's name. Another one is looked up as a parameter
        // called "module".
        if (name == "module" && !moduleSeen) {
            if (value.size() > scene::kMaxNameLength)
                return fail("module name is longer than 63 characters");
            module = value;
            moduleSeen = true;
            continue;
        }
        rokParam* record = cls.GetParam(HostText(name));
        if (record == nullptr)
            return fail("the class has no parameter '" + scene::excerpt(name) + "'");
        // Such a kind is left as it is and listed in a note at the end; it does not make the file
        // fail.
        if (!scene::settableFromText(record->kind)) {
            skipped += std::string(skipped.empty() ? "" : ", ") + record->name;
            continue;
        }
        std::vector<std::string> words;
        // A string takes everything after the mark as one word, blanks included, while other kinds
        // are split into words.
        if (record->kind == PARAM_STRING) {
            words.push_back(value);
        } else if (!scene::splitWords(value, words, error)) {
            // Passing error to a function that assigns error works because the new message is
            // built in full before it replaces the old one.
            return fail(error);
        }
        Change change{record, {}};
        std::size_t currentLength =
            record->kind == PARAM_STRING ? std::strlen(static_cast<const char*>(record->value)) : 0;
        std::string what;
        if (!scene::parseValue(record->kind, words, currentLength, change.bytes, what))
            return fail("parameter '" + scene::excerpt(name) + "': " + what);
        // A parameter given twice is kept twice. Both are checked against the value from before,
        // and as the copies run in file order, the later line wins.
        changes.push_back(std::move(change));
    }
    if (file.bad()) {
        error = scene::excerpt(path) + ": the file could not be read to its end";
        return false;
    }
    // The number goes up after every line read, so 1 here means there was not even a first line.
    // The read error is tested earlier, so it is not reported as an empty file.
    if (number == 1) {
        error = scene::excerpt(path) + ": empty, expected '// *** Module autosave ***'";
        return false;
    }
    // From here on nothing can turn the file down any more. The values go into the records without
    // a ParamChanged call.
    if (moduleSeen) cls.SetModule(HostText(module));
    for (const Change& change : changes)
        std::memcpy(change.record->value, change.bytes.data(), change.bytes.size());
    note("host applies %zu settings%s", changes.size(), moduleSeen ? " and the module name" : "");
    if (!skipped.empty()) note("host skips %s: no text form it can read", skipped.c_str());
    return true;
}

// The handle is copied first, as erasing the entry would take it away. The caller must reset
// current_, since the indexes behind this one move down.
void SceneRunner::deleteClass(std::size_t index) {
    PluginClass cls = classes_[index].object;
    classes_.erase(classes_.begin() + static_cast<long>(index));
    cls.destroy();
}

// Writes the recorded host calls in the order they came and then clears them, so a call shows
// under the command that caused it and only once.
void SceneRunner::showCalls() {
    int32_t count = qvRecord_Count();
    for (int32_t i = 0; i < count; ++i) {
        const qvCall& call = *qvRecord_At(i);
        auto name = [&call] { return scene::escape(call.text); };  // only the lines that show it
        switch (call.kind) {
            case QV_CALL_PRINT:
                line("  console \"%s\"", name().c_str());
                break;
            case QV_CALL_OMNI_LIGHT: {
                const qvLight& made = call.light;
                LineText out(pending_);
                out << "  effect OmniLight ";
                out.lightSettings(made);
                // A light is looked up only if one was made. The lookup may still give null, and
                // then the line ends after the light's number. The two words come from the light
                // found and not from the recorded settings.
                const qvLight* light =
                    call.address != nullptr ? qvEffect_LightBySerial(call.number) : nullptr;
                if (call.address == nullptr) {
                    out << " -> null";
                } else {
                    out << " -> light " << static_cast<long long>(call.number);
                    if (light != nullptr) {
                        out << ", word1 ";
                        out.hex8(light->entity[1]);
                        out << ", word13 " << static_cast<long long>(light->entity[13]);
                    }
                }
                out.end();
                writeIfFull();
                break;
            }
            case QV_CALL_MEM_ALLOC: {
                // Blocks get running numbers because addresses differ from run to run and would
                // make transcripts impossible to compare. If an address is used again, its new
                // block gets a new number.
                int number = nextBlock_++;
                blockNumbers_[call.address] = number;
                line("  leak tracker: block %d allocated at %s:%d", number, name().c_str(),
                     call.line);
                break;
            }
            case QV_CALL_MEM_ALLOC_FAILED:
                line("  leak tracker: %u bytes could not be allocated at %s:%d", call.number,
                     name().c_str(), call.line);
                break;
            case QV_CALL_MEM_FREE: {
                auto found = blockNumbers_.find(call.address);
                if (found == blockNumbers_.end()) {
                    line("  leak tracker: an unknown block released");
                } else {
                    line("  leak tracker: block %d released", found->second);
                    // Forgetting the address means that a second release of the same block is
                    // shown as unknown, unless the address was allocated again in between.
                    blockNumbers_.erase(found);
                }
                break;
            }
            case QV_CALL_ALLOC_VAR:
                line("  variable %s allocated -> handle %d", name().c_str(), call.handle);
                break;
            case QV_CALL_SET_VAR:
            case QV_CALL_GET_VAR: {
                LineText out(pending_);
                out << "  variable ";
                out.escaped(call.text, std::strlen(call.text), true);
                if (call.kind == QV_CALL_SET_VAR)
                    out << " set to ";
                else
                    out << " read: ";
                out << static_cast<long long>(call.value);
                out.end();
                writeIfFull();
                break;
            }
            case QV_CALL_DYNAMIC_EVENT:
                line("  world CreateCustomDynamicEvent");
                break;
            // A kind without a case of its own still leaves a line, so no recorded call drops out
            // unseen.
            default:
                line("  host call of kind %d", call.kind);
                break;
        }
    }
    qvRecord_Clear();
}

// Deletes what is left and then writes the closing report: console, lights, leaks. Returns true
// only if no block is outstanding and no unknown block was released. The deletions come first, so
// memory the plug-in gives back in its destructors does not count as leaked.
bool SceneRunner::finish() {
    if (!options_.quiet && (!objects_.empty() || !classes_.empty()))
        line("== end of scene: the host deletes what is left");
    // Objects go before the classes that made them, the same rule that 'delete class' enforces
    // within a scene.
    deleteObjectsInOrder();
    for (ClassEntry& entry : classes_) entry.object.destroy();  // in the order they were made
    classes_.clear();
    current_ = -1;
    // Shows the calls made during these deletions, before the report starts.
    showCalls();

    std::string console = qvKernel_ConsoleText();
    line("== console");
    write(console.data(), console.size());
    if (!console.empty()) write("\n", 1);

    int32_t kept = qvEffect_LightCount();
    line("== lights: %d kept, %lld made", kept, static_cast<long long>(qvEffect_LightsMade()));
    if (!options_.quiet) {
        // The kept lights are numbered as the last ones made: with 10 made and 4 kept, the first
        // is 10 - 4 + 1 = 7 and the list runs from 7 to 10.
        int64_t first = qvEffect_LightsMade() - kept + 1;
        for (int32_t i = 0; i < kept; ++i) {
            const qvLight& light = *qvEffect_LightAt(i);
            LineText out(pending_);
            out << "light " << static_cast<long long>(first + i) << ": ";
            out.lightSettings(light);
            out << " word1 ";
            out.hex8(light.entity[1]);
            out << " word13 " << static_cast<long long>(light.entity[13]);
            if (light.entity[1] & 0x00100000u) out << " non-local";
            out.end();
            writeIfFull();
        }
    }

    line("== leaks");
    // Both counts are read once, so the list, the "no leaks" line and the returned result agree.
    int32_t outstanding = qvMemLeak_OutstandingCount();
    int32_t unknown = qvMemLeak_UnknownFreeCount();
    for (int32_t i = 0; i < outstanding; ++i) {
        qvLeak leak;
        qvMemLeak_OutstandingAt(i, &leak);
        line("outstanding block from %s:%d", scene::escape(leak.file).c_str(), leak.line);
    }
    if (unknown > 0) line("%d release(s) of blocks the tracker never saw", unknown);
    if (outstanding == 0 && unknown == 0) line("no leaks");
    writePending();
    // The same test as for the "no leaks" line, so true is returned exactly when that line was
    // written.
    return outstanding == 0 && unknown == 0;
}
