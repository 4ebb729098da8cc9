// `--graph FILE`, drawn with Graphviz: cgraph builds the graph, gvc lays it
// out (with dot, or past a size with limits or with neato, so that any shape
// is laid out in seconds) and renders it into memory; the file is written
// here, so that a failure to write it is reported rather than ending the
// process.
#include "QOBBrowseGraph.h"

#include <gvc.h>
#include <pthread.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "QOBBrowseOutOfMemory.h"
#include "QOBBrowsePicture.h"
#include "QOBSceneRelations.h"
#include "QOBSafeText.h"

namespace {
/// How the picture is laid out. dot ranks the objects along the edges and
/// draws an edge that crosses ranks through a point on each, so that its
/// work grows with those points, and steeply: a chain of 110 objects with
/// 41 edges from its first object to its lower half (3,600 such points)
/// took minutes. Past a size the layout is bounded, then another engine.
enum class LayoutKind {
  /// dot as it is.
  Ranked,
  /// dot with its iterations limited and the edges drawn straight.
  RankedLimited,
  /// neato, which places the objects without ranks, in bounded iterations.
  Unranked,
};

/// The largest ranked layout (in LayoutSize) that dot makes as it is, and
/// the largest it makes with its iterations limited; both within a second
/// or two on every shape tried (chains with fans, back and skipping edges,
/// complete graphs, grids, random graphs).
constexpr std::size_t kRankedSize = 1200;
constexpr std::size_t kRankedLimitedSize = 6000;

/// The colours of the marks.
constexpr const char* kInputColour = "#1f4e9e";
constexpr const char* kOutputFill = "#ffd966";

/// The formats, by the extension that chooses them.
constexpr std::pair<std::string_view, const char*> kFormats[] = {{".svg", "svg"}, {".png", "png"}, {".dot", "dot"}};

/// The Graphviz format that the extension of `iPath`'s file name names, in
/// any case. The extension is the path's own: the last part of the path,
/// from its last dot, where that dot is not the part's first character, so
/// that ".svg" and "dir/.svg" are names without an extension.
std::optional<const char*> FormatOf(const std::string& iPath) {
  const std::string extension = std::filesystem::path(iPath).extension().string();
  for (const auto& [known, format] : kFormats)
    if (std::equal(extension.begin(), extension.end(), known.begin(), known.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return format;
  return std::nullopt;
}

/// The standard stream (output or error) open on the file that `iPath`
/// names, links followed; null when there is none, or no such file yet.
/// Compared by device and file number, so that any name of the file counts:
/// a link, /dev/stdout, a second hard link.
const char* StreamOpenOn(const std::string& iPath) {
#if defined(_WIN32)
  (void)iPath;
  return nullptr;
#else
  struct stat picture {};
  if (stat(iPath.c_str(), &picture) != 0) return nullptr;
  constexpr std::pair<int, const char*> kStreams[] = {{STDOUT_FILENO, "standard output"},
                                                      {STDERR_FILENO, "standard error"}};
  for (const auto& [descriptor, name] : kStreams) {
    struct stat stream {};
    if (fstat(descriptor, &stream) == 0 && stream.st_dev == picture.st_dev && stream.st_ino == picture.st_ino)
      return name;
  }
  return nullptr;
#endif
}

/// What Graphviz reports while it draws, instead of printing it on standard
/// error: the first error, which the one line of a failure quotes. Graphviz
/// hands a message over in pieces: its level ("Error", "Warning"), ": ",
/// then the text.
class GraphvizErrors {
 public:
  GraphvizErrors() {
    First().clear();
    Level() = 0;
    agseterr(AGWARN);
    agseterrf(Take);
  }
  ~GraphvizErrors() { agseterrf(nullptr); }
  GraphvizErrors(const GraphvizErrors&) = delete;
  GraphvizErrors& operator=(const GraphvizErrors&) = delete;

  /// The first error, or what to say when there was none.
  std::string Said(const char* iWhenNone) const {
    std::string said = First().empty() ? std::string(iWhenNone) : First();
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
    return said;
  }

 private:
  /// 0 before a message, 1 after the level "Error", 2 after another level.
  static int& Level() {
    static int level = 0;
    return level;
  }
  static std::string& First() {
    static std::string first;
    return first;
  }
  static int Take(char* iText) {
    const std::string_view text(iText);
    if (Level() == 0 && (text == "Error" || text == "Warning")) {
      Level() = text == "Error" ? 1 : 2;
    } else if (text != ": ") {
      if (Level() != 2 && First().empty()) First() = text;
      Level() = 0;
    }
    return 0;
  }
};

/// `iText` shown safely, as a Graphviz label takes it: a backslash starts an
/// escape there and `&` an entity.
std::string Label(std::string_view iText) {
  std::string label;
  for (char c : QOBSafeText(iText)) {
    if (c == '\\')
      label += "\\\\";
    else if (c == '&')
      label += "&amp;";
    else
      label += c;
  }
  return label;
}

/// Sets an attribute of a graph, node or edge.
void Set(void* ioObject, const char* iName, std::string iValue) {
  std::string name(iName);
  std::string none;
  agsafeset(ioObject, name.data(), iValue.data(), none.data());
}

/// An object's label: its name, its interfaces and its marks, a line each.
std::string NodeLabel(const QOBMemObject& iObject, const QOBBrowseMarks& iMarks) {
  std::string label = Label(iObject.Name());
  for (QOBMemInterface i : QOBMemAllInterfaces)
    if (iObject.AnswersTo(i)) label += "\\n" + Label(QOBMemInterfaceName(i));
  for (const std::string& input : iMarks.inputs) label += "\\nin: " + Label(input);
  for (const std::string& output : iMarks.outputs) label += "\\nout: " + Label(output);
  return label;
}

void SetMarks(Agnode_t* ioNode, const QOBBrowseMarks& iMarks) {
  if (!iMarks.inputs.empty()) {
    Set(ioNode, "color", kInputColour);
    Set(ioNode, "penwidth", "3");
  }
  if (!iMarks.outputs.empty()) {
    Set(ioNode, "style", "rounded,filled");
    Set(ioNode, "fillcolor", kOutputFill);
  }
}

/// The size of the picture's ranked layout: its nodes and edges, and the
/// points its edges take on the ranks they cross. The ranks are those of
/// the longest path to each node once the edges that close a cycle are
/// turned round (found by a depth-first search, as dot finds them). dot
/// ranks so that the edges are as short as they can be in all, so that its
/// points are about as many or fewer. Linear in the picture.
std::size_t LayoutSize(const QOBBrowsePicture& iPicture) {
  const std::size_t nodes = iPicture.objects.size() + 1;  // the last one null
  const auto node = [&](std::size_t iTo) { return iTo == QOBBrowseEdge::kNull ? nodes - 1 : iTo; };
  std::vector<std::vector<std::size_t>> out(nodes);
  for (const QOBBrowseEdge& edge : iPicture.edges) out[edge.from].push_back(node(edge.to));
  // Depth-first, without recursion: an edge to a node on the path closes a
  // cycle and is turned round.
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> state(nodes, kNew);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // the edges, each from the lower rank
  for (std::size_t root = 0; root < nodes; ++root) {
    if (state[root] != kNew) continue;
    std::vector<std::pair<std::size_t, std::size_t>> path = {{root, 0}};
    state[root] = kOnPath;
    while (!path.empty()) {
      auto& [at, next] = path.back();
      if (next == out[at].size()) {
        state[at] = kDone;
        path.pop_back();
        continue;
      }
      const std::size_t to = out[at][next++];
      if (to == at) continue;
      ranked.emplace_back(state[to] == kOnPath ? std::pair(to, at) : std::pair(at, to));
      if (state[to] == kNew) {
        state[to] = kOnPath;
        path.emplace_back(to, 0);
      }
    }
  }
  // The longest path to each node, in topological order.
  std::vector<std::vector<std::size_t>> after(nodes);
  std::vector<std::size_t> before(nodes, 0), rank(nodes, 0);
  for (const auto& [from, to] : ranked) {
    after[from].push_back(to);
    ++before[to];
  }
  std::vector<std::size_t> ready;
  for (std::size_t n = 0; n < nodes; ++n)
    if (before[n] == 0) ready.push_back(n);
  while (!ready.empty()) {
    const std::size_t n = ready.back();
    ready.pop_back();
    for (std::size_t to : after[n]) {
      rank[to] = std::max(rank[to], rank[n] + 1);
      if (--before[to] == 0) ready.push_back(to);
    }
  }
  std::size_t size = nodes + ranked.size();
  for (const auto& [from, to] : ranked) size += rank[to] - rank[from] - 1;
  return size;
}

LayoutKind LayoutOf(std::size_t iSize) {
  if (iSize <= kRankedSize) return LayoutKind::Ranked;
  return iSize <= kRankedLimitedSize ? LayoutKind::RankedLimited : LayoutKind::Unranked;
}

/// What the title says of a layout that is not dot's as it is.
std::string LayoutNote(LayoutKind iLayout) {
  switch (iLayout) {
    case LayoutKind::Ranked: break;
    case LayoutKind::RankedLimited: return "\\na cheaper layout: ranked, with the layout's iterations limited and edges straight";
    case LayoutKind::Unranked: return "\\na cheaper layout: without ranks (too many long relations to rank in seconds), edges straight";
  }
  return {};
}

/// What the picture's title says: the command, what the marks mean, what
/// a large scene left out, and a cheaper layout.
std::string Title(QOBBrowseSession& ioSession, const QOBBrowsePicture& iPicture, LayoutKind iLayout) {
  const QOBBrowseJson& output = ioSession.Output();
  const auto command = output.find("command");
  const bool named = command != output.end() && command->is_string();
  std::string title = "qob-browse " + Label(named ? command->get<std::string>() : "") + " on " +
                      Label(ioSession.Options().scene) +
                      "\\nblue border: the command's inputs; filled: its outputs, with list and position";
  if (const std::size_t left = iPicture.sceneObjects - iPicture.objects.size(); left > 0)
    title += "\\nshows " + std::to_string(iPicture.objects.size()) + " of " + std::to_string(iPicture.sceneObjects) +
             " objects, " +
             (iPicture.aroundMarks ? "the command's inputs and outputs and those next to them"
                                   : "the first in scene order (the command has no inputs or outputs)") +
             ": " + std::to_string(left) + " objects left out";
  if (iPicture.edgesLeftOut > 0)
    title += "\\nshows " + std::to_string(iPicture.edges.size()) + " edges: " + std::to_string(iPicture.edgesLeftOut) +
             " more relation entries between the objects shown left out";
  return title + LayoutNote(iLayout);
}

void SetDefaults(Agraph_t* ioGraph, const char* iFormat, LayoutKind iLayout) {
  const auto set = [&](int iKind, const char* iName, const char* iValue) {
    std::string name(iName), value(iValue);
    agattr(ioGraph, iKind, name.data(), value.data());
  };
  if (iLayout == LayoutKind::RankedLimited) {
    set(AGRAPH, "mclimit", "0.1");
    set(AGRAPH, "nslimit", "2");
    set(AGRAPH, "nslimit1", "2");
    set(AGRAPH, "splines", "line");
  } else if (iLayout == LayoutKind::Unranked) {
    set(AGRAPH, "maxiter", "200");
    set(AGRAPH, "overlap", "false");
    set(AGRAPH, "splines", "false");
  }
  set(AGRAPH, "labelloc", "t");
  set(AGRAPH, "fontname", "Helvetica");
  set(AGRAPH, "fontsize", "12");
  set(AGRAPH, "nodesep", "0.3");
  // A bitmap is kept to about 5,000 pixels a side, whatever the layout.
  if (std::string_view(iFormat) == "png") set(AGRAPH, "size", "50,50");
  set(AGNODE, "shape", "box");
  set(AGNODE, "style", "rounded");
  set(AGNODE, "fontname", "Helvetica");
  set(AGNODE, "fontsize", "10");
  set(AGNODE, "color", "black");
  set(AGNODE, "penwidth", "1");
  set(AGNODE, "fillcolor", "white");
  set(AGEDGE, "fontname", "Helvetica");
  set(AGEDGE, "fontsize", "9");
}

struct GraphClose {
  void operator()(Agraph_t* iGraph) const { agclose(iGraph); }
};
using GraphPtr = std::unique_ptr<Agraph_t, GraphClose>;

/// The picture as a cgraph graph.
GraphPtr Build(QOBBrowseSession& ioSession, const QOBBrowsePicture& iPicture, const char* iFormat,
               LayoutKind iLayout) {
  std::string name = "scene";
  GraphPtr graph(agopen(name.data(), Agdirected, nullptr));
  SetDefaults(graph.get(), iFormat, iLayout);
  Set(graph.get(), "label", Title(ioSession, iPicture, iLayout));
  std::vector<Agnode_t*> nodes;
  for (std::size_t i = 0; i < iPicture.objects.size(); ++i) {
    std::string id = "o" + std::to_string(i + 1);
    Agnode_t* node = agnode(graph.get(), id.data(), 1);
    Set(node, "label", NodeLabel(*iPicture.objects[i], iPicture.marks[i]));
    SetMarks(node, iPicture.marks[i]);
    nodes.push_back(node);
  }
  Agnode_t* null = nullptr;
  if (iPicture.drawsNull) {
    std::string id = "null";
    null = agnode(graph.get(), id.data(), 1);
    Set(null, "label", "null");
    Set(null, "shape", "plaintext");
  }
  for (const QOBBrowseEdge& edge : iPicture.edges) {
    Agnode_t* head = edge.to == QOBBrowseEdge::kNull ? null : nodes[edge.to];
    Agedge_t* drawn = agedge(graph.get(), nodes[edge.from], head, nullptr, 1);
    std::string label(QOBSceneRelations()[edge.relation].key);
    if (edge.count > 1) label += " \xc3\x97" + std::to_string(edge.count);
    Set(drawn, "label", label);
  }
  return graph;
}

/// Opens `iPath` to be written anew; null, with errno, when it cannot be.
/// A named pipe that no process reads fails at once (ENXIO) instead of
/// waiting for a reader for ever.
std::FILE* OpenToWrite(const std::string& iPath) {
#if defined(_WIN32)
  return std::fopen(iPath.c_str(), "wb");
#else
  const int descriptor = open(iPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor == -1) return nullptr;
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE* file =
      flags != -1 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != -1 ? fdopen(descriptor, "wb") : nullptr;
  if (!file) {
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return file;
#endif
}

/// Writes `iSize` bytes to `iPath`; returns the one line of a failure.
std::string WriteFile(const std::string& iPath, const char* iData, std::size_t iSize) {
  errno = 0;
  std::FILE* file = OpenToWrite(iPath);
  const auto failed = [&] {
    return "--graph: cannot write " + QOBSafeQuote(iPath) + (errno ? std::string(": ") + std::strerror(errno) : "");
  };
  if (!file) return failed();
  const bool written = std::fwrite(iData, 1, iSize, file) == iSize;
  const bool closed = std::fclose(file) == 0;
  return written && closed ? std::string() : failed();
}

struct ContextFree {
  void operator()(GVC_t* iContext) const { gvFreeContext(iContext); }
};

struct RenderDataFree {
  void operator()(char* iData) const { gvFreeRenderData(iData); }
};

/// The layout of a graph, freed with its scope.
class Layout {
 public:
  Layout(GVC_t* iContext, Agraph_t* ioGraph) : _context(iContext), _graph(ioGraph) {}
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  ~Layout() { gvFreeLayout(_context, _graph); }

 private:
  GVC_t* _context;
  Agraph_t* _graph;
};

/// While it lives, threads started without a stack size of their own get at
/// least kLibraryThreadStack. The libraries behind Graphviz start such
/// threads (the font library loads its configuration on one), and those get
/// the process's stack limit by default, which may be a few KiB.
class LibraryThreadStacks {
 public:
  static constexpr std::size_t kLibraryThreadStack = std::size_t{8} << 20;

  LibraryThreadStacks() {
#if defined(__GLIBC__)
    std::size_t size = 0;
    if (pthread_getattr_default_np(&_saved) != 0) return;
    _held = true;
    if (pthread_attr_getstacksize(&_saved, &size) != 0 || size >= kLibraryThreadStack) return;
    pthread_attr_t larger;
    if (pthread_getattr_default_np(&larger) != 0) return;
    _changed = pthread_attr_setstacksize(&larger, kLibraryThreadStack) == 0 && pthread_setattr_default_np(&larger) == 0;
    pthread_attr_destroy(&larger);
#endif
  }
  ~LibraryThreadStacks() {
#if defined(__GLIBC__)
    if (_changed) pthread_setattr_default_np(&_saved);
    if (_held) pthread_attr_destroy(&_saved);
#endif
  }
  LibraryThreadStacks(const LibraryThreadStacks&) = delete;
  LibraryThreadStacks& operator=(const LibraryThreadStacks&) = delete;

 private:
#if defined(__GLIBC__)
  pthread_attr_t _saved{};
  bool _held = false;
  bool _changed = false;
#endif
};

/// Lays the graph out and renders it; returns the one line of a failure.
std::string Render(Agraph_t* ioGraph, LayoutKind iLayout, const char* iFormat, const std::string& iPath) {
  const GraphvizErrors errors;
  const LibraryThreadStacks threadStacks;
  const std::unique_ptr<GVC_t, ContextFree> context(gvContext());
  if (!context) return "--graph: Graphviz could not start: " + QOBSafeText(errors.Said("no context"));
  const std::string engine = iLayout == LayoutKind::Unranked ? "neato" : "dot";
  if (gvLayout(context.get(), ioGraph, engine.c_str()) != 0)
    return "--graph: Graphviz could not lay the picture out: " + QOBSafeText(errors.Said("no reason given"));
  const Layout layout(context.get(), ioGraph);
  char* rendered = nullptr;
  unsigned int size = 0;
  const int failed = gvRenderData(context.get(), ioGraph, iFormat, &rendered, &size);
  const std::unique_ptr<char, RenderDataFree> data(rendered);
  if (failed != 0 || !data)
    return "--graph: Graphviz could not render " + std::string(iFormat) + ": " +
           QOBSafeText(errors.Said("no reason given"));
  return WriteFile(iPath, data.get(), size);
}
}  // namespace

bool QOBBrowseCanDraw() noexcept { return true; }

std::string QOBBrowseCannotDraw() { return "--graph: this build cannot draw (it was built without Graphviz)"; }

std::string QOBBrowseRefuseGraph(const std::string& iPath, bool iStandardStreams) {
  if (!FormatOf(iPath))
    return "--graph: FILE's name must have the extension .svg, .png or .dot, not " + QOBSafeQuote(iPath);
  if (const char* stream = iStandardStreams ? StreamOpenOn(iPath) : nullptr)
    return "--graph: " + QOBSafeQuote(iPath) + " is the file that " + stream +
           " writes to; draw the picture into a file of its own";
  return {};
}

std::string QOBBrowseWriteGraph(QOBBrowseSession& ioSession, const std::string& iPath) {
  const std::optional<const char*> format = FormatOf(iPath);
  if (!format) return QOBBrowseRefuseGraph(iPath, false);
  // Graphviz recurses along the picture's paths; it runs on a stack sized
  // as the walks' are, not on the calling thread's, which may be small.
  std::string failed;
  ioSession.OnWalkStack(
      [&] {
        const QOBBrowsePicture picture = QOBBrowseChoosePicture(ioSession);
        const LayoutKind layout = LayoutOf(LayoutSize(picture));
        const GraphPtr graph = Build(ioSession, picture, *format, layout);
        failed = Render(graph.get(), layout, *format, iPath);
      },
      QOBBrowsePhase::kDrawing);
  return failed;
}
