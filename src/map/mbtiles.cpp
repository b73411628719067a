/*
 * Opens an MBTiles SQLite file read-only, checks its metadata, and serves single tiles through one
 * prepared statement that the file keeps. Open prepares the tile query first, so a file with no
 * tiles table fails early, then reads format, bounds and zoom range through the text helpers.
 * Covers tests a tile against that zoom range and bounds without reading the file. Tile then
 * reuses the statement for each read, resetting it before and after. The destructor finalizes the
 * statement and then closes the handle.
 */
#include "map/mbtiles.h"

#include <sqlite3.h>

#include <charconv>
#include <map>
#include <sstream>

#include "map/web_mercator.h"

namespace wing {
namespace {

std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text that is all whitespace, or empty, trims to an empty string.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<double> Number(const std::string& text) {
    const std::string t = Trim(text);
    double value = 0;
    // from_chars must consume every trimmed character: " 1.5 " gives 1.5, while "1.5x" and "" give
    // nothing.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return value;
}

// "west,south,east,north" in degrees, west below east and south below north.
std::optional<MbTilesBounds> ParseBounds(const std::string& text) {
    std::stringstream in(text);
    std::string part;
    double v[4];
    int n = 0;
    while (std::getline(in, part, ',')) {
        // A fifth part means the text does not have exactly four values.
        if (n == 4) return std::nullopt;
        const auto value = Number(part);
        if (!value) return std::nullopt;
        v[n++] = *value;
    }
    // "-10,40,5,52" passes; "5,40,-10,52" fails because west is not below east.
    if (n != 4 || v[0] < -180 || v[2] > 180 || v[1] < -90 || v[3] > 90 || v[0] >= v[2] || v[1] >= v[3])
        return std::nullopt;
    return MbTilesBounds{v[0], v[1], v[2], v[3]};
}

std::optional<int> Zoom(const std::string& text) {
    const auto value = Number(text);
    // "3.0" is accepted as 3, while "3.5" and "-1" are refused.
    if (!value || *value != static_cast<int>(*value) || *value < 0 || *value > kMaxTileZoom) return std::nullopt;
    return static_cast<int>(*value);
}

std::string Text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column gives an empty string; the byte count keeps embedded NUL characters.
    return text ? std::string(text, sqlite3_column_bytes(statement, column)) : std::string();
}

}  // namespace

std::variant<std::unique_ptr<MbTilesFile>, std::string> MbTilesFile::Open(const std::filesystem::path& path,
                                                                         bool* busy) {
    std::unique_ptr<MbTilesFile> file(new MbTilesFile);
    file->m_path = path;
    // Read-only, and never created: a missing file is an error, not an empty database.
    if (sqlite3_open_v2(path.c_str(), &file->m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return std::string(file->m_db ? sqlite3_errmsg(file->m_db) : "cannot be opened");
    sqlite3_busy_timeout(file->m_db, kBusyTimeoutMs);
    // The blob's length is read from its record, so a huge one is refused without loading it.
    const int prepared = sqlite3_prepare_v2(
        file->m_db,
        "SELECT CASE WHEN length(tile_data) <= ?4 THEN tile_data END FROM tiles"
        " WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3",
        -1, &file->m_tile, nullptr);
    if (prepared != SQLITE_OK) {
        // Masking with 0xff reduces an extended result code to its primary code, so every BUSY or
        // LOCKED variant counts as busy.
        if (busy != nullptr) *busy = (prepared & 0xff) == SQLITE_BUSY || (prepared & 0xff) == SQLITE_LOCKED;
        return "no tiles table: " + std::string(sqlite3_errmsg(file->m_db));
    }

    std::map<std::string, std::string> metadata;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(file->m_db, "SELECT name, value FROM metadata", -1, &read, nullptr) == SQLITE_OK) {
        while (sqlite3_step(read) == SQLITE_ROW) metadata[Text(read, 0)] = Text(read, 1);
    }
    // A file with no metadata table is accepted; finalizing the null statement does nothing.
    sqlite3_finalize(read);

    MbTilesInfo& info = file->m_info;
    info.format = Trim(metadata["format"]);
    // "jpeg" is normalized to "jpg", and an empty format is left unchecked.
    if (info.format == "jpeg") info.format = "jpg";
    if (!info.format.empty() && info.format != "png" && info.format != "jpg" && info.format != "webp")
        return "format " + info.format + " is not a raster image (png or jpg)";
    if (metadata.contains("bounds")) {
        const auto bounds = ParseBounds(metadata["bounds"]);
        if (!bounds) return "bounds \"" + metadata["bounds"] + "\" is not west,south,east,north";
        info.bounds = *bounds;
    }
    for (auto [key, target] : {std::pair{"minzoom", &info.minZoom}, std::pair{"maxzoom", &info.maxZoom}}) {
        if (!metadata.contains(key)) continue;
        const auto zoom = Zoom(metadata[key]);
        if (!zoom) return std::string(key) + " \"" + metadata[key] + "\" is not a zoom level 0-19";
        *target = *zoom;
    }
    // Zoom keys that are missing keep the values `info` already had, which are checked here too.
    if (info.minZoom > info.maxZoom) return "minzoom is above maxzoom";
    return file;
}

MbTilesFile::~MbTilesFile() {
    sqlite3_finalize(m_tile);
    sqlite3_close(m_db);
}

bool MbTilesFile::Covers(const TileId& tile) const {
    if (!IsValidTile(tile) || tile.z < m_info.minZoom || tile.z > m_info.maxZoom) return false;
    const double n = 1 << tile.z;
    const GeoPoint northWest = FromWorld({tile.x / n, tile.y / n});
    // At z=2 the tile x=3 covers world coordinates 0.75 to 1 across, so its corners are placed on
    // that span.
    const GeoPoint southEast = FromWorld({(tile.x + 1) / n, (tile.y + 1) / n});
    const MbTilesBounds& b = m_info.bounds;
    // The comparisons are strict, so a tile that only touches the bounds along an edge is not
    // covered.
    return southEast.lon > b.west && northWest.lon < b.east && northWest.lat > b.south && southEast.lat < b.north;
}

std::optional<std::string> MbTilesFile::Tile(const TileId& tile, bool* busy) {
    if (busy != nullptr) *busy = false;
    if (!IsValidTile(tile)) return std::nullopt;
    // The statement is reused across calls, so it is reset before new values are bound.
    sqlite3_reset(m_tile);
    sqlite3_bind_int(m_tile, 1, tile.z);
    sqlite3_bind_int(m_tile, 2, tile.x);
    // MBTiles counts rows from the south, so the flipped row from TmsRow is bound instead of
    // tile.y.
    sqlite3_bind_int(m_tile, 3, TmsRow(tile));
    sqlite3_bind_int(m_tile, 4, kMaxBlobBytes);
    const int step = sqlite3_step(m_tile);
    if (step != SQLITE_ROW) {
        if (busy != nullptr) *busy = step == SQLITE_BUSY || step == SQLITE_LOCKED;
        sqlite3_reset(m_tile);
        return std::nullopt;
    }
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_tile, 0));
    const int size = sqlite3_column_bytes(m_tile, 0);
    std::optional<std::string> data;
    // A blob longer than kMaxBlobBytes comes back NULL from the CASE, and it returns nothing
    // without busy being set, just like an empty blob.
    if (bytes != nullptr && size > 0) data.emplace(bytes, size);
    // The reset comes after the bytes are copied, because the column pointer stays valid only
    // until then.
    sqlite3_reset(m_tile);
    return data;
}

}  // namespace wing
