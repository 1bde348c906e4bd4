// support.h: small helpers that the groups of tests share: how they read a class's records,
// compare names as the framework does, and write values as the scene language reads them.
// They read the plug-in's objects and own none of them.
#ifndef ROK_VALIDATOR_SUPPORT_H
#define ROK_VALIDATOR_SUPPORT_H

#include <random>
#include <string>
#include <vector>

#include "plugin_library.h"
#include "rokQObjClass.h"

namespace validator {

// 0 or E_FAIL: the answers a hook may give.
bool isResultCode(rokLong result);
// Compares two ended names as the framework sorts and finds them: beyond ASCII letter case.
int compareFolded(const char* a, const char* b);
// The records of a class: each entry of its list that is a record. Owned by the class.
std::vector<rokParam*> recordsOf(const PluginClass& cls);
// Whether the record's name ends within its array.
bool nameEnds(const rokParam* record);
// A word of the scene language that stands for text exactly.
std::string sceneWord(const std::string& text);
// Fills the 15 floats of a spawn's instance with random values.
void randomInstance(std::mt19937& random, float* instance);

}  // namespace validator

#endif  // ROK_VALIDATOR_SUPPORT_H
