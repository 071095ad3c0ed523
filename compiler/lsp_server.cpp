#include "compiler/lsp_server.h"

#include <signal.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "compiler/lsp_analysis.h"
#include "compiler/lsp_document.h"
#include "compiler/lsp_message.h"
#include "platform/textfile.h"

namespace compiler::lsp {

namespace {

using json = nlohmann::json;

// The error codes of JSON-RPC and of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// Reading a message never throws: each look is checked.
const json* Member(const json* j, const char* key) {
  if (j == nullptr || !j->is_object()) return nullptr;
  const auto it = j->find(key);
  return it == j->end() ? nullptr : &*it;
}

const json* Path(const json* j, std::initializer_list<const char*> keys) {
  for (const char* k : keys) j = Member(j, k);
  return j;
}

std::optional<std::string> String(const json* j) {
  if (j == nullptr || !j->is_string()) return std::nullopt;
  return j->get_ref<const std::string&>();
}

std::optional<std::int64_t> Integer(const json* j) {
  if (j == nullptr) return std::nullopt;
  if (j->is_number_unsigned()) {
    const auto v = j->get<std::uint64_t>();
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX));
  }
  if (j->is_number_integer()) return j->get<std::int64_t>();
  return std::nullopt;
}

bool True(const json* j) { return j != nullptr && j->is_boolean() && j->get<bool>(); }

std::optional<Position> PositionFrom(const json* j) {
  const auto line = Integer(Member(j, "line"));
  const auto character = Integer(Member(j, "character"));
  if (!line || !character || *line < 0 || *character < 0) return std::nullopt;
  return Position{static_cast<std::uint32_t>(std::min<std::int64_t>(*line, UINT32_MAX)),
                  static_cast<std::uint32_t>(std::min<std::int64_t>(*character, UINT32_MAX))};
}

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string IdKey(const json& id) { return Dump(id); }

struct OpenDocument {
  TextDocument doc;
  std::int64_t version = 0;
  bool dirty = true;
  std::unique_ptr<Analysis> analysis;
};

// A request's outcome: a result (as JSON text or value) or an error.
struct Reply {
  std::optional<json> result;
  std::string raw;  // the result as JSON text, when it is no json value
  int error = 0;
  std::string message;
};

Reply Error(int code, std::string message) { return {std::nullopt, {}, code, std::move(message)}; }
Reply Result(json j) { return {std::move(j), {}, 0, {}}; }

class Server {
 public:
  Server(const ServerSettings& settings, int out_fd, std::ostream& log)
      : settings_(settings), out_fd_(out_fd), log_(log) {}

  bool done() const { return done_; }
  int exit_code() const { return exit_code_; }

  void EndOfInput() {
    done_ = true;
    exit_code_ = shutdown_ ? 0 : 1;
  }

  void Fault(FrameStatus status) {
    if (status == FrameStatus::kTooLarge)
      SendError(json(nullptr), kInvalidRequest, "Nachricht zu groß");
    else
      SendError(json(nullptr), kParseError, "kein Kopf mit Content-Length");
  }

  void Handle(const std::string& body, const std::set<std::string>& cancelled);
  // Compiles what changed and publishes its diagnostics.
  void Settle();

