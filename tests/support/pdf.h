#pragma once
// A PDF read back as a reader sees it, through poppler's tools (scripts/install-deps):
// what pdfinfo says of it and its pages' text as laid out.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace wing::test {

// What pdfinfo says after "key:" ("Pages", "Page size"); empty when it says nothing.
inline std::string PdfInfo(const std::filesystem::path& pdf, const std::string& key) {
    const auto info = RunProcess({"/usr/bin/pdfinfo", pdf.string()});
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', key.size() + 1));
    return {};
}

// The pages' text, laid out as printed (pdftotext -layout), one entry per page.
inline std::vector<std::string> PdfPagesText(const std::filesystem::path& pdf) {
    const auto text = RunProcess({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"});
    std::vector<std::string> pages;
    std::stringstream all(text.out);
    for (std::string page; std::getline(all, page, '\f');) pages.push_back(page);
    return pages;
}

}  // namespace wing::test
