#pragma once
// The race page's scripts and styles as built into the program: Leaflet as its package
// ships it (licence banner and all) and the page's own. page_assets.cpp is generated from
// web/ by the build.

#include <string_view>

namespace wing {

extern const std::string_view kLeafletScript;
extern const std::string_view kLeafletStyle;
extern const std::string_view kPageScript;
extern const std::string_view kPageStyle;

}  // namespace wing