 private:
  void Send(const json& message) { SendText(Dump(message)); }
  void SendText(const std::string& body) {
    if (out_failed_) return;
    if (!WriteAll(out_fd_, Frame(body))) {
      out_failed_ = true;
      done_ = true;
      exit_code_ = shutdown_ ? 0 : 1;
    }
  }
  void SendError(const json& id, int code, const std::string& message) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }
  void SendReply(const json& id, const Reply& r) {
    if (r.error != 0) return SendError(id, r.error, r.message);
    if (r.result) return Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", *r.result}});
    SendText("{\"jsonrpc\":\"2.0\",\"id\":" + Dump(id) + ",\"result\":" + r.raw + "}");
  }
  void Notify(const char* method, json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  void RequestFromClient(const char* method, json params) {
    Send({{"jsonrpc", "2.0"}, {"id", "rovac-" + std::to_string(++next_id_)}, {"method", method},
          {"params", std::move(params)}});
  }

  Reply Request(const std::string& method, const json* params);
  void Notification(const std::string& method, const json* params);

  Reply Initialize(const json* params);
  void Initialized();
  void DidOpen(const json* params);
  void DidChange(const json* params);
  void DidSave(const json* params);
  void DidClose(const json* params);
  void TableMayHaveChanged(bool force);

  // The document a request names, compiled; null when it is not open.
  OpenDocument* Compiled(const json* params);
  void Compile(const std::string& uri, OpenDocument& d);
  void Publish(const std::string& uri, const OpenDocument& d);

  json PositionJson(const TextDocument& doc, std::size_t offset) const {
    const Position p = doc.PositionOf(offset, encoding_);
    return {{"line", p.line}, {"character", p.character}};
  }
  json RangeJson(const TextDocument& doc, Span s) const {
    return {{"start", PositionJson(doc, s.begin)}, {"end", PositionJson(doc, s.end)}};
  }
  std::optional<std::size_t> OffsetFrom(const OpenDocument& d, const json* params) const {
    const auto p = PositionFrom(Member(params, "position"));
    if (!p) return std::nullopt;
    return d.doc.OffsetOf(*p, encoding_);
  }

  Reply Hover(const json* params);
  Reply Completion(const json* params);
  Reply Definition(const json* params);
  Reply DocumentSymbols(const json* params);
  Reply InlayHints(const json* params);
  Reply SemanticTokens(const json* params, bool range);

  ServerSettings settings_;
  int out_fd_;
  std::ostream& log_;
  bool initialized_ = false;  // the initialize request was answered
  bool shutdown_ = false;
  bool done_ = false;
  bool out_failed_ = false;
  int exit_code_ = 1;
  long next_id_ = 0;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  bool markdown_ = false;
  bool hierarchical_symbols_ = false;
  bool watch_registration_ = false;
  bool inlay_refresh_ = false;
  bool tokens_refresh_ = false;
  std::unique_ptr<TableState> table_;
  std::map<std::string, OpenDocument> docs_;
};

void Server::Handle(const std::string& body, const std::set<std::string>& cancelled) {
  const json m = json::parse(body, nullptr, false);
  if (m.is_discarded()) return SendError(json(nullptr), kParseError, "kein gültiges JSON");
  if (!m.is_object()) return SendError(json(nullptr), kInvalidRequest, "keine Nachricht");
  const json* id = Member(&m, "id");
  const bool id_ok = id != nullptr && (id->is_string() || id->is_number_integer());
  const json reply_id = id_ok ? *id : json(nullptr);
  const auto method = String(Member(&m, "method"));
  const auto version = String(Member(&m, "jsonrpc"));
  if (!version || *version != "2.0" || (id != nullptr && !id_ok))
    return SendError(reply_id, kInvalidRequest, "keine JSON-RPC-2.0-Nachricht");
  if (!method) {
    // An answer to a request of ours (or nothing).
    if (id != nullptr && (Member(&m, "result") != nullptr || Member(&m, "error") != nullptr)) return;
    return SendError(reply_id, kInvalidRequest, "keine Methode");
  }
  const json* params = Member(&m, "params");
  const bool params_ok = params == nullptr || params->is_object() || params->is_array();
  if (id == nullptr) return Notification(*method, params_ok ? params : nullptr);
  if (!params_ok) return SendError(*id, kInvalidParams, "params ist kein Objekt");
  if (cancelled.count(IdKey(*id)) != 0) return SendError(*id, kRequestCancelled, "abgebrochen");
  SendReply(*id, Request(*method, params));
}

