/*
 * Writes the fixes of a record range as a JavaScript file that assigns an object with a "points"
 * array to points_fromJson, for the map page kept in POINTS_FOLDER. WritePointsScript first checks
 * that the range has fixes and that the folder exists. It then hands WriteExportFile the name from
 * PointsScriptFileName and the text from PointsScriptContent.
 */
#include "export/points_script.h"


#include "export/file_output.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"

namespace wing {

// Empty when the range holds no fix.
std::wstring PointsScriptFileName(const CExportJob& job, int start, int end) {
    const int first = FindFirstFix(job.records, start, end);
    if (first == -1) return {};
    const int last = FindLastFix(job.records, first, end);
    const int second = last > 0 ? last - 1 : 0;
    return std::wstring(POINTS_FOLDER) + L"\\" + GetRecord(job.records, first).FileStamp(job.zone) + L"_" +
           GetRecord(job.records, second).FileStamp(job.zone) + L"_points.js";
}

std::string PointsScriptContent(const CExportJob& job, int start, int end) {
    const auto& recs = job.records;
    const int first = FindFirstFix(recs, start, end);
    if (first == -1) return {};
    const int last = FindLastFix(recs, first, end);

    // The first line is a // comment holding "GPS Board:" and up to 63 characters of version text,
    // or just "//" when there is no version.
    std::wstring version = job.versionText.substr(0, 63);
    std::wstring board = version.empty() ? std::wstring() : L"GPS Board:" + version;
    std::wstring text = L"//" + board + L"\r\nvar points_fromJson ={\"points\":[";
    // Every fix up to and including the segment's last one, so the arrival is drawn.
    for (int i = first; i <= last; ++i) {
        CLogRecord r = GetRecord(recs, i);
        if (!r.IsFix()) continue;
        if (r.LatitudeDegrees() == 0.0 && r.LongitudeDegrees() == 0.0) continue;
        // The id is the record's offset from the first fix plus one, so skipped records leave gaps
        // (record first+2 gives "id":"3"). The time is cast to 32 bits, and every value is written
        // as a quoted string.
        text += WFormat(L"{\"id\":\"%d\",\"time\":\"%d\",\"lng\":\"", i - first + 1, static_cast<std::int32_t>(r.time)) +
                FromUtf8(FixedText(r.LongitudeDegrees(), 6)) + L"\", \"lat\":\"" + FromUtf8(FixedText(r.LatitudeDegrees(), 6)) +
                WFormat(L"\",\"speed\":\"%d\", \"alt\":\"%d\"}", r.SpeedKmh(), static_cast<int>(r.altitude));
        // Puts a separator after each entry except the one for `last`.
        if (i < last) text += L",\r\n";
    }
    text += L"]};";
    // Built as wide text and converted to UTF-8 once at the end.
    return ToUtf8(text);
}

std::optional<ExportFailure> WritePointsScript(const CExportJob& job, int start, int end) {
    // No fix means nullopt: nothing written and no failure reported.
    if (CountFixes(job.records, start, end) == 0) return std::nullopt;
    if (FindFirstFix(job.records, start, end) == -1) return std::nullopt;
    const std::wstring name = PointsScriptFileName(job, start, end);
    // The folder is not created here; a missing one is returned as a failure carrying the file's
    // intended name.
    if (!DriveDirectoryExists(POINTS_FOLDER)) {
        // The map page's folder is the user's to put in place: the reason says how.
        std::wstring text;
        LoadLanguageString(job.langId, IDS_MAP_FOLDER_MISSING, text);
        return ExportFailure{name, text};
    }
    return WriteExportFile(name, PointsScriptContent(job, start, end));
}

}  // namespace wing
