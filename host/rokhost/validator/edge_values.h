// edge_values.h: the values at the edges of each parameter kind, numbered into cases of one
// value in one record (one element of a vector at a time), and the words that stand for a
// record's value in a scene's "set" line and in an autosave file. Everything here writes only
// through a record's value pointer, and only after the caller checked it is bound; nothing
// here owns a record.
#ifndef ROK_VALIDATOR_EDGE_VALUES_H
#define ROK_VALIDATOR_EDGE_VALUES_H

#include <cstddef>
#include <string>
#include <vector>

#include "rokQModule.h"

namespace validator {

// One edge case: which record, which element of it, which edge value of its kind.
struct EdgeCase {
    std::size_t record;
    int element;
    int value;
};

// The elements of a record's value the validator writes: 1 for a scalar or a string, 2 to 5
// for a vector, 0 for a kind whose layout only the plug-in knows.
int elementsOf(const rokParam* record);
// The edge cases of the records, in their order: every edge value of each record's kind in
// each element in turn. A string's cases depend on its length at the time.
std::vector<EdgeCase> edgeCases(const std::vector<rokParam*>& records);
// Writes the case's value into its record, whose value must be bound.
void applyEdge(rokParam* record, const EdgeCase& edge);

// The record's value in the words of a scene's "set" line, and as the text an autosave line
// holds after " = " (empty for a string that an autosave line cannot hold: a line break).
std::string sceneValue(const rokParam* record);
bool autosaveValue(const rokParam* record, std::string& text);
// A float as the scene language reads it back to the same bits ("nan", "-inf", "-0").
std::string floatWord(float value);

}  // namespace validator

#endif  // ROK_VALIDATOR_EDGE_VALUES_H
