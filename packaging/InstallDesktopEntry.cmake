# Runs when installing, once the prefix is known: links the launcher
# <prefix>/bin/tessary-desktop to the bundle's app and writes the desktop
# entry whose Exec names that launcher by its full path, so the menu starts
# the app whether or not <prefix>/bin is on PATH.
#
# Given: TESSARY_DESKTOP_TEMPLATE (the entry with @TESSARY_DESKTOP_EXEC@),
# TESSARY_DESKTOP_SCRATCH (a folder of the build tree) and
# TESSARY_BUNDLE_DESTINATION (the bundle folder, relative to the prefix).

set(launcher "${CMAKE_INSTALL_PREFIX}/bin/tessary-desktop")

file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
message(STATUS "Installing: $ENV{DESTDIR}${launcher}")
file(CREATE_LINK "../${TESSARY_BUNDLE_DESTINATION}/tessary-desktop" "$ENV{DESTDIR}${launcher}"
    SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${launcher}")

# The Exec value by the desktop entry rules: a path with a reserved character
# goes in double quotes, inside which a backslash goes before `"`, `` ` ``, `$`
# and `\`; the key file's own escaping then doubles every backslash again. A
# `%` is doubled in any case, so it is not read as a field code.
set(exec "${launcher}")
if(exec MATCHES "[^-A-Za-z0-9_./+,:@=]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" TESSARY_DESKTOP_EXEC "${exec}")

# A scratch folder per prefix, so installs to different prefixes at the same
# time do not write over each other's entry.
string(MD5 prefix_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(scratch "${TESSARY_DESKTOP_SCRATCH}/${prefix_key}")
configure_file("${TESSARY_DESKTOP_TEMPLATE}" "${scratch}/app.tessary.Tessary.desktop" @ONLY)
file(INSTALL "${scratch}/app.tessary.Tessary.desktop"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