Reply Server::Request(const std::string& method, const json* params) {
  if (shutdown_) return Error(kInvalidRequest, "nach shutdown");
  if (method == "initialize") {
    if (initialized_) return Error(kInvalidRequest, "schon initialisiert");
    return Initialize(params);
  }
  if (!initialized_) return Error(kServerNotInitialized, "noch nicht initialisiert");
  if (method == "shutdown") {
    shutdown_ = true;
    return Result(json(nullptr));
  }
  if (method == "textDocument/hover") return Hover(params);
  if (method == "textDocument/completion") return Completion(params);
  if (method == "textDocument/definition") return Definition(params);
  if (method == "textDocument/documentSymbol") return DocumentSymbols(params);
  if (method == "textDocument/inlayHint") return InlayHints(params);
  if (method == "textDocument/semanticTokens/full") return SemanticTokens(params, false);
  if (method == "textDocument/semanticTokens/range") return SemanticTokens(params, true);
  return Error(kMethodNotFound, "unbekannte Methode " + method);
}

void Server::Notification(const std::string& method, const json* params) {
  if (method == "exit") {
    done_ = true;
    exit_code_ = shutdown_ ? 0 : 1;
    return;
  }
  if (!initialized_ || shutdown_) return;
  if (method == "initialized") return Initialized();
  if (method == "textDocument/didOpen") return DidOpen(params);
  if (method == "textDocument/didChange") return DidChange(params);
  if (method == "textDocument/didSave") return DidSave(params);
  if (method == "textDocument/didClose") return DidClose(params);
  if (method == "workspace/didChangeWatchedFiles") return TableMayHaveChanged(true);
  // Every other notification ($/cancelRequest was looked at before) is ignored.
}

