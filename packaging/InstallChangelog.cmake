# Runs when installing: writes share/doc/tessary-desktop/changelog.gz, the
# Debian changelog of this native package, from the releases the AppStream
# metainfo lists (newest first, one entry each, its description as the
# entry's text), compressed the way Debian ships it (gzip -9n).
#
# Given: TESSARY_METAINFO, TESSARY_CHANGELOG_SCRATCH (a folder of the build
# tree) and TESSARY_PACKAGE_MAINTAINER ("Name <address>").

cmake_policy(VERSION 3.25)

file(READ "${TESSARY_METAINFO}" metainfo)

# Each line of an entry is at most 80 columns: words wrapped after "  * " and
# continued under the first word.
function(wrapped_item text output)
    string(REGEX REPLACE "[ \t\r\n]+" ";" words "${text}")
    set(result "")
    set(line "  *")
    foreach(word IN LISTS words)
        if(word STREQUAL "")
            continue()
        endif()
        string(LENGTH "${line} ${word}" length)
        if(length GREATER 80 AND NOT line MATCHES "^ +\\*?$")
            string(APPEND result "${line}\n")
            set(line "   ")
        endif()
        string(APPEND line " ${word}")
    endforeach()
    set(${output} "${result}${line}\n" PARENT_SCOPE)
endfunction()

set(changelog "")
set(position 0)
while(TRUE)
    string(SUBSTRING "${metainfo}" ${position} -1 rest)
    string(FIND "${rest}" "<release " start)
    if(start EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "</release>" end)
    string(FIND "${rest}" "/>" closed)
    string(FIND "${rest}" ">" opened)
    if(closed GREATER -1 AND closed LESS opened)
        math(EXPR length "${closed} + 2")
    elseif(end GREATER -1)
        math(EXPR length "${end} + 10")
    else()
        message(FATAL_ERROR "${TESSARY_METAINFO}: a release without its end")
    endif()
    string(SUBSTRING "${rest}" 0 ${length} release)
    math(EXPR position "${position} + ${start} + ${length}")

    if(NOT release MATCHES "version=\"([^\"]+)\"")
        message(FATAL_ERROR "${TESSARY_METAINFO}: a release without a version")
    endif()
    set(version "${CMAKE_MATCH_1}")
    if(NOT release MATCHES "date=\"([0-9]+-[0-9]+-[0-9]+)\"")
        message(FATAL_ERROR "${TESSARY_METAINFO}: release ${version} has no date")
    endif()
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1}" OUTPUT_VARIABLE date
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(items "")
    string(REGEX MATCHALL "<(p|li)>[^<]*</(p|li)>" paragraphs "${release}")
    foreach(paragraph IN LISTS paragraphs)
        string(REGEX REPLACE "</?(p|li)>" "" paragraph "${paragraph}")
        wrapped_item("${paragraph}" item)
        string(APPEND items "${item}")
    endforeach()
    if(items STREQUAL "")
        wrapped_item("Release ${version}." items)
    endif()
    string(APPEND changelog "tessary-desktop (${version}) unstable; urgency=medium

${items}
 -- ${TESSARY_PACKAGE_MAINTAINER}  ${date}

")
endwhile()
if(changelog STREQUAL "")
    message(FATAL_ERROR "${TESSARY_METAINFO} lists no release")
endif()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")

string(MD5 prefix_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(scratch "${TESSARY_CHANGELOG_SCRATCH}/${prefix_key}")
file(WRITE "${scratch}/changelog" "${changelog}")
execute_process(COMMAND gzip -9 -n -c "${scratch}/changelog" OUTPUT_FILE "${scratch}/changelog.gz"
    COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${scratch}/changelog.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/tessary-desktop")
