# Runs when installing: writes share/doc/tessary-desktop/copyright in Debian's
# machine-readable format, with the licence texts taken from the files the
# bundle ships (the fonts) and from the page's packages (Preact, which the
# page's script carries).
#
# Given: TESSARY_COPYRIGHT_SCRATCH (a folder of the build tree),
# TESSARY_FONT_LICENSE and TESSARY_PAGE_LICENSE (empty without the page).

# A licence text as the format wants it: each line indented by one space, an
# empty line written as " .".
function(indented_license file output)
    file(READ "${file}" text)
    string(STRIP "${text}" text)
    string(REPLACE "\n" ";" lines "${text}")
    set(result "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" stripped)
        if(stripped STREQUAL "")
            string(APPEND result " .\n")
        else()
            string(APPEND result " ${line}\n")
        endif()
    endforeach()
    set(${output} "${result}" PARENT_SCOPE)
endfunction()

set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tessary

Files: *
Copyright: Tessary developers
License: LicenseRef-proprietary
 Tessary's own code (the app, the reference engine and the workspace page)
 is not published under a licence.
")
if(EXISTS "${TESSARY_FONT_LICENSE}")
    indented_license("${TESSARY_FONT_LICENSE}" font_text)
    string(APPEND copyright "
Files: usr/lib/tessary/Resources/Fonts/* usr/lib/tessary/Resources/Web/fonts/*
Copyright: 2017 IBM Corp. with Reserved Font Name \"Plex\"
License: OFL-1.1
${font_text}")
endif()
if(TESSARY_PAGE_LICENSE AND EXISTS "${TESSARY_PAGE_LICENSE}")
    indented_license("${TESSARY_PAGE_LICENSE}" page_text)
    string(APPEND copyright "
Files: usr/lib/tessary/Resources/Web/main.js
Copyright: 2015-present Jason Miller (Preact)
License: MIT
${page_text}")
endif()

string(MD5 prefix_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(scratch "${TESSARY_COPYRIGHT_SCRATCH}/${prefix_key}")
file(WRITE "${scratch}/copyright" "${copyright}")
file(INSTALL "${scratch}/copyright" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/tessary-desktop")
