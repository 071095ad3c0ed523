// The language server over pipes, as an editor talks to it: the life cycle,
// the answers to faulty and unknown messages, cancelled requests, and the
// diagnostics of open documents as they and the table change.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler/lsp_message.h"
#include "compiler/lsp_server.h"
#include "tests/support/files.h"

namespace {

using json = nlohmann::json;
using compiler::lsp::FrameStatus;

constexpr int kParseError = -32700, kInvalidRequest = -32600, kMethodNotFound = -32601,
              kServerNotInitialized = -32002, kRequestCancelled = -32800;

class Session {
 public:
  explicit Session(compiler::ServerSettings settings = {}) {
    EXPECT_EQ(::pipe(in_), 0);
    EXPECT_EQ(::pipe(out_), 0);
    thread_ = std::thread([this, settings] {
      status_ = compiler::lsp::RunServer(settings, in_[0], out_[1], log_);
      ::close(out_[1]);
    });
    reader_ = std::make_unique<compiler::lsp::MessageReader>(out_[0]);
  }
  ~Session() {
    if (thread_.joinable()) Finish();
    ::close(in_[0]);
    ::close(out_[0]);
  }

  void Raw(std::string_view bytes) { ASSERT_TRUE(compiler::lsp::WriteAll(in_[1], bytes)); }
  void Send(const json& m) { Raw(compiler::lsp::Frame(m.dump())); }
  void Notify(const std::string& method, json params = json::object()) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  int SendRequest(const std::string& method, json params = json::object()) {
    Send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}});
    return id_;
  }
  // The next message the server writes; nothing after 5 s.
  std::optional<json> Next() {
    for (int waited = 0; waited < 5000; waited += 50) {
      if (reader_->Ready()) {
        std::string body;
        const FrameStatus s = reader_->Read(body);
        if (s == FrameStatus::kEnd) return std::nullopt;
        EXPECT_EQ(s, FrameStatus::kMessage) << "only protocol messages on the output";
        const json m = json::parse(body, nullptr, false);
        EXPECT_FALSE(m.is_discarded()) << body;
        return m;
      }
      pollfd p{out_[0], POLLIN, 0};
      ::poll(&p, 1, 50);
    }
    ADD_FAILURE() << "no message from the server";
    return std::nullopt;
  }
  // The answer to request `id`; notifications before it are kept.
  json Answer(int id) {
    for (;;) {
      const auto m = Next();
      if (!m) return json();
      if (m->contains("id") && (*m)["id"] == id && !m->contains("method")) return *m;
      notes_.push_back(*m);
    }
  }
  json Call(const std::string& method, json params = json::object()) {
    return Answer(SendRequest(method, std::move(params)));
  }
  // The next diagnostics published for `uri`.
  json Diagnostics(const std::string& uri) {
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      if (notes_[i].value("method", "") == "textDocument/publishDiagnostics" &&
          notes_[i]["params"]["uri"] == uri) {
        const json d = notes_[i]["params"]["diagnostics"];
        notes_.erase(notes_.begin() + static_cast<std::ptrdiff_t>(i));
        return d;
      }
    }
    for (;;) {
      const auto m = Next();
      if (!m) return json();
      if (m->value("method", "") == "textDocument/publishDiagnostics" && (*m)["params"]["uri"] == uri)
        return (*m)["params"]["diagnostics"];
      notes_.push_back(*m);
    }
  }
  void Initialize(json capabilities = json::object()) {
    const json r = Call("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
    ASSERT_TRUE(r.contains("result")) << r;
    Notify("initialized");
  }
  // Closes the input; the server's exit status.
  int Finish() {
    ::close(in_[1]);
    thread_.join();
    return status_;
  }
  std::string log() const { return log_.str(); }

 private:
  int in_[2], out_[2];
  std::thread thread_;
  std::ostringstream log_;
  int status_ = -1;
  int id_ = 0;
  std::unique_ptr<compiler::lsp::MessageReader> reader_;
  std::vector<json> notes_;
};

int ErrorCode(const json& answer) { return answer.contains("error") ? answer["error"].value("code", 0) : 0; }

TEST(LspServer, ExitsWith0AfterShutdownAnd1Without) {
  struct Case {
    const char* name;
    bool shutdown, exit;
    int status;
  };
  const Case cases[] = {
      {"shutdown, exit", true, true, 0},
      {"exit alone", false, true, 1},
      {"shutdown, end of input", true, false, 0},
      {"end of input alone", false, false, 1},
  };
  for (const Case& c : cases) {
    Session s;
    s.Initialize();
    if (c.shutdown) {
      EXPECT_EQ(s.Call("shutdown")["result"], nullptr) << c.name;
    }
    if (c.exit) {
      s.Notify("exit");
      EXPECT_FALSE(s.Next()) << c.name << ": nothing after exit";
    }
    EXPECT_EQ(s.Finish(), c.status) << c.name;
  }
}

