/*
 * Holds the output path shared by every subcommand. Context::Text loads a string in the chosen
 * language, with US English as the fallback. PrintLine and PrintError pass text through Shown so
 * that control characters are escaped before conversion to the locale's code set, and PrintJson
 * writes one compact line and flushes. Report turns a Failure into either JSON on stdout or a line
 * on stderr, and returns its exit code.
 */
#include "cli/cli_context.h"

#include <cstdio>
#include <cwchar>

#include "platform/text.h"
#include "resources/string_table.h"

namespace wing::cli {

std::wstring Context::Text(unsigned id) const {
    std::wstring text;
    if (!LoadLanguageString(langId, id, text)) LoadLanguageString(LANG_EN_US, id, text);
    return text;
}

void PrintJson(const nlohmann::json& document) {
    // An indent of -1 keeps the document on one line; the replace handler substitutes invalid
    // UTF-8 rather than throwing.
    const std::string line = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring Shown(const std::wstring& text, std::wstring_view keep) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // Covers C0 controls, DEL and the C1 range; for example ESC (0x1B) is written as the four
        // characters \x1B.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        if (!control || keep.find(c) != std::wstring_view::npos) {
            out += c;
            continue;
        }
        wchar_t escaped[8];
        std::swprintf(escaped, 8, L"\\x%02X", static_cast<unsigned>(c));
        out += escaped;
    }
    return out;
}

void PrintLine(const std::wstring& text) {
    const std::string line = ToLocale8(Shown(text, L"\t\n"));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintError(const std::wstring& text) {
    const std::string line = ToLocale8(Shown(text, L"\t\n"));
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

int Report(const Context& ctx, const Failure& failure) {
    if (ctx.json) {
        nlohmann::json doc{{"ok", false},
                           {"exit", static_cast<int>(failure.exit)},
                           {"error", failure.kind},
                           {"message", ToUtf8(failure.message)}};
        // "command" and "code" are added only for logger failures that carry them.
        if (!failure.command.empty()) doc["command"] = ToUtf8(failure.command);
        if (failure.code) doc["code"] = *failure.code;
        PrintJson(doc);
    } else {
        PrintError(failure.message);
    }
    return static_cast<int>(failure.exit);
}

}  // namespace wing::cli
