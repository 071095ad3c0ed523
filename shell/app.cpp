#include "shell/app.h"

#include <algorithm>

#include "link/session_log.h"
#include "shell/compile_window.h"
#include "ui/help.h"

namespace shell {

namespace {

class StandardCommands : public Commands {
 public:
  explicit StandardCommands(App& app) : app_(app) {}

  void LoadSource() override { shell::LoadSource(app_.files); }
  void NewSource() override { shell::NewSource(app_.files); }
  void SaveSource() override { shell::SaveSource(app_.files); }
  void Help() override { ui::ShowHelp(app_.ui, "#Anfang"); }
  void EditSource() override { shell::EditSource(app_.files); }
  void Compile() override { CompileInWindow(app_); }
  void SaveCodeAsBin() override {
    codeedit::SaveCodeAsBin(app_.ui, app_.compiler.code, app_.state.SourceName,
                            app_.state.CodeIsCompiled);
  }
  bool RunTransfer() override {
    const auto program =
        compiler::ProgramBytes(app_.compiler.code, compiler::ProgramRule::kTransfer);
    return boardlink::RunTransfer(app_.ui, app_.port, program,
                                   FileTitle(app_.state.SourceName.view()).view());
  }
  void ResetTarget() override { boardlink::ResetTarget(app_.ui, app_.port); }
  void Terminal() override { boardlink::RunByteTerminal(app_.ui, app_.port); }
  void HexEdit() override { codeedit::EditCode(app_.ui, app_.compiler.code); }
  void LoadCodeFile() override { codeedit::LoadCodeFileCommand(app_.ui, app_.compiler.code); }
  void SaveCodeFile() override {
    codeedit::SaveCodeFileCommand(app_.ui, app_.compiler.code, app_.code_files);
  }

 private:
  App& app_;
};

}  // namespace

App::App(platform::KeySource& keys, platform::Clock& clock, platform::Presenter* presenter)
    : mouse_keys(keys, clock, mouse), waiter(mouse_keys, clock, presenter), ui(screen, console, waiter) {
  waiter.Watch(mouse_keys);
  standard_ = MakeStandardCommands(*this);
  commands = standard_.get();
}

App::~App() = default;

std::unique_ptr<Commands> MakeStandardCommands(App& app) {
  return std::make_unique<StandardCommands>(app);
}

void EditAfterError(App& app, std::string_view title, std::uint32_t line) {
  shell::EditAfterError(app.files, title, line);
}

void InitLink(App& app) {
  const int com = boardlink::ComNumberOf(app.settings.ComBase);
  if (com != app.port.com_number) {
    app.port.line.reset();
    app.port.com_number = com;
    app.port.device.clear();
  }
  boardlink::InitSerialPort(app.port);
}

void CompileInWindow(App& app) {
  CompileWindow host(app.ui, [&app](std::string_view title, std::uint32_t line) {
    EditAfterError(app, title, line);
  });
  compiler::Compile(app.compiler, CompileOptionsOf(app.settings), CompileSourceOf(app.files), host);
  if (app.compiler.ErrorCode == 0) app.state.NeedsCompile = false;
  app.state.CodeIsCompiled = app.compiler.ErrorCode == 0;
}

}  // namespace shell
