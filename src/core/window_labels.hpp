#pragma once

#include <array>
#include <string_view>

namespace core::windows {

// The labels of the start windows, as the window set creates them and the page's addresses
// name their views.
inline constexpr std::string_view main = "main";
inline constexpr std::string_view radial = "radial";
inline constexpr std::string_view capture = "capture";
inline constexpr std::string_view recorder = "recorder";
inline constexpr std::string_view pin = "pin";
inline constexpr std::string_view editor = "editor";

inline constexpr std::array<std::string_view, 6> start_windows{main, radial, capture, recorder, pin, editor};

// The views of the windows made later, one window each time: their labels carry a number too.
inline constexpr std::string_view result_card = "result-card";
inline constexpr std::string_view share_notice = "share-notice";

// Every view the page draws, named as its addresses name it ("index.html?view=pin").
inline constexpr std::array<std::string_view, 8> views{main, radial, capture,     recorder,
                                                       pin,  editor, result_card, share_notice};

}  // namespace core::windows
