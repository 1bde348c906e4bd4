// Runs scene commands against a plug-in's classes: each line is parsed and checked against
// its row of the command table, its handler runs, and the host calls it caused are reported
// before its notes.
#include "scene/runner.h"

#include "qvStandin.h"
#include "scene/commands.h"
#include "scene/lines.h"
#include "scene/session.h"

namespace {

// The lights the effect library holds; with their settings, or only counted.
scene::KeptLights collectLights(bool withSettings) {
    scene::KeptLights kept;
    kept.count = qvEffect_LightCount();
    kept.made = qvEffect_LightsMade();
    // When only counted, lights stays empty but count and made are still set, so firstSerial()
    // works either way: 10 made and 3 kept give 10 - 3 + 1 = 8.
    if (!withSettings) return kept;
    kept.lights.reserve(static_cast<std::size_t>(kept.count));
    for (int32_t i = 0; i < kept.count; ++i) kept.lights.push_back(*qvEffect_LightAt(i));
    return kept;
}

scene::LeakReport collectLeaks() {
    scene::LeakReport leaks;
    const int32_t outstanding = qvMemLeak_OutstandingCount();
    // Sized up front, because the tracker writes each leak straight into its element through a
    // pointer.
    leaks.outstanding.resize(static_cast<std::size_t>(outstanding));
    for (int32_t i = 0; i < outstanding; ++i)
        qvMemLeak_OutstandingAt(i, &leaks.outstanding[static_cast<std::size_t>(i)]);
    leaks.unknownReleases = qvMemLeak_UnknownFreeCount();
    return leaks;
}

}  // namespace

SceneRunner::SceneRunner(PluginFactory factory, std::FILE* out, const RunOptions& options)
    : options_(options),
      transcript_(out, options.quiet),
      crashGuard_(options.crashReport ? new crash::CrashGuard(transcript_) : nullptr),
      session_(new scene::Session(factory, transcript_)) {
    qvKernel_SetEcho(0);
    qvRecord_Clear();
    qvRecord_SetEnabled(options.quiet ? 0 : 1);
    qvEffect_SetKeepLimit(options.keepLights);
    session_->keepLostSpawns = options.picture;
}

// Covers a run that ended without finish(); after finish() the session is already empty and this
// does nothing.
SceneRunner::~SceneRunner() { session_->deleteEverything(); }

void SceneRunner::setValueText(PluginLibrary::ValueText valueText) {
    session_->valueText = valueText;
}

bool SceneRunner::run(std::istream& scene, const std::string& sceneName, std::string& error) {
    scene::LineReader lines(scene);
    std::string_view text;
    scene::Command command;  // kept from line to line, so that its words keep their room
    std::string what;
    crash::noteScene(sceneName);
    for (long number = 1; lines.next(text); ++number) {
        bool empty = false;
        what.clear();
        bool ok = scene::parseLine(text, command, empty, what);
        if (ok && empty) continue;
        if (ok) {
            if (!transcript_.quiet()) transcript_.echo(number, echoed_.assign(text));
            const scene::CommandRow& row = *command.row;
            crash::noteCommand(row.word, number);
            ok = (row.needs != scene::Needs::Class || session_->needClass(what)) &&
                 row.handler(*session_, command, what);
            if (!options_.quiet) reportCalls();  // under --quiet the stand-in records nothing
            transcript_.endCommand();
            crash::noteCommand(nullptr, 0);
        }
        if (!ok) {
            error = sceneName;
            error.append(":").append(std::to_string(number)).append(": ").append(what);
            transcript_.flush();
            return false;
        }
    }
    transcript_.flush();
    if (lines.bad()) {
        error = sceneName + ": the scene could not be read to its end";
        return false;
    }
    return true;
}

void SceneRunner::reportCalls() {
    const int32_t count = qvRecord_Count();
    if (count > 0) {  // none at all under --quiet, where the stand-in records nothing
        calls_.clear();
        for (int32_t i = 0; i < count; ++i) {
            const qvCall* call = qvRecord_At(i);
            const qvLight* light = call->kind == QV_CALL_OMNI_LIGHT && call->address != nullptr
                                       ? qvEffect_LightBySerial(call->number)
                                       : nullptr;
            calls_.push_back({call, light});
        }
        callReport_.write(transcript_, calls_);
        qvRecord_Clear();  // with none recorded there is nothing to clear
    }
}

scene::KeptLights SceneRunner::keptLights() const {
    scene::KeptLights kept = collectLights(true);
    kept.lost = session_->lostSpawns;
    kept.lostCount = session_->lostSpawnCount;
    return kept;
}

bool SceneRunner::finish() {
    if (!session_->objects.empty() || !session_->classes.empty())
        transcript_.detail() << "== end of scene: the host deletes what is left";
    session_->deleteEverything();
    reportCalls();

    transcript_.line() << "== console";
    // Read in blocks: the stand-in keeps most of a long console in a file, not in memory.
    qvKernel_ReadConsole(
        [](const char* bytes, std::size_t count, void* transcript) {
            static_cast<Transcript*>(transcript)->consolePiece(bytes, count);
        },
        &transcript_);
    transcript_.consoleEnd();
    scene::writeLights(transcript_, collectLights(!options_.quiet));
    const scene::LeakReport leaks = collectLeaks();
    scene::writeLeaks(transcript_, leaks);
    transcript_.flush();
    return leaks.clean();
}
