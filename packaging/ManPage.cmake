# Writes the manual page of tessary-desktop from its --help text, so the page
# and the help cannot tell different stories, and compresses it the way
# Debian ships manual pages (gzip -9n: no name or time stamp inside).
#
#   cmake -DPROGRAM=<tessary-desktop> -DOUTPUT=<path>.1.gz -DVERSION=0.1.0
#         -DDATE=2026-12-13 -P ManPage.cmake
#
# The help reads: a usage line, one sentence saying what the program does, and
# the sections "Options:" and "Environment:", each a list of rows whose name
# starts within the first six columns and whose text runs on in lines indented
# further.

cmake_policy(VERSION 3.25)

foreach(name PROGRAM OUTPUT VERSION DATE)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "ManPage.cmake needs -D${name}=...")
    endif()
endforeach()

# A sanitizer build's program would report the leaks of a process that ends
# straight after printing.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help failed (${status}).")
endif()

# Text as roff reads it: a backslash and a minus sign escaped, a line that
# would start with a control character protected, the ellipsis in ASCII.
function(roff text output)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REPLACE "…" "..." text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
list(GET lines 1 description)
roff("${description}" description)

set(sections "")
set(section "")
set(body "")
set(row_open FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Z][a-z]+):$")
        set(section "${CMAKE_MATCH_1}")
        string(TOUPPER "${section}" heading)
        string(APPEND body ".SH ${heading}\n")
        set(row_open FALSE)
    elseif(section STREQUAL "")
        continue()
    elseif(line MATCHES "^ ? ? ? ? ? ?[^ ]")
        # A new row: its name, two spaces or more, and the start of its text.
        if(NOT line MATCHES "^ +([^ ]+( [^ ]+)*)  +(.*)$")
            message(FATAL_ERROR "A row of the help that has no text: \"${line}\"")
        endif()
        set(name "${CMAKE_MATCH_1}")
        roff("${CMAKE_MATCH_3}" text)
        # The value an option takes is in italics, the rest in bold.
        if(name MATCHES "^(.*[^A-Z ]) ([A-Z]+)$")
            roff("${CMAKE_MATCH_1}" option)
            set(name "\\fB${option}\\fR \\fI${CMAKE_MATCH_2}\\fR")
        else()
            roff("${name}" name)
            set(name "\\fB${name}\\fR")
        endif()
        string(APPEND body ".TP\n${name}\n${text}\n")
        set(row_open TRUE)
    elseif(line MATCHES "^ +(.+)$" AND row_open)
        roff("${CMAKE_MATCH_1}" text)
        string(APPEND body "${text}\n")
    endif()
endforeach()
if(NOT body MATCHES ".SH OPTIONS\n")
    message(FATAL_ERROR "The help of ${PROGRAM} lists no options:\n${help}")
endif()

set(page ".TH TESSARY\\-DESKTOP 1 \"${DATE}\" \"Tessary ${VERSION}\" \"User Commands\"
.SH NAME
tessary\\-desktop \\- the Tessary desktop app
.SH SYNOPSIS
.B tessary\\-desktop
[\\fIOPTION\\fR...]
.SH DESCRIPTION
${description}
${body}")

get_filename_component(folder "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9 -n -c "${plain}" OUTPUT_FILE "${OUTPUT}.partial"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Compressing ${plain} failed.")
endif()
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
