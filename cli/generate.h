// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files written from the option table at build time: the man page's
// SYNOPSIS and OPTIONS, and the bash, zsh and fish completions. What they
// say of an option is its row; nothing of it is written by hand.

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::cli {

// The lines of the man page template that the table's text replaces, each
// a roff comment alone on its line.
inline constexpr std::string_view kSynopsisMarker =
    ".\\\" nimbrel-generate: synopsis";
inline constexpr std::string_view kOptionsMarker =
    ".\\\" nimbrel-generate: options";

// `page` with its markers replaced; empty when one is missing or stands
// twice, so that a template without one is never installed short.
std::optional<std::string> FillManPage(std::string_view page);

std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

}  // namespace nimbrel::cli
