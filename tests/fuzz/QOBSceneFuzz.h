// What the fuzz target does with one input, shared with the test that runs
// the seed corpus and the regression inputs in the test suite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Loads `iText` as a scene and runs qob-browse on it in-process. A scene
/// that is refused must be refused with one line naming the place, and exit
/// status 2. On a scene that loads, every command runs on it (the node
/// commands on its first objects) once without a fault and once with a fault
/// at one of its calls, chosen from the input: each must end balanced, with
/// no unlocker scope open, and the faulted run must keep to what the run
/// without the fault gives. Returns what went wrong; empty when all is well.
std::vector<std::string> QOBFuzzScene(std::string_view iText);

/// The same for `iText` read as a STEP file (QOBLoadStep), in a code page
/// that the input chooses, with at most 2,000 objects: a STEP file that is
/// refused must be refused with one line naming the place (its line, or the
/// file as a whole for a structure that is empty or too large), and one that
/// loads must load the same twice, then run every command as a scene does.
std::vector<std::string> QOBFuzzStep(std::string_view iText);
