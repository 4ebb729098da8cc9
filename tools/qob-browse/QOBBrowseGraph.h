// `--graph FILE`: a picture of the scene with what a command was given and
// what it found.
#pragma once

#include <string>

#include "QOBBrowseSession.h"

/// Whether this build can draw pictures (it has Graphviz's libraries).
bool QOBBrowseCanDraw() noexcept;
/// The one line that says a build cannot draw.
std::string QOBBrowseCannotDraw();

/// Draws the scene of `iSession` after its command ran into `iPath`, in the
/// format its extension names (.svg, .png or .dot): each object a node with
/// its name and interfaces, each relation an edge named after it, the
/// command's inputs marked and its outputs highlighted with their list and
/// position. Returns an empty string, or the one line that says why the
/// picture could not be made.
std::string QOBBrowseWriteGraph(const QOBBrowseSession& iSession, const std::string& iPath);
