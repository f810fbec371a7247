#pragma once

// The sections of the workspace page. A section travels as its text value,
// which is also its title; there is no other coding.

#include <array>
#include <optional>
#include <string_view>

namespace tessary::model {

enum class WorkspaceSection { work, generals, patterns, connectors, howTo, settings };

namespace detail {

struct SectionName {
    WorkspaceSection section;
    std::string_view text;
};

inline constexpr std::array<SectionName, 6> sectionNames{{
    {WorkspaceSection::work, "Work"},
    {WorkspaceSection::generals, "Generals"},
    {WorkspaceSection::patterns, "Patterns"},
    {WorkspaceSection::connectors, "Connectors"},
    {WorkspaceSection::howTo, "How to"},
    {WorkspaceSection::settings, "Settings"},
}};

}  // namespace detail

// Every section, in the order the page lists them.
inline constexpr std::array<WorkspaceSection, 6> allSections = [] {
    std::array<WorkspaceSection, 6> sections{};
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i] = detail::sectionNames[i].section;
    return sections;
}();

// The section whose text value equals `text` exactly, case and spaces included.
[[nodiscard]] constexpr std::optional<WorkspaceSection> sectionFromText(std::string_view text) {
    for (const auto& name : detail::sectionNames)
        if (name.text == text)
            return name.section;
    return std::nullopt;
}

[[nodiscard]] constexpr std::string_view sectionText(WorkspaceSection section) {
    for (const auto& name : detail::sectionNames)
        if (name.section == section)
            return name.text;
    return {};
}

}  // namespace tessary::model