Reply Server::Initialize(const json* params) {
  const json* caps = Member(params, "capabilities");
  encoding_ = PositionEncoding::kUtf16;
  if (const json* offered = Path(caps, {"general", "positionEncodings"}); offered && offered->is_array())
    for (const json& e : *offered)
      if (e.is_string() && e.get_ref<const std::string&>() == "utf-8") encoding_ = PositionEncoding::kUtf8;
  if (const json* formats = Path(caps, {"textDocument", "hover", "contentFormat"});
      formats && formats->is_array())
    for (const json& f : *formats)
      if (f.is_string() && f.get_ref<const std::string&>() == "markdown") markdown_ = true;
  hierarchical_symbols_ =
      True(Path(caps, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"}));
  watch_registration_ = True(Path(caps, {"workspace", "didChangeWatchedFiles", "dynamicRegistration"}));
  inlay_refresh_ = True(Path(caps, {"workspace", "inlayHint", "refreshSupport"}));
  tokens_refresh_ = True(Path(caps, {"workspace", "semanticTokens", "refreshSupport"}));
  initialized_ = true;
  table_ = std::make_unique<TableState>(LoadTable(settings_.table));
  if (!table_->problem.empty()) log_ << "rovac --lsp: " << table_->problem << '\n';

  json types = json::array();
  for (const char* t : kTokenTypes) types.push_back(t);
  json capabilities = {
      {"positionEncoding", encoding_ == PositionEncoding::kUtf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"hoverProvider", true},
      {"completionProvider", {{"resolveProvider", false}}},
      {"definitionProvider", true},
      {"documentSymbolProvider", true},
      {"inlayHintProvider", true},
      {"semanticTokensProvider",
       {{"legend", {{"tokenTypes", types}, {"tokenModifiers", json::array()}}},
        {"full", true},
        {"range", true}}},
  };
  return Result({{"capabilities", capabilities}, {"serverInfo", {{"name", "rovac"}, {"version", "1.1"}}}});
}

void Server::Initialized() {
  if (!watch_registration_) return;
  std::string name = table_->host_path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  RequestFromClient("client/registerCapability",
                    {{"registrations",
                      {{{"id", "rovac-table"},
                        {"method", "workspace/didChangeWatchedFiles"},
                        {"registerOptions", {{"watchers", {{{"globPattern", "**/" + name}}}}}}}}}});
}

void Server::DidOpen(const json* params) {
  const json* item = Member(params, "textDocument");
  const auto uri = String(Member(item, "uri"));
  const auto text = String(Member(item, "text"));
  if (!uri || !text) return;
  OpenDocument& d = docs_[*uri];
  d.doc.SetText(*text);
  d.version = Integer(Member(item, "version")).value_or(0);
  d.dirty = true;
}

void Server::DidChange(const json* params) {
  const auto uri = String(Path(params, {"textDocument", "uri"}));
  if (!uri) return;
  const auto it = docs_.find(*uri);
  if (it == docs_.end()) {
    log_ << "rovac --lsp: didChange für ein nicht geöffnetes Dokument " << *uri << '\n';
    return;
  }
  OpenDocument& d = it->second;
  if (const auto v = Integer(Path(params, {"textDocument", "version"}))) d.version = *v;
  const json* changes = Member(params, "contentChanges");
  if (changes == nullptr || !changes->is_array()) return;
  for (const json& change : *changes) {
    const auto text = String(Member(&change, "text"));
    if (!text) continue;
    const json* range = Member(&change, "range");
    if (range == nullptr) {
      d.doc.SetText(*text);
    } else {
      const auto start = PositionFrom(Member(range, "start"));
      const auto end = PositionFrom(Member(range, "end"));
      if (!start || !end) continue;
      d.doc.Replace(*start, *end, *text, encoding_);
    }
    d.dirty = true;
  }
}

void Server::DidSave(const json* params) {
  const auto uri = String(Path(params, {"textDocument", "uri"}));
  if (!uri) return;
  const auto it = docs_.find(*uri);
  if (it == docs_.end()) return;
  if (const auto text = String(Member(params, "text"))) it->second.doc.SetText(*text);
  it->second.dirty = true;
}

void Server::DidClose(const json* params) {
  const auto uri = String(Path(params, {"textDocument", "uri"}));
  if (!uri || docs_.erase(*uri) == 0) return;
  Notify("textDocument/publishDiagnostics", {{"uri", *uri}, {"diagnostics", json::array()}});
}

void Server::TableMayHaveChanged(bool force) {
  if (!table_ || (!force && !TableChanged(*table_))) return;
  table_ = std::make_unique<TableState>(LoadTable(settings_.table));
  if (!table_->problem.empty()) log_ << "rovac --lsp: " << table_->problem << '\n';
  for (auto& [uri, d] : docs_) d.dirty = true;
  if (inlay_refresh_) RequestFromClient("workspace/inlayHint/refresh", nullptr);
  if (tokens_refresh_) RequestFromClient("workspace/semanticTokens/refresh", nullptr);
}

void Server::Compile(const std::string& uri, OpenDocument& d) {
  d.analysis = std::make_unique<Analysis>(Analyze(d.doc.text(), *table_, settings_.page));
  d.dirty = false;
  Publish(uri, d);
}

void Server::Publish(const std::string& uri, const OpenDocument& d) {
  json list = json::array();
  for (const Diagnostic& g : Diagnostics(d.doc, *d.analysis, *table_)) {
    json item = {{"range", RangeJson(d.doc, g.span)},
                 {"severity", g.error ? 1 : 2},
                 {"source", "rovac"},
                 {"message", g.message}};
    if (g.code > 0) item["code"] = g.code;
    list.push_back(std::move(item));
  }
  Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"version", d.version}, {"diagnostics", list}});
}

void Server::Settle() {
  if (!initialized_ || shutdown_ || docs_.empty()) return;
  TableMayHaveChanged(false);
  for (auto& [uri, d] : docs_)
    if (d.dirty) Compile(uri, d);
}

OpenDocument* Server::Compiled(const json* params) {
  const auto uri = String(Path(params, {"textDocument", "uri"}));
  if (!uri) return nullptr;
  const auto it = docs_.find(*uri);
  if (it == docs_.end()) return nullptr;
  if (it->second.dirty || !it->second.analysis) {
    TableMayHaveChanged(false);
    Compile(it->first, it->second);
  }
  return &it->second;
}