TEST(LspServer, AnswersFaultsAndGoesOn) {
  Session s;
  EXPECT_EQ(ErrorCode(s.Call("textDocument/hover")), kServerNotInitialized);
  s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///a"}, {"text", "x"}}}});
  s.Initialize();
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    bool with_id;
  };
  const std::string framed = compiler::lsp::Frame("{\"jsonrpc\":\"2.0\",\"id\":");
  const Case cases[] = {
      {"no JSON", compiler::lsp::Frame("{\"jsonrpc\":"), kParseError, false},
      {"no header", "Content-Type: x\r\n\r\n", kParseError, false},
      {"not an object", compiler::lsp::Frame("[1,2]"), kInvalidRequest, false},
      {"no version", compiler::lsp::Frame(R"({"id":7,"method":"shutdown"})"), kInvalidRequest, true},
      {"an id of no kind", compiler::lsp::Frame(R"({"jsonrpc":"2.0","id":{},"method":"x"})"),
       kInvalidRequest, false},
      {"unknown method", compiler::lsp::Frame(R"({"jsonrpc":"2.0","id":7,"method":"rova/x"})"),
       kMethodNotFound, true},
      {"$/ request", compiler::lsp::Frame(R"({"jsonrpc":"2.0","id":7,"method":"$/x"})"),
       kMethodNotFound, true},
      {"initialize twice",
       compiler::lsp::Frame(R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{}})"),
       kInvalidRequest, true},
  };
  for (const Case& c : cases) {
    s.Raw(c.bytes);
    const auto m = s.Next();
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(ErrorCode(*m), c.code) << c.name << ": " << *m;
    EXPECT_EQ((*m)["id"], c.with_id ? json(7) : json(nullptr)) << c.name;
  }
  // Notifications, known or not, are not answered.
  s.Notify("rova/whatever");
  s.Notify("$/setTrace", {{"value", "off"}});
  EXPECT_EQ(s.Call("textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///none"}}}})["result"],
            json::array());
  s.Call("shutdown");
  EXPECT_EQ(ErrorCode(s.Call("textDocument/hover")), kInvalidRequest) << "after shutdown";
  s.Notify("exit");
  EXPECT_EQ(s.Finish(), 0);
}

TEST(LspServer, ACancelledRequestIsDropped) {
  Session s;
  s.Initialize();
  const json hover = {{"jsonrpc", "2.0"}, {"id", 41}, {"method", "textDocument/hover"},
                      {"params", {{"textDocument", {{"uri", "file:///a"}}}, {"position", {{"line", 0}, {"character", 0}}}}}};
  const json cancel = {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 41}}}};
  s.Raw(compiler::lsp::Frame(hover.dump()) + compiler::lsp::Frame(cancel.dump()));
  const json a = s.Answer(41);
  EXPECT_EQ(ErrorCode(a), kRequestCancelled) << a;
}

TEST(LspServer, PositionsAreUtf8WhenTheClientOffersIt) {
  for (const bool utf8 : {false, true}) {
    Session s;
    json caps = json::object();
    if (utf8) caps["general"]["positionEncodings"] = {"utf-16", "utf-8"};
    const json r = s.Call("initialize", {{"capabilities", caps}});
    EXPECT_EQ(r["result"]["capabilities"]["positionEncoding"], utf8 ? "utf-8" : "utf-16");
  }
}

TEST(LspServer, WatchesTheTableWhereTheClientCanBeAsked) {
  Session s;
  json caps;
  caps["workspace"]["didChangeWatchedFiles"]["dynamicRegistration"] = true;
  s.Initialize(caps);
  const auto m = s.Next();
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["method"], "client/registerCapability");
  EXPECT_EQ((*m)["params"]["registrations"][0]["registerOptions"]["watchers"][0]["globPattern"],
            "**/ROVA.TAB");
  s.Send({{"jsonrpc", "2.0"}, {"id", (*m)["id"]}, {"result", nullptr}});
  EXPECT_EQ(s.Call("shutdown")["result"], nullptr) << "the client's answer is taken quietly";
}

