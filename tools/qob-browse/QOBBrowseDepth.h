// How deep the walks of the library can go in a scene.
#pragma once

#include <cstddef>

#include "QOBMemScene.h"

/// The most levels any walk of the library can go on `iScene`: the most
/// objects on one path along children and child occurrences, the two
/// relations the walks recurse through. A walk never takes an object again
/// below itself, so a cycle counts each of its objects once; the bound is
/// the longest path through the strongly connected parts of the relation,
/// each part counting all of its objects. Linear in the size of the scene,
/// and it recurses on nothing.
std::size_t QOBBrowseDeepestWalk(const QOBMemScene& iScene);
