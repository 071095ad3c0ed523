-- A session of neovim's own language client with `rovac --lsp`, run by
-- lsp_nvim_test.cpp: it opens a source, reads what the server shows, edits a
-- line into an error and back, hovers and completes, and writes what it
-- found as JSON to $ROVA_FINDINGS. Neovim 0.7 draws neither inlay hints nor
-- semantic tokens, so those are asked for through the client's request.
local rovac = os.getenv('ROVAC')
local dir = os.getenv('ROVA_DIR')
local source = os.getenv('ROVA_SOURCE')
local findings = {}

local ok, err = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(dir .. '/' .. source))
  local buf = vim.api.nvim_get_current_buf()
  local uri = vim.uri_from_bufnr(buf)
  local published = {}
  local id = vim.lsp.start_client({
    name = 'rovac',
    cmd = { rovac, '--lsp' },
    cmd_cwd = dir,
    root_dir = dir,
    flags = { debounce_text_changes = 0 },
    handlers = {
      ['textDocument/publishDiagnostics'] = function(e, result, ctx, config)
        table.insert(published, result)
        vim.lsp.handlers['textDocument/publishDiagnostics'](e, result, ctx, config)
      end,
    },
    on_exit = function(code) findings.exit_code = code end,
  })
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)
  local function wait_for(n)
    return vim.wait(10000, function() return #published >= n end, 5)
  end
  local function ask(method, params)
    params.textDocument = { uri = uri }
    local answer = client.request_sync(method, params, 10000, buf)
    if not answer then return { timeout = true } end
    return answer.result or { error = answer.err }
  end
  local function diagnostics_of(n)
    return published[n] and published[n].diagnostics
  end

  findings.opened = wait_for(1)
  findings.encoding = client.offset_encoding
  findings.first = diagnostics_of(1)
  local whole = { start = { line = 0, character = 0 }, ['end'] = { line = 100, character = 0 } }
  findings.hints = ask('textDocument/inlayHint', { range = whole })
  findings.tokens = ask('textDocument/semanticTokens/full', {})
  findings.legend = client.server_capabilities.semanticTokensProvider.legend

  -- Line 11 ("  lade 8") into an error, then back.
  vim.api.nvim_buf_set_lines(buf, 10, 11, false, { '  lade 300' })
  findings.broken_seen = wait_for(2)
  findings.broken = diagnostics_of(2)
  findings.client_view = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(findings.client_view, { lnum = d.lnum, message = d.message })
  end
  findings.broken_hints = ask('textDocument/inlayHint', { range = whole })
  vim.api.nvim_buf_set_lines(buf, 10, 11, false, { '  lade 8' })
  findings.mended_seen = wait_for(3)
  findings.mended = diagnostics_of(3)

  findings.hover = ask('textDocument/hover', { position = { line = 10, character = 3 } })
  findings.completion = ask('textDocument/completion', { position = { line = 13, character = 4 } })
  findings.definition = ask('textDocument/definition', { position = { line = 11, character = 8 } })
  findings.symbols = ask('textDocument/documentSymbol', {})

  vim.lsp.stop_client(id)
  vim.wait(10000, function() return findings.exit_code ~= nil end, 5)
end)
if not ok then findings.failure = tostring(err) end
local f = io.open(os.getenv('ROVA_FINDINGS'), 'w')
f:write(vim.fn.json_encode(findings))
f:close()
vim.cmd('qa!')
