/*
 * Builds a KML document from the fixes in a record range of an export job and writes it out as a
 * UTF-8 file. BuildKmlDocument starts from a parsed bare root and adds a processing instruction
 * and a document with a line style. It then adds a track placemark whose LineString collects the
 * coordinates of every drawn fix, and a folder with one point placemark per drawn fix. The
 * folder's name, open flag, summary and label style are inserted at its front only after the
 * points are in place. WriteKmlFile serialises the tree raw into a StringWriter and passes the
 * bytes, under the name from KmlFileName, to WriteExportFile.
 */
#include "export/kml_writer.h"

#include "export/file_output.h"
#include "platform/locale.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources/string_table.h"

namespace wing {
namespace {

// Looks up string `id` in the job's language table and returns whatever LoadLanguageString leaves
// in `text`.
std::wstring Str(const CExportJob& job, unsigned id) {
    std::wstring text;
    LoadLanguageString(job.langId, id, text);
    return text;
}

// `text` is ours (ASCII) or has been through XmlSafeUtf8.
pugi::xml_node AppendElement(pugi::xml_node parent, const char* name, const std::string& text = {}) {
    pugi::xml_node e = parent.append_child(name);
    // An empty text adds no pcdata child, so the element is written empty;
    // AppendElement(placemark, "name") relies on this.
    if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.c_str());
    return e;
}

pugi::xml_node AppendCdata(pugi::xml_node parent, const char* name, const std::wstring& text) {
    pugi::xml_node e = parent.append_child(name);
    // CDATA lets the description carry the literal "<BR>" markup unescaped; the wide text goes
    // through XmlSafeUtf8 first.
    e.append_child(pugi::node_cdata).set_value(XmlSafeUtf8(text).c_str());
    return e;
}

// Inserts a new element before the folder's first child; an empty folder appends.
pugi::xml_node InsertFirst(pugi::xml_node parent, const char* name) {
    pugi::xml_node firstChild = parent.first_child();
    // Each call pushes earlier insertions down, so calling it with Style, description, open and
    // then name leaves the folder starting name, open, description, Style.
    return firstChild ? parent.insert_child_before(name, firstChild) : parent.append_child(name);
}

std::string PointCoordinates(const CLogRecord& r) {
    // KML order is longitude, latitude, altitude, with the angles at six decimals: lon 120.5 and
    // lat 24.25 give "120.500000,24.250000," followed by std::to_string of the altitude.
    return FixedText(r.LongitudeDegrees(), 6) + "," + FixedText(r.LatitudeDegrees(), 6) + "," + std::to_string(r.altitude);
}

bool Drawn(const CLogRecord& r) {
    // A fix at exactly 0,0 counts as no position and is left out of both the track line and the
    // point placemarks.
    return r.IsFix() && !(r.LatitudeDegrees() == 0.0 && r.LongitudeDegrees() == 0.0);
}

std::wstring Truncated(const std::wstring& text, std::size_t maxChars) {
    // Keeps the first maxChars wide characters; shorter text comes back unchanged.
    return text.size() > maxChars ? text.substr(0, maxChars) : text;
}

// Collects pugixml's output in memory so the whole file reaches WriteExportFile in one call.
struct StringWriter : pugi::xml_writer {
    std::string data;
    void write(const void* bytes, size_t size) override {
        data.append(static_cast<const char*>(bytes), size);
    }
};

}  // namespace

// With no fix in the range the name is empty. Otherwise both stamps come from the first and last
// fixes in the job's zone, and when there is serial text, SerialNamePart receives the suffix and
// its result goes in front of it.
std::wstring KmlFileName(const CExportJob& job, int start, int end) {
    int first = FindFirstFix(job.records, start, end);
    if (first == -1) return {};
    int last = FindLastFix(job.records, first, end);
    std::wstring a = GetRecord(job.records, first).FileStamp(job.zone);
    std::wstring b = GetRecord(job.records, last).FileStamp(job.zone);
    const std::wstring rest = L"_" + a + L"_" + b + L".kml";
    if (!job.snText.empty()) return L"C:\\GPSLog\\" + SerialNamePart(job.snText, rest) + rest;
    return L"C:\\GPSLog\\" + a + L"_" + b + L".kml";
}

