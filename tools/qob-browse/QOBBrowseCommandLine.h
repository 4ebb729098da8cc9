// The whole run of qob-browse for one command line: parse it, load the
// scene, run the command, print. The executable calls it on its own streams;
// tests and the fuzz target call it in-process.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "QOBSceneFile.h"

/// Loads the scene that the command line's SCENE names; raises QOBSceneError
/// for a scene that is refused.
using QOBBrowseSceneLoader = std::function<QOBSceneFile(const std::string& iScene)>;

/// Runs qob-browse for `argc`/`argv` (argv[0] is the program name): what the
/// command prints goes to `oOut`, the one line for a refused command line or
/// scene to `oErr`. Returns the exit status (QOBBrowseStatus). `iLoad` loads
/// the scene; by default it is read from the file SCENE names.
int QOBBrowseMain(int argc, const char* const* argv, std::ostream& oOut, std::ostream& oErr,
                  const QOBBrowseSceneLoader& iLoad = {});
