/*
 * Builds the race page's Content-Security-Policy: SHA-256 hashes naming each inline script and
 * style, the tile server's origin taken from a URL template, and the policy joining them.
 * ContentSecurityPolicy hashes each text itself; the tile origin comes from the caller, empty for
 * no tiles.
 */
#include "raceweb/page_policy.h"

#include <openssl/evp.h>

#include <cctype>

namespace wing {

std::string CspHash(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    // Base64 needs 4 characters per 3 bytes, rounded up, plus one for the terminating zero
    // EVP_EncodeBlock writes: a 32-byte digest needs 44 characters and a 45-byte buffer, cut back
    // to the 44 written.
    std::string base64(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(length));
    base64.resize(static_cast<std::size_t>(written));
    return "sha256-" + base64;
}

std::string TileOrigin(std::string_view urlTemplate) {
    const std::size_t scheme = urlTemplate.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::string_view rest = urlTemplate.substr(scheme + 3);
    std::string host(rest.substr(0, rest.find_first_of("/?#")));
    if (host.empty()) return {};
    // The server's letter in a label: that label and any before it become a wildcard.
    const std::size_t letter = host.find("{s}");
    if (letter != std::string::npos) {
        const std::size_t labelEnd = host.find('.', letter);
        if (labelEnd == std::string::npos) return {};
        // "{s}.tile.example.org" keeps ".tile.example.org" from the first dot after {s} and
        // becomes "*.tile.example.org".
        host = "*" + host.substr(labelEnd);
    }
    // Any character other than those of a host name, a port or IPv6 brackets rejects the whole
    // template, so a "user@" part or a template field other than {s} gives no origin.
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '*' || c == '[' ||
              c == ']'))
            return {};
    return std::string(urlTemplate.substr(0, scheme)) + "://" + host;
}

std::string ContentSecurityPolicy(const std::vector<std::string_view>& scripts, const std::vector<std::string_view>& styles,
                                  const std::string& tileOrigin) {
    std::string policy = "default-src 'none'; script-src";
    for (std::string_view script : scripts) policy += " '" + CspHash(script) + "'";
    policy += "; style-src";
    for (std::string_view style : styles) policy += " '" + CspHash(style) + "'";
    policy += "; img-src data:";
    if (!tileOrigin.empty()) policy += " " + tileOrigin;
    policy += "; base-uri 'none'; form-action 'none'";
    return policy;
}

}  // namespace wing
