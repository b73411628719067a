#pragma once
// The page's Content-Security-Policy: its own scripts and styles by their hashes, images
// only from the tile server and data: URLs, and nothing else at all (no connection, no
// other script, style, font or frame).

#include <string>
#include <string_view>
#include <vector>

namespace wing {

// "sha256-<base64>" of the text, as a CSP source names an inline script or style.
std::string CspHash(std::string_view text);

// The origin a tile URL template asks, as a CSP source: "https://tile.example.org",
// "https://*.tile.example.org" where {s} chooses the server, with a port when it has one.
// Empty when the template names no server.
std::string TileOrigin(std::string_view urlTemplate);

// The policy for a page holding exactly these inline scripts and styles; `tileOrigin`
// empty: no image but data: URLs.
std::string ContentSecurityPolicy(const std::vector<std::string_view>& scripts, const std::vector<std::string_view>& styles,
                                  const std::string& tileOrigin);

}  // namespace wing
