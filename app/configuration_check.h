#pragma once
// Mistakes in the application configuration that the launch would otherwise pass over without
// a word: a key the shell does not know (a misspelling, usually) and a value of a kind that
// its reader cannot use where that reading fails nowhere. Values whose reading fails a launch
// step are reported by that step.
#include <string>
#include <vector>

#include "platform/json.h"

namespace tavrin::app {

// Whose top-level keys the configuration file is: package.json also serves other tools, so its
// own keys are not mistakes.
enum class TopLevelKeys { OnlyTheShells, Shared };

// One text per mistake, naming the key ("AppExInfo.minSise is not a key the shell reads (did
// you mean minSize?)").
std::vector<std::string> configurationMistakes(const Json& configuration, TopLevelKeys keys);

}  // namespace tavrin::app
