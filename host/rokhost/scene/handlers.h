// scene/handlers.h: the handler of each scene command, as the command table names it.
// Each is a Handler (commands.h): it runs after its row's checks, checks the rest before its
// first call into the plug-in, and writes its results as notes of the session's transcript.
#ifndef ROK_SCENE_HANDLERS_H
#define ROK_SCENE_HANDLERS_H

#include <string>

namespace scene {

struct Session;
struct Command;

// The class and its settings (handlers_class.cpp).
bool onClass(Session& session, const Command& command, std::string& error);
bool onUse(Session& session, const Command& command, std::string& error);
bool onSetup(Session& session, const Command& command, std::string& error);
bool onModule(Session& session, const Command& command, std::string& error);
bool onParams(Session& session, const Command& command, std::string& error);
bool onSet(Session& session, const Command& command, std::string& error);
bool onCreate(Session& session, const Command& command, std::string& error);
bool onRefs(Session& session, const Command& command, std::string& error);
bool onSave(Session& session, const Command& command, std::string& error);
bool onBackup(Session& session, const Command& command, std::string& error);
bool onApply(Session& session, const Command& command, std::string& error);  // apply.cpp
bool onDeleteClass(Session& session, const Command& command, std::string& error);

// The world: shared variables, instances, the effect library, objects (handlers_world.cpp).
bool onVar(Session& session, const Command& command, std::string& error);
bool onShowVar(Session& session, const Command& command, std::string& error);
bool onSpawn(Session& session, const Command& command, std::string& error);
bool onSpawnAt(Session& session, const Command& command, std::string& error);
bool onEventAt(Session& session, const Command& command, std::string& error);
bool onFailEffect(Session& session, const Command& command, std::string& error);
bool onObject(Session& session, const Command& command, std::string& error);
bool onDeleteObject(Session& session, const Command& command, std::string& error);

// Every other hook of the class and its objects (handlers_hooks.cpp).
bool onStaticCreate(Session& session, const Command& command, std::string& error);
bool onLoadData(Session& session, const Command& command, std::string& error);
bool onSaveData(Session& session, const Command& command, std::string& error);
bool onDataSize(Session& session, const Command& command, std::string& error);
bool onInfo(Session& session, const Command& command, std::string& error);
bool onComments(Session& session, const Command& command, std::string& error);
bool onParamChanged(Session& session, const Command& command, std::string& error);
bool onIdentify(Session& session, const Command& command, std::string& error);
bool onSetClassId(Session& session, const Command& command, std::string& error);
bool onClassId(Session& session, const Command& command, std::string& error);
bool onNext(Session& session, const Command& command, std::string& error);
bool onSetNext(Session& session, const Command& command, std::string& error);
bool onParamAt(Session& session, const Command& command, std::string& error);
bool onAddRef(Session& session, const Command& command, std::string& error);
bool onRelease(Session& session, const Command& command, std::string& error);
bool onObjectData(Session& session, const Command& command, std::string& error);
bool onObjectSize(Session& session, const Command& command, std::string& error);
bool onObjectClass(Session& session, const Command& command, std::string& error);

}  // namespace scene

#endif  // ROK_SCENE_HANDLERS_H
