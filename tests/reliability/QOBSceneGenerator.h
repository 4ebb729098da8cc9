// Random valid scenes: odd combinations of interfaces, children shared
// between parents, null entries, listings that fail, and cycles through
// navigation children and child occurrences.
#pragma once

#include <cstdint>
#include <string>

/// The text of a valid scene, drawn from `iSeed`: the same seed gives the
/// same scene on every platform.
std::string QOBGenerateScene(std::uint64_t iSeed);
