// `--graph FILE`, drawn with Graphviz: cgraph builds the graph, gvc lays it
// out with dot and renders it into memory; the file is written here, so that
// a failure to write it is reported rather than ending the process.
#include "QOBBrowseGraph.h"

#include <gvc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "QOBBrowsePicture.h"
#include "QOBSceneRelations.h"
#include "QOBSafeText.h"

namespace {
/// Beyond this many edges, the layout's iterations are limited and edges
/// are drawn straight, so that a dense picture is laid out in seconds.
constexpr std::size_t kFreeLayoutEdges = 150;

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

/// What the picture's title says: the command, what the marks mean, and
/// what a large scene left out.
std::string Title(QOBBrowseSession& ioSession, const QOBBrowsePicture& iPicture) {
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
  return title;
}

void SetDefaults(Agraph_t* ioGraph, const char* iFormat, std::size_t iEdges) {
  const auto set = [&](int iKind, const char* iName, const char* iValue) {
    std::string name(iName), value(iValue);
    agattr(ioGraph, iKind, name.data(), value.data());
  };
  if (iEdges > kFreeLayoutEdges) {
    set(AGRAPH, "mclimit", "0.1");
    set(AGRAPH, "nslimit", "2");
    set(AGRAPH, "nslimit1", "2");
    set(AGRAPH, "splines", "line");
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
GraphPtr Build(QOBBrowseSession& ioSession, const QOBBrowsePicture& iPicture, const char* iFormat) {
  std::string name = "scene";
  GraphPtr graph(agopen(name.data(), Agdirected, nullptr));
  SetDefaults(graph.get(), iFormat, iPicture.edges.size());
  Set(graph.get(), "label", Title(ioSession, iPicture));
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

/// Writes `iSize` bytes to `iPath`; returns the one line of a failure.
std::string WriteFile(const std::string& iPath, const char* iData, std::size_t iSize) {
  errno = 0;
  std::FILE* file = std::fopen(iPath.c_str(), "wb");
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
std::string Render(Agraph_t* ioGraph, const char* iFormat, const std::string& iPath) {
  const GraphvizErrors errors;
  const LibraryThreadStacks threadStacks;
  const std::unique_ptr<GVC_t, ContextFree> context(gvContext());
  if (!context) return "--graph: Graphviz could not start: " + QOBSafeText(errors.Said("no context"));
  std::string engine = "dot";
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
  ioSession.OnWalkStack([&] {
    const QOBBrowsePicture picture = QOBBrowseChoosePicture(ioSession);
    const GraphPtr graph = Build(ioSession, picture, *format);
    failed = Render(graph.get(), *format, iPath);
  });
  return failed;
}
