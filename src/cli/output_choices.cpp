/*
 * Turns the --out folder and the comma-separated --format lists into choices, puts them in force,
 * and adds a race command's result files to a --json answer. OutputChoicesFrom only parses. Apply
 * sets the log folder for the whole process through ApplyToProcess, then gives a logger session
 * the chosen export formats. When --format was not given, the session gets the formats for the
 * language and the settings' GPX flag instead.
 */
#include "cli/output_choices.h"

#include <sstream>

#include "export/save_worker.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace wing::cli {

std::optional<RaceResultFormats> ResultFormatsFrom(const std::string& text) {
    if (text.empty()) return RaceResultFormats{};
    // Every format starts off, so only the names listed are written. A repeated name just sets its
    // flag again. Names are matched exactly and not trimmed, so "csv, json" is refused on " json",
    // and "csv,,json" is refused on its empty item.
    RaceResultFormats chosen{false, false, false};
    std::stringstream list(text);
    for (std::string name; std::getline(list, name, ',');) {
        if (name == "csv") chosen.csv = true;
        else if (name == "json") chosen.json = true;
        else if (name == "html") chosen.html = true;
        else return std::nullopt;
    }
    return chosen;
}

std::optional<OutputChoices> OutputChoicesFrom(const Context&, const std::string& out, const std::string& formats,
                                               Failure& failure) {
    OutputChoices choices;
    // A relative --out is made absolute against the current directory at the moment the options
    // are read.
    if (!out.empty()) choices.folder = std::filesystem::absolute(out);
    // With no --format, formats stays unset, which is what makes Apply fall back to the language's
    // formats.
    if (formats.empty()) return choices;
    ExportFormats chosen;
    // Only csv is cleared here. kml, gpx and points keep whatever an ExportFormats starts with, so
    // a list without them does not switch them off.
    chosen.csv = false;
    std::stringstream list(formats);
    for (std::string name; std::getline(list, name, ',');) {
        if (name == "csv") chosen.csv = true;
        else if (name == "kml") chosen.kml = true;
        else if (name == "gpx") chosen.gpx = true;
        else if (name == "js") chosen.points = true;
        else {
            // The failure is filled in only on this path; on success the caller's Failure is left
            // untouched.
            failure = Failure{Exit::Usage, "usage", L"--format: csv, kml, gpx, js"};
            return std::nullopt;
        }
    }
    choices.formats = chosen;
    return choices;
}

void ApplyToProcess(const OutputChoices& choices) {
    if (!choices.folder.empty()) SetLogFolder(choices.folder);
}

void Apply(const Context& ctx, const OutputChoices& choices, LoggerSession& session) {
    ApplyToProcess(choices);
    // A --format list replaces the defaults entirely. Without one, the choice depends on the
    // language and on whether config.gpx is non-zero.
    session.SetExportFormats(choices.formats ? *choices.formats : FormatsForLanguage(ctx.langId, ctx.config.gpx != 0));
}

std::filesystem::path LogFolder() { return ResolveDrivePath(LOG_FOLDER); }

void PutResultFiles(nlohmann::json& doc, const RaceResultFiles& files) {
    nlohmann::json written = nlohmann::json::array(), missing = nlohmann::json::array();
    for (const auto& path : files.written) written.push_back(path.string());
    // Each missing file is an object holding its path and reason, both converted to UTF-8. Written
    // paths go in as plain path.string() values.
    for (const auto& f : files.notWritten) missing.push_back({{"path", ToUtf8(f.path)}, {"reason", ToUtf8(f.reason)}});
    doc["files"] = written;
    doc["not_written"] = missing;
}

}  // namespace wing::cli