std::string Plain(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '`' || (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '*')) {
      if (s[i] == '*') ++i;
      continue;
    }
    if (s[i] == ' ' && i + 2 < s.size() && s[i + 1] == ' ' && s[i + 2] == '\n') {
      i += 1;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

Reply Server::Hover(const json* params) {
  OpenDocument* d = Compiled(params);
  if (d == nullptr) return Result(json(nullptr));
  const auto offset = OffsetFrom(*d, params);
  if (!offset) return Error(kInvalidParams, "position fehlt");
  const auto text = lsp::Hover(d->doc, *d->analysis, *table_, *offset);
  if (!text) return Result(json(nullptr));
  return Result({{"contents",
                  {{"kind", markdown_ ? "markdown" : "plaintext"},
                   {"value", markdown_ ? *text : Plain(*text)}}}});
}

Reply Server::Completion(const json* params) {
  OpenDocument* d = Compiled(params);
  if (d == nullptr) return Result(json::array());
  const auto offset = OffsetFrom(*d, params);
  if (!offset) return Error(kInvalidParams, "position fehlt");
  const lsp::Completion c = Complete(d->doc, *d->analysis, *table_, *offset);
  json items = json::array();
  const json range = RangeJson(d->doc, c.replace);
  for (const CompletionItem& item : c.items) {
    char order[16];
    std::snprintf(order, sizeof order, "%05d", item.order);
    json j = {{"label", item.label},
              {"kind", item.procedure ? 3 : 14},
              {"detail", item.detail},
              {"sortText", order},
              {"textEdit", {{"range", range}, {"newText", item.label}}}};
    if (!item.documentation.empty()) j["documentation"] = item.documentation;
    items.push_back(std::move(j));
  }
  return Result({{"isIncomplete", false}, {"items", items}});
}

Reply Server::Definition(const json* params) {
  OpenDocument* d = Compiled(params);
  if (d == nullptr) return Result(json(nullptr));
  const auto offset = OffsetFrom(*d, params);
  if (!offset) return Error(kInvalidParams, "position fehlt");
  const auto def = FindDefinition(d->doc, *d->analysis, *table_, *offset);
  if (!def) return Result(json(nullptr));
  if (def->in_table) {
    const json start = {{"line", def->table_line}, {"character", 0}};
    const json end = {{"line", def->table_line}, {"character", def->table_length}};
    return Result({{"uri", table_->uri}, {"range", {{"start", start}, {"end", end}}}});
  }
  return Result({{"uri", *String(Path(params, {"textDocument", "uri"}))},
                 {"range", RangeJson(d->doc, def->span)}});
}

Reply Server::DocumentSymbols(const json* params) {
  OpenDocument* d = Compiled(params);
  if (d == nullptr) return Result(json::array());
  const std::string uri = *String(Path(params, {"textDocument", "uri"}));
  json list = json::array();
  for (const Symbol& s : Procedures(d->doc, *d->analysis)) {
    if (hierarchical_symbols_)
      list.push_back({{"name", s.name},
                      {"detail", s.detail},
                      {"kind", 12},
                      {"range", RangeJson(d->doc, s.span)},
                      {"selectionRange", RangeJson(d->doc, s.selection)}});
    else
      list.push_back({{"name", s.name},
                      {"kind", 12},
                      {"location", {{"uri", uri}, {"range", RangeJson(d->doc, s.span)}}}});
  }
  return Result(list);
}

Reply Server::InlayHints(const json* params) {
  OpenDocument* d = Compiled(params);
  if (d == nullptr) return Result(json::array());
  std::size_t from = 0, to = d->doc.text().size() + 1;
  if (const json* range = Member(params, "range")) {
    const auto start = PositionFrom(Member(range, "start"));
    const auto end = PositionFrom(Member(range, "end"));
    if (!start || !end) return Error(kInvalidParams, "range fehlt");
    from = d->doc.OffsetOf(*start, encoding_);
    to = d->doc.OffsetOf(*end, encoding_) + 1;
  }
  json list = json::array();
  for (const lsp::InlayHint& h : lsp::InlayHints(*d->analysis, from, to))
    list.push_back({{"position", PositionJson(d->doc, h.offset)}, {"label", h.label}, {"paddingLeft", true}});
  return Result(list);
}

Reply Server::SemanticTokens(const json* params, bool range) {
  OpenDocument* d = Compiled(params);
  if (d == nullptr) return Result(json(nullptr));
  std::size_t from = 0, to = d->doc.text().size() + 1;
  if (range) {
    const json* r = Member(params, "range");
    const auto start = PositionFrom(Member(r, "start"));
    const auto end = PositionFrom(Member(r, "end"));
    if (!start || !end) return Error(kInvalidParams, "range fehlt");
    from = d->doc.OffsetOf(*start, encoding_);
    to = d->doc.OffsetOf(*end, encoding_) + 1;
  }
  const std::vector<std::uint32_t> data = lsp::SemanticTokens(d->doc, *d->analysis, encoding_, from, to);
  // Written by hand: a long source has hundreds of thousands of numbers.
  std::string raw = "{\"data\":[";
  raw.reserve(raw.size() + data.size() * 3 + 2);
  char number[16];
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i != 0) raw.push_back(',');
    const int n = std::snprintf(number, sizeof number, "%u", data[i]);
    raw.append(number, static_cast<std::size_t>(n));
  }
  raw += "]}";
  Reply r;
  r.raw = std::move(raw);
  return r;
}