void ShowXmlError(const pugi::xml_parse_result& lastParse) {
    // The parser's description is read only when the parse failed; otherwise the box shows "Error:
    // " alone.
    std::wstring reason = lastParse ? std::wstring() : FromUtf8(lastParse.description());
    ShowMessageBox(L"Error: " + reason, L"", MB_OK);
}

// One placemark per drawn fix: an empty name, a CDATA description, a half-scale pin icon and the
// point's coordinates. `p` is the 1-based count of drawn points, not the record index.
void AddPointPlacemark(const CLogRecord& r, int p, pugi::xml_document&, pugi::xml_node folder,
                       const CExportJob& job) {
    pugi::xml_node placemark = folder.append_child("Placemark");
    AppendElement(placemark, "name");
    // Label strings come from the language table by number. The UTC offset comes through
    // SignedFixedText at one decimal, speed in metres per minute at one decimal, and the rest as
    // whole numbers.
    std::wstring text = WFormat(L"Point-%d", p) + L"<BR>" + FormatDeviceTime(r.time, job.zone) + L" " + Str(job, 168) +
                        FromUtf8(SignedFixedText(UtcOffsetHours(r.time, job.zone), 1)) + Str(job, 184) + L"  " +
                        FromUtf8(FixedText(r.SpeedMetresPerMinute(), 1)) + L"  " +
                        WFormat(L"%ls %d %ls %d %ls%d", Str(job, 174).c_str(), r.SpeedKmh(), Str(job, 175).c_str(),
                                static_cast<int>(r.altitude), Str(job, 179).c_str(), static_cast<int>(r.debugStatus));
    AppendCdata(placemark, "description", text);
    pugi::xml_node iconStyle = AppendElement(AppendElement(placemark, "Style"), "IconStyle");
    AppendElement(iconStyle, "scale", "0.5");
    AppendElement(AppendElement(iconStyle, "Icon"), "href", PIN_ICON_URL);
    AppendElement(AppendElement(placemark, "Point"), "coordinates", PointCoordinates(r));
}