TEST(LspServer, LspTakesOnlyTheTableAndThePage) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--lsp"}, 5},
      {{"--lsp", "--table", "X.TAB", "--page=3"}, 5},
      {{"--lsp", "DEMO.ROV"}, compiler::kExitUsage},
      {{"--lsp", "--dump"}, compiler::kExitUsage},
      {{"DEMO.ROV", "-o", "A.BIN", "--lsp"}, compiler::kExitUsage},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    compiler::BatchIo io{out, err};
    compiler::ServerSettings seen;
    io.language_server = [&](const compiler::ServerSettings& settings) {
      seen = settings;
      return 5;
    };
    EXPECT_EQ(compiler::RunBatch(c.args, io), c.status) << c.args.back();
    if (c.status == 5 && c.args.size() > 1) {
      EXPECT_EQ(seen.table, "X.TAB");
      EXPECT_EQ(seen.page, 3);
    }
    EXPECT_TRUE(out.str().empty()) << "nothing on the server's output";
  }
  std::ostringstream out, err;
  EXPECT_EQ(compiler::RunBatch(std::vector<std::string>{"--lsp"}, {out, err}), compiler::kExitUsage)
      << "without a server, an unknown option";
  std::ostringstream help, none;
  EXPECT_EQ(compiler::RunBatch(std::vector<std::string>{"--help"}, {help, none}), 0);
  EXPECT_NE(help.str().find("rovac --lsp [--table DATEI] [--page N]"), std::string::npos) << help.str();
  EXPECT_NE(help.str().find("  --lsp "), std::string::npos) << help.str();
}

struct DocumentFixture : ::testing::Test {
  test_support::TempDir dir{"rova-lsp"};
  std::string table = dir.Write("ROVA.TAB", "LADE 23XX\r\nENDE 76\r\n");
  Session s{compiler::ServerSettings{table, 0}};
  const std::string uri = "file:///x/A.ROV";
  void SetUp() override { s.Initialize(); }
  void Open(const std::string& text) {
    s.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", uri}, {"languageId", "rova"}, {"version", 1}, {"text", text}}}});
  }
  void Change(int line, int from, int to, const std::string& text, int version) {
    const json start = {{"line", line}, {"character", from}};
    const json end = {{"line", line}, {"character", to}};
    json change = {{"range", {{"start", start}, {"end", end}}}, {"text", text}};
    s.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                        {"contentChanges", json::array({change})}});
  }
};

TEST_F(DocumentFixture, DiagnosticsFollowEveryChangeAndAreClearedWhenTheErrorIsGone) {
  Open("lade 1\nende\n");
  EXPECT_EQ(s.Diagnostics(uri), json::array());
  Change(1, 0, 4, "enne", 2);
  const json d = s.Diagnostics(uri);
  ASSERT_EQ(d.size(), 1u) << d;
  EXPECT_EQ(d[0]["code"], 1);
  EXPECT_EQ(d[0]["message"], "Fehler 1 in Zeile 2 :Befehl unbekannt");
  EXPECT_EQ(d[0]["range"]["start"]["line"], 1);
  Change(1, 2, 3, "d", 3);
  EXPECT_EQ(s.Diagnostics(uri), json::array());
  s.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 4}}},
                                      {"contentChanges", {{{"text", "lade 300\r\n"}}}}});
  EXPECT_EQ(s.Diagnostics(uri)[0]["code"], 7) << "a change of the whole text";
  const json hints = s.Call("textDocument/inlayHint",
                            {{"textDocument", {{"uri", uri}}},
                             {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 9}, {"character", 0}}}}}});
  ASSERT_EQ(hints["result"].size(), 1u) << hints;
  EXPECT_EQ(hints["result"][0]["position"], json({{"line", 0}, {"character", 8}}));
  EXPECT_EQ(hints["result"][0]["label"].get<std::string>().substr(0, 9), "0009   23") << "what the failing line placed";
  s.Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
  EXPECT_EQ(s.Diagnostics(uri)[0]["code"], 7) << "published again on save";
  s.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  EXPECT_EQ(s.Diagnostics(uri), json::array());
}

TEST_F(DocumentFixture, AChangedTableCompilesTheDocumentsAgain) {
  Open("aus 1\n");
  EXPECT_EQ(s.Diagnostics(uri)[0]["code"], 1);
  dir.Write("ROVA.TAB", "LADE 23XX\r\nENDE 76\r\nAUS 5AXX\r\n");
  s.Notify("workspace/didChangeWatchedFiles",
           {{"changes", {{{"uri", "file://" + table}, {"type", 2}}}}});
  EXPECT_EQ(s.Diagnostics(uri), json::array()) << "told by the editor";
  dir.Write("ROVA.TAB", "LADE 23XX\r\n");
  Change(0, 5, 5, "", 2);
  EXPECT_EQ(s.Diagnostics(uri)[0]["code"], 1) << "seen at the next change";
  std::filesystem::remove(table);
  Change(0, 5, 5, "", 3);
  const json d = s.Diagnostics(uri);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["range"]["start"]["line"], 0);
  EXPECT_NE(d[0]["message"].get<std::string>().find("kann nicht gelesen werden"), std::string::npos) << d;
}

}  // namespace