struct Incoming {
  FrameStatus status = FrameStatus::kNeedMore;
  std::string body;
};

// The id that a $/cancelRequest names, as its key.
std::optional<std::string> CancelledId(const std::string& body) {
  if (body.find("$/cancelRequest") == std::string::npos) return std::nullopt;
  const json m = json::parse(body, nullptr, false);
  if (m.is_discarded()) return std::nullopt;
  const auto method = String(Member(&m, "method"));
  if (!method || *method != "$/cancelRequest" || Member(&m, "id") != nullptr) return std::nullopt;
  const json* id = Path(&m, {"params", "id"});
  if (id == nullptr || !(id->is_string() || id->is_number_integer())) return std::nullopt;
  return IdKey(*id);
}

}  // namespace

int RunServer(const ServerSettings& settings, int in_fd, int out_fd, std::ostream& log) {
  // A client that went away must not end the server by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  MessageReader reader(in_fd);
  Server server(settings, out_fd, log);
  std::deque<Incoming> queue;
  bool ended = false;
  constexpr std::size_t kBatch = 1024;
  while (!server.done()) {
    // What has come: one message at least, and every one that is already
    // there, so that a run of changes is compiled once and a request
    // cancelled while it waits is not worked on.
    do {
      Incoming in;
      in.status = reader.Read(in.body);
      ended = in.status == FrameStatus::kEnd;
      queue.push_back(std::move(in));
    } while (!ended && queue.size() < kBatch && reader.Ready());
    std::set<std::string> cancelled;
    for (const Incoming& in : queue)
      if (in.status == FrameStatus::kMessage)
        if (const auto id = CancelledId(in.body)) cancelled.insert(*id);
    while (!queue.empty() && !server.done()) {
      Incoming in = std::move(queue.front());
      queue.pop_front();
      switch (in.status) {
        case FrameStatus::kMessage: server.Handle(in.body, cancelled); break;
        case FrameStatus::kEnd: server.EndOfInput(); break;
        case FrameStatus::kBadHeader:
        case FrameStatus::kTooLarge: server.Fault(in.status); break;
        case FrameStatus::kNeedMore: break;
      }
    }
    queue.clear();
    if (!server.done()) server.Settle();
  }
  return server.exit_code();
}

}  // namespace compiler::lsp
