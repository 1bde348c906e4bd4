// The commands of the world around the class: shared engine variables, dynamic instances,
// the effect library, and object instances.

#include "qvStandin.h"
#include "scene/commands.h"
#include "scene/handlers.h"
#include "scene/session.h"

namespace scene {

namespace {

// Length of the instance array that the dynamic create hooks receive; spawnAt fills it up to index
// 14.
constexpr std::size_t kInstanceFloats = 15;

// False with the message for a word that is not a number.
bool notANumber(std::string_view word, std::string& error) {
    error = "expected a number, got '" + excerpt(word) + "'";
    return false;
}

// Reads the arguments as floats into values; false with a message at the first that is not one.
bool readFloats(WordSpan args, float* values, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!parseFloat(args[i], values[i])) return notANumber(args[i], error);
    return true;
}

// Keeps a spawn that made no light, for the picture: an effect call that got no light is
// where it asked for one; without any, where the instance's position and offset point.
void keepLostSpawn(Session& session, const float* instance, int32_t firstCall) {
    ++session.lostSpawnCount;
    if (session.lostSpawns.size() >= KeptLights::kMostLostKept) return;
    LostSpawn lost{
        {instance[0] + instance[12], instance[1] + instance[13], instance[2] + instance[14]},
        qvRecord_Enabled() ? LostSpawn::Why::HeldBack : LostSpawn::Why::Unrecorded};
    for (int32_t i = firstCall; i < qvRecord_Count(); ++i) {
        const qvCall* call = qvRecord_At(i);
        if (call->kind == QV_CALL_OMNI_LIGHT && call->address == nullptr) {
            std::copy(call->light.position, call->light.position + 3, lost.position);
            lost.why = LostSpawn::Why::EffectFailed;
            break;
        }
    }
    session.lostSpawns.push_back(lost);
}

// Calls the class's spawn hook (through the world's event, or directly) and shows its result.
void spawnOnce(Session& session, float* instance, bool throughWorld) {
    PluginClass cls = session.currentClass();
    const bool keep = session.keepLostSpawns;
    const int64_t made = keep ? qvEffect_LightsMade() : 0;
    const int32_t firstCall = keep ? qvRecord_Count() : 0;
    const int32_t result =
        throughWorld ? cls.CreateCustomDynamicEvent(instance) : cls.CreateCustomDynamic(instance);
    if (keep && qvEffect_LightsMade() == made) keepLostSpawn(session, instance, firstCall);
    session.transcript.note() << "result " << resultCode(result);
}

// spawn-at and event-at: elements 0-2 the position, 12-14 the offset when given, the rest 0.
// The words are read in one loop here, a line of spawns being the scene's most common line.
bool spawnAt(Session& session, const Command& command, bool throughWorld, std::string& error) {
    const WordSpan args = command.args();
    float instance[kInstanceFloats] = {};
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!parseFloat(args[i], instance[i < 3 ? i : i + 9])) return notANumber(args[i], error);
    spawnOnce(session, instance, throughWorld);
    return true;
}

}  // namespace

bool onVar(Session& session, const Command& command, std::string& error) {
    const WordSpan args = command.args();
    int32_t value;
    if (!parseInt(args[1], value)) {
        error = "expected a 32-bit integer for variable '" + excerpt(args[0]) + "', got '" +
                excerpt(args[1]) + "'";
        return false;
    }
    qvObj_Poke(qvObj_Handle(std::string(args[0]).c_str()), value);
    session.transcript.note() << "host sets " << escaped(args[0]) << " = " << value;
    return true;
}

bool onShowVar(Session& session, const Command& command, std::string&) {
    const std::string_view name = command.args()[0];
    session.transcript.note() << escaped(name) << " = "
                              << qvObj_Peek(qvObj_Handle(std::string(name).c_str()));
    return true;
}

bool onSpawn(Session& session, const Command& command, std::string& error) {
    float instance[kInstanceFloats];
    if (!readFloats(command.args(), instance, error)) return false;
    spawnOnce(session, instance, false);
    return true;
}

bool onSpawnAt(Session& session, const Command& command, std::string& error) {
    return spawnAt(session, command, false, error);
}

bool onEventAt(Session& session, const Command& command, std::string& error) {
    return spawnAt(session, command, true, error);
}

bool onFailEffect(Session&, const Command& command, std::string& error) {
    int32_t count = 1;
    if (!command.args().empty() && !parseCount(command.args()[0], count)) {
        error = "expected a count of 0 or more, got '" + excerpt(command.args()[0]) + "'";
        return false;
    }
    qvEffect_FailNext(count);
    return true;
}

bool onObject(Session& session, const Command& command, std::string& error) {
    const std::string_view name = command.args()[0];
    if (session.objects.count(name) != 0) {
        error = "there is an object '" + excerpt(name) + "' already";
        return false;
    }
    PluginClass cls = session.currentClass();
    PluginObject made = cls.CreateObj();
    if (!made) {
        session.transcript.note() << "CreateObj: no object (null)";
        return true;
    }
    session.objects[std::string(name)] = {made, cls, session.nextObject++};
    session.transcript.note() << "object '" << escaped(name) << "' of class '"
                              << escaped(made.GetName()) << "'";
    return true;
}

bool onDeleteObject(Session& session, const Command& command, std::string& error) {
    ObjectEntry* entry = session.findObject(command.args()[0], error);
    if (entry == nullptr) return false;
    entry->object.destroy();
    session.objects.erase(session.objects.find(command.args()[0]));
    return true;
}

}  // namespace scene
