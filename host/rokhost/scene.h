// scene.h: forwards to the scene language's headers, scene/words.h (splitting, values,
// escaping: the scene:: helpers) and scene/commands.h (the command table and the parser).
// Kept for the validator's includes; new code includes those.
#ifndef ROK_SCENE_FORWARD_H
#define ROK_SCENE_FORWARD_H

#include "scene/commands.h"
#include "scene/words.h"

#endif  // ROK_SCENE_FORWARD_H