bool BuildKmlDocument(const CExportJob& job, int start, int end, pugi::xml_document& doc,
                      pugi::xml_parse_result& parsed) {
    const auto& recs = job.records;
    // Both early returns leave the document untouched, so WriteKmlFile writes nothing and reports
    // no failure.
    const int n = CountFixes(recs, start, end);
    if (n == 0) return false;
    const int first = FindFirstFix(recs, start, end);
    if (first == -1) return false;
    const int last = FindLastFix(recs, first, end);

    // A parsed root gives the tree a document element to hang everything on; a failed parse is
    // shown to the user and ends the build.
    parsed = doc.load_string("<kml></kml>", pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        ShowXmlError(parsed);
        return false;
    }
    pugi::xml_node root = doc.document_element();
    root.append_attribute("xmlns") = KML_NAMESPACE;
    // The declaration is added by hand as a processing instruction before the root, because
    // WriteKmlFile saves with format_no_declaration.
    pugi::xml_node pi = doc.insert_child_before(pugi::node_pi, root);
    pi.set_name("xml");
    pi.set_value("version='1.0' encoding='UTF-8'");

    pugi::xml_node document = root.append_child("Document");
    AppendElement(document, "name", XmlSafeUtf8(job.snText));
    // Version text is capped at 63 characters; when empty, the description element stays empty.
    std::wstring version = Truncated(job.versionText, 63);
    AppendElement(document, "description",
                  version.empty() ? std::string() : "GPS Board: " + XmlSafeUtf8(version));
    pugi::xml_node style = document.append_child("Style");
    // The track refers to this id through styleUrl "#Poly01" below, so renaming one means renaming
    // the other.
    style.append_attribute("id") = "Poly01";
    pugi::xml_node lineStyle = style.append_child("LineStyle");
    AppendElement(lineStyle, "color", "c8ffff00");
    AppendElement(lineStyle, "colorMode", "random");
    AppendElement(lineStyle, "width", "5");
    pugi::xml_node polyStyle = style.append_child("PolyStyle");
    AppendElement(polyStyle, "color", "7f0000ff");
    AppendElement(polyStyle, "colorMode", "random");

    pugi::xml_node track = document.append_child("Placemark");
    AppendElement(track, "name", "3D_GPS_Tracks");
    AppendElement(track, "description", "Display: red wall with outlines");
    AppendElement(track, "styleUrl", "#Poly01");
    pugi::xml_node lineString = track.append_child("LineString");
    AppendElement(lineString, "extrude", "1");
    AppendElement(lineString, "tessellate", "1");
    AppendElement(lineString, "altitudeMode", "relativeToGround");
    // The folder is created now, filled in the loop and given its header children afterwards
    // through InsertFirst.
    pugi::xml_node folder = document.append_child("Folder");

    // Every fix up to and including the segment's last one, so the arrival is drawn.
    std::string trackText;
    // Counting only drawn points keeps "Point-N" free of gaps where records are skipped.
    int p = 1;
    for (int i = first; i <= last; ++i) {
        CLogRecord r = GetRecord(recs, i);
        if (!Drawn(r)) continue;
        // Each coordinate triple goes on its own CRLF-ended line of the LineString.
        trackText += PointCoordinates(r) + "\r\n";
        AddPointPlacemark(r, p, doc, folder, job);
        ++p;
    }
    // Set after the loop; if no record passes Drawn, the string is empty and the coordinates
    // element stays empty.
    AppendElement(lineString, "coordinates", trackText);

    const CLogRecord firstRec = GetRecord(recs, first);
    const CLogRecord lastRec = GetRecord(recs, last);
    // `n` counts every fix in the range, including any at 0,0 that Drawn skipped, so it can exceed
    // the number of placemarks.
    std::wstring summary = Str(job, 167) + L" " + std::to_wstring(n) + L" " + Str(job, 176) + L" " +
                           FromUtf8(SignedFixedText(UtcOffsetHours(firstRec.time, job.zone), 1)) + L" " + Str(job, 183) +
                           L" " + FormatDeviceTime(firstRec.time, job.zone) + Str(job, 177) + L"   " +
                           FormatDeviceTime(lastRec.time, job.zone);

    // Inserted in reverse so that the folder opens with name, open, description and this style,
    // ahead of the point placemarks.
    pugi::xml_node labelled = InsertFirst(folder, "Style");
    labelled.append_attribute("id") = "All_GPS_DATA";
    AppendElement(labelled.append_child("LabelStyle"), "color", "ff0000cc");
    InsertFirst(folder, "description").append_child(pugi::node_cdata).set_value(XmlSafeUtf8(summary).c_str());
    InsertFirst(folder, "open").append_child(pugi::node_pcdata).set_value("1");
    InsertFirst(folder, "name").append_child(pugi::node_pcdata).set_value("All_GPS_Data");
    return true;
}

std::optional<ExportFailure> WriteKmlFile(const CExportJob& job, int start, int end) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed;
    // A range without fixes, or a failed parse that was already shown, gives nullopt: no file and
    // no failure.
    if (!BuildKmlDocument(job, start, end, doc, parsed)) return std::nullopt;
    StringWriter writer;
    // format_raw writes no indentation; the declaration comes from the processing instruction
    // added in BuildKmlDocument.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // The file name is recomputed from the same range, and WriteExportFile's result is passed on
    // unchanged.
    return WriteExportFile(KmlFileName(job, start, end), writer.data);
}

}  // namespace wing
