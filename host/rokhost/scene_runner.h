// scene_runner.h: forwards to scene/runner.h, where SceneRunner and RunOptions now live.
// Kept for the validator's includes; new code includes "scene/runner.h".
#ifndef ROK_SCENE_RUNNER_FORWARD_H
#define ROK_SCENE_RUNNER_FORWARD_H

#include "scene/runner.h"

#endif  // ROK_SCENE_RUNNER_FORWARD_H
